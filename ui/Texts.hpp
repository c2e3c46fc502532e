#pragma once
// The user interface's own sentences and names, as the window shows them.

namespace zd::ui_texts {

inline constexpr const char* kPageWindow = "TESK";
inline constexpr const char* kEngineUnreachable =
    "TESK' engine is not reachable from this window. Close and reopen the plugin window.";

// File panels.
inline constexpr const char* kSavePanelTitle = "Save the prepared vocal";
inline constexpr const char* kOpenPanelTitle = "Load a raw vocal recording";
inline constexpr const char* kOpenPanelMessage = "A WAV, MP3, FLAC or AIFF file - the original is never changed";
// Caption of the save panel's one file type.
inline constexpr const char* kSavePanelFilter = "WAV";

// The page until its header, cards and footer are drawn.
inline constexpr const char* kPlaceholderTitle = "TESK Vora";

}  // namespace zd::ui_texts
