#pragma once
// Words of the desktop window's own dialogs (the UI's panel titles come with each request).

namespace zd::window::texts {

inline constexpr const char* kOpenButton = "_Open";
inline constexpr const char* kSaveButton = "_Save";
inline constexpr const char* kCancelButton = "_Cancel";
inline constexpr const char* kReplaceButton = "_Replace";
inline constexpr const char* kReplaceTitle = "Replace file?";
// Asked when the save name only becomes an existing file once its extension is added.
inline constexpr const char* kReplaceQuestion = "A file named \xE2\x80\x9C%s\xE2\x80\x9D already exists. Do you want to replace it?";
inline constexpr const char* kReplaceDetail = "Replacing it will overwrite its contents.";
inline constexpr const char* kWindowSystemError = "TESK Vora: window system: %s\n";

}  // namespace zd::window::texts
