#include "ui/input/ClipboardPath.hpp"

#include <imgui.h>

#include <cstring>

namespace zd {
namespace {

constexpr size_t kShortestPath = 5;
constexpr size_t kLongestPath = 2000;

bool isTrimmed(char c) { return c == '\t' || c == ' ' || c == '"'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != prefix[i]) return false;
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes %XX escapes into bytes (UTF-8 names arrive as their escaped bytes). False on an
// escape that is not two hex digits and on an escaped NUL, which no path can hold.
bool percentDecode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return false;
    out += byte;
    i += 2;
  }
  return true;
}

// One line of the text from `begin`: its end (before any line break) and where the next
// line starts (after "\r\n", "\r" or "\n"; the text's end when there is none).
struct Line {
  std::string_view text;
  size_t next = 0;
};

Line lineAt(std::string_view text, size_t begin) {
  const size_t end = text.find_first_of("\r\n", begin);
  if (end == std::string_view::npos) return Line{text.substr(begin), text.size()};
  size_t next = end + 1;
  if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
  return Line{text.substr(begin, end - begin), next};
}

std::string_view trimmed(std::string_view line) {
  size_t begin = 0;
  size_t end = line.size();
  while (end > begin && isTrimmed(line[end - 1])) --end;
  while (begin < end && isTrimmed(line[begin])) ++begin;
  return line.substr(begin, end - begin);
}

// The line that names the file: the first one, after GNOME's "copy"/"cut" line (only when
// another line follows it) and any comment lines of a URI list.
std::string_view namingLine(std::string_view text) {
  Line line = lineAt(text, 0);
  if ((line.text == "copy" || line.text == "cut") && line.next < text.size()) line = lineAt(text, line.next);
  while (!line.text.empty() && line.text.front() == '#' && line.next < text.size()) line = lineAt(text, line.next);
  return line.text;
}

}  // namespace

bool isLoadableAudioPath(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = lower(c);
  static const char* const kAccepted[] = {"wav", "wave", "mp3", "flac", "aif", "aiff"};
  for (const char* accepted : kAccepted)
    if (extension == accepted) return true;
  return false;
}

std::string localPathOf(std::string_view text) {
  if (!startsWithNoCase(text, "file:")) return std::string(text);
  std::string_view rest = text.substr(5);
  if (rest.substr(0, 2) == "//") {
    // An authority: empty or this machine's "localhost"; any other host is not ours.
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::string(text);
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return std::string(text);
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return std::string(text);
  std::string path;
  if (!percentDecode(rest, path)) return std::string(text);
  return path;
}

std::string namedPathFromText(const char* text) {
  if (text == nullptr) return std::string();
  const std::string_view line = trimmed(namingLine(text));
  // Checked before decoding as well, so a huge line is never copied.
  if (line.size() < kShortestPath || line.size() > 3 * kLongestPath) return std::string();
  std::string path = localPathOf(line);
  if (path.size() < kShortestPath || path.size() > kLongestPath) return std::string();
  return path;
}

std::string loadablePathFromText(const char* text) {
  std::string path = namedPathFromText(text);
  return isLoadableAudioPath(path) ? path : std::string();
}

std::string clipboardPath() { return loadablePathFromText(ImGui::GetClipboardText()); }

}  // namespace zd
