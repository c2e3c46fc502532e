#pragma once
// Turning clipboard text into the path of a file the Vora page can load. Main thread
// (clipboardPath reads Dear ImGui's clipboard); the text functions are pure.
#include <string>

namespace zd {

// True when the text after the last '.' of the string is, lower-cased, wav, wave, mp3,
// flac, aif or aiff (no '.' or a trailing '.' is refused; so is aifc).
bool isLoadableAudioPath(const std::string& path);

// The loadable path in a clipboard text, or empty: the first line, with tabs, spaces and
// double quotes cut from its end and then its start, 5 to 2000 bytes, a loadable extension.
std::string loadablePathFromText(const char* text);

// loadablePathFromText of Dear ImGui's clipboard text.
std::string clipboardPath();

}  // namespace zd
