/*
 * Derives the chains folder, file stems, time stamps and safe file names. Sanitizing runs in steps
 * that build on each other: replace bytes, trim, cut, mark device names, then fill in an empty
 * result. The folder path is only composed here, not created.
 */
#include "core/files/FileNames.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/files/DataFolder.hpp"
#include "core/Texts.hpp"

namespace zd {

namespace {

constexpr size_t kMaxNameBytes = 80;

bool isDotOrSpace(char c) { return c == '.' || c == ' '; }

void trimDotsAndSpaces(std::string& s, bool leading) {
  while (!s.empty() && isDotOrSpace(s.back())) s.pop_back();
  if (!leading) return;
  size_t first = 0;
  while (first < s.size() && isDotOrSpace(s[first])) ++first;
  s.erase(0, first);
}

// Names past the limit lose their tail; a multi-byte character at the cut goes as a whole
// (its continuation bytes and its lead byte), then trailing dots and spaces.
void cutToMaxBytes(std::string& s) {
  if (s.size() <= kMaxNameBytes) return;
  s.resize(kMaxNameBytes);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  // A lead byte at the end has just lost its continuation bytes. With 78 ASCII bytes and then
  // two-byte characters, the cut at 80 keeps one whole character, yet both its bytes go and 78
  // remain.
  if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
  trimDotsAndSpaces(s, false);
}

bool equalsIgnoringCase(const std::string& s, size_t from, size_t length, const char* word) {
  if (s.size() < from + length) return false;
  for (size_t i = 0; i < length; ++i) {
    // Only the text is folded to upper case, so the word must be given in capitals.
    if (std::toupper(static_cast<unsigned char>(s[from + i])) != word[i]) return false;
  }
  return true;
}

// CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, alone or followed by '.'.
bool isReservedDeviceName(const std::string& s) {
  static const char* const kThree[] = {"CON", "PRN", "AUX", "NUL"};
  static const char* const kNumbered[] = {"COM", "LPT"};
  size_t length = 0;
  for (const char* word : kThree) {
    if (equalsIgnoringCase(s, 0, 3, word)) length = 3;
  }
  for (const char* word : kNumbered) {
    if (equalsIgnoringCase(s, 0, 3, word) && s.size() > 3 && s[3] >= '1' && s[3] <= '9') length = 4;
  }
  if (length == 0) return false;
  // "COM1" and "COM1.txt" match with length 4; "COM10" and "CONSOLE" do not, as another character
  // follows the device name.
  return s.size() == length || s[length] == '.';
}

}  // namespace

std::string chainsFolderPath() {
  const std::string data = dataFolderPath();
  if (data.empty()) return std::string();
  return data + "/" + core::texts::kChainsFolderName;
}

std::string fileStem(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // Only the last extension goes: "x/b.tar.gz" gives "b.tar".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string timestampText(bool forFileName, const std::tm& t) {
  char text[64];
  std::snprintf(text, sizeof text, forFileName ? "%04d-%02d-%02d %02d-%02d-%02d" : "%04d-%02d-%02d %02d:%02d:%02d",
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string timestampText(bool forFileName) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the caller's own structure instead of a shared static one, which keeps this usable from
  // any thread.
  localtime_r(&now, &local);
  return timestampText(forFileName, local);
}

std::string sanitizeFileName(const std::string& name) {
  std::string s = name;
  for (char& c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Bytes from 128 up pass, so UTF-8 text survives. The zero byte is caught by the first test;
    // strchr would match it too, as the terminator.
    if (b < 32 || b == 127 || std::strchr("\\/:*?\"<>|", c) != nullptr) c = '_';
  }
  // Trimming comes before the device check, so " con " is seen as "con" and becomes "_con".
  trimDotsAndSpaces(s, true);
  cutToMaxBytes(s);
  if (isReservedDeviceName(s)) {
    s.insert(s.begin(), '_');
    cutToMaxBytes(s);  // the mark must not push the name past the limit
  }
  // Comes last because trimming can use up the whole name, as with "...".
  if (s.empty()) s = core::texts::kChainEmptyName;
  return s;
}

}  // namespace zd
