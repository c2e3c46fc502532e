#pragma once
// Turning clipboard text into the path of a file the Vora page can load. Main thread
// (clipboardPath reads Dear ImGui's clipboard); the text functions are pure.
#include <string>
#include <string_view>

namespace zd {

// True when the text after the last '.' of the string is, lower-cased, wav, wave, mp3,
// flac, aif or aiff (no '.' or a trailing '.' is refused; so is aifc).
bool isLoadableAudioPath(const std::string& path);

// The local path a file: URI of this machine names ("file:///a%20b.wav",
// "file://localhost/...", "file:/..."), percent-escapes decoded to their bytes. Any other
// text comes back unchanged: a plain path, a URI of another scheme or another host, or one
// with a bad escape, which then fails to open like any other missing file.
std::string localPathOf(std::string_view text);

// The loadable path in a clipboard text, or empty. The line that counts is the first one,
// except that a file manager's URI list may lead with GNOME's "copy" or "cut" line and with
// comment lines (starting with '#'), which are passed over. That line, with tabs, spaces and
// double quotes cut from its end and then its start, goes through localPathOf; the result
// must be 5 to 2000 bytes long and have a loadable extension.
std::string loadablePathFromText(const char* text);

// The path a clipboard text names, by the rules of loadablePathFromText but for the
// extension: empty when its naming line is shorter than 5 or longer than 2000 bytes.
std::string namedPathFromText(const char* text);

// loadablePathFromText of Dear ImGui's clipboard text.
std::string clipboardPath();

}  // namespace zd
