/*
 * Reduces clipboard text to one trimmed line and accepts it by length and extension alone; the
 * file system is not consulted, so an accepted path may not exist.
 */
#include "ui/ClipboardPath.hpp"

#include <imgui.h>

#include <cstring>

namespace zd {
namespace {

constexpr size_t kShortestPath = 5;
constexpr size_t kLongestPath = 2000;

bool isTrimmed(char c) { return c == '\t' || c == ' ' || c == '"'; }

}  // namespace

bool isLoadableAudioPath(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static const char* const kAccepted[] = {"wav", "wave", "mp3", "flac", "aif", "aiff"};
  for (const char* accepted : kAccepted)
    if (extension == accepted) return true;
  return false;
}

std::string loadablePathFromText(const char* text) {
  if (text == nullptr) return std::string();
  // Text that starts with a line break has an empty first line and is refused by the length test,
  // even if a path follows.
  const size_t lineEnd = std::strcspn(text, "\n\r");
  size_t begin = 0;
  size_t end = lineEnd;
  while (end > begin && isTrimmed(text[end - 1])) --end;
  while (begin < end && isTrimmed(text[begin])) ++begin;
  // For a space, a quote, a.wav, a quote and a space, end drops from 9 to 7 and begin rises to 2,
  // leaving 5 bytes.
  const size_t length = end - begin;
  if (length < kShortestPath || length > kLongestPath) return std::string();
  std::string path(text + begin, length);
  return isLoadableAudioPath(path) ? path : std::string();
}

std::string clipboardPath() { return loadablePathFromText(ImGui::GetClipboardText()); }

}  // namespace zd
