/*
 * Keeps a small set of user choices in one process-wide object and mirrors it to a text file of
 * key=value lines. Loading reads the file whole and applies it line by line over the built-in
 * defaults, so a key missing from the file keeps its default. Saving rewrites the entire file from
 * memory, so a caller must load first or the stored choices are replaced by defaults.
 */
#include "core/files/AppSettings.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files/AtomicFile.hpp"
#include "core/files/DataFolder.hpp"
#include "core/files/RegularFileText.hpp"

namespace zd {

namespace {

constexpr const char* kSettingsFileName = "settings.txt";
constexpr const char* kHeaderLine = "TESK settings 1";
constexpr std::size_t kMaxSettingsBytes = 16u * 1024u * 1024u;

// The leading decimal integer (0 when there is none), clamped to 0..100.
std::int32_t parseSoftness(const char* text) {
  // strtol reads what atoi reads but saturates where atoi's overflow is undefined.
  const long value = std::strtol(text, nullptr, 10);
  // Text without a leading number gives 0 here, "-5" also becomes 0 and "250" becomes 100.
  if (value < 0) return 0;
  if (value > 100) return 100;
  return static_cast<std::int32_t>(value);
}

// restAt is set only on a match; a line shorter than the key compares unequal.
bool startsWith(const std::string& line, const char* key, std::size_t& restAt) {
  const std::size_t n = std::strlen(key);
  if (line.compare(0, n, key) != 0) return false;
  restAt = n;
  return true;
}

void applyLine(const std::string& line, AppSettings& into) {
  std::size_t at = 0;
  // Captures `at` by reference because startsWith moves it past the key later. Anything but
  // exactly "0" counts as true, even an empty value.
  auto flag = [&line, &at] { return line.compare(at, std::string::npos, "0") != 0; };
  if (startsWith(line, "autosave=", at)) {
    into.autosave = flag();
  } else if (startsWith(line, "welcomed=", at)) {
    into.welcomed = flag();
  } else if (startsWith(line, "tips=", at)) {
    into.tips = flag();
  } else if (startsWith(line, "colortheme=", at)) {
    into.lightTheme = line.compare(at, std::string::npos, "light") == 0;
  } else if (startsWith(line, "light_softness=", at)) {
    into.lightSoftness.store(parseSoftness(line.c_str() + at));
  } else if (startsWith(line, "dark_softness=", at)) {
    into.darkSoftness.store(parseSoftness(line.c_str() + at));
  }
}

// Without the empty check, a missing folder would turn into "/settings.txt" in the root directory.
std::string settingsPathIn(const std::string& folder) {
  return folder.empty() ? std::string() : folder + "/" + kSettingsFileName;
}

}  // namespace

// The header line matches no key and is skipped unchecked. When a key appears twice, the later
// line wins.
void parseAppSettings(const std::string& text, AppSettings& into) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    applyLine(line, into);
    // For a last line without a line feed, end is text.size(), so this steps past the end and
    // stops the loop.
    start = end + 1;
  }
}

// The keys must stay identical to those in applyLine, or a saved value is ignored at the next
// load.
std::string formatAppSettings(const AppSettings& from) {
  std::string text;
  text += kHeaderLine;
  text += "\nautosave=";
  text += from.autosave ? "1" : "0";
  text += "\nwelcomed=";
  text += from.welcomed ? "1" : "0";
  text += "\ntips=";
  text += from.tips ? "1" : "0";
  text += "\ncolortheme=";
  text += from.lightTheme ? "light" : "dark";
  text += "\nlight_softness=" + std::to_string(from.lightSoftness.load());
  text += "\ndark_softness=" + std::to_string(from.darkSoftness.load());
  text += "\n";
  return text;
}

bool readAppSettingsText(const std::string& path, std::string& text) {
  return readRegularFileText(path, kMaxSettingsBytes, text);
}

AppSettings& appSettings() {
  static AppSettings settings;
  return settings;
}

std::mutex& appSettingsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string appSettingsPath() { return settingsPathIn(dataFolderPath()); }

void loadAppSettings() {
  AppSettings& settings = appSettings();
  if (settings.loaded) return;
  settings.loaded = true;
  std::string text;
  if (readAppSettingsText(appSettingsPath(), text)) parseAppSettings(text, settings);
}

bool saveAppSettings() {
  const std::string folder = dataFolderPath();
  if (folder.empty()) return false;
  makeDirectories(folder);
  return writeFileAtomically(settingsPathIn(folder), formatAppSettings(appSettings()));
}

}  // namespace zd
