#pragma once
// The process-wide settings file "settings.txt" in the data folder: autosave,
// the colour theme with its two softness values, and two flags the user
// interface keeps.
//
// Threads: the main thread (user interface) and the service thread (chain
// autosave) share one AppSettings. Every user follows one pattern:
//   std::lock_guard lock(zd::appSettingsMutex());
//   zd::loadAppSettings();
//   ... read or change zd::appSettings() ...
//   zd::saveAppSettings();   // when something changed
// The two softness values are atomics, so a frame may read them without the
// lock while the interface changes them under it. The settings-file mutex is
// always taken alone.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zd {

struct AppSettings {
  bool autosave = true;     // chain files are autosaved
  bool welcomed = false;    // kept for the user interface, written back unchanged
  bool tips = true;         // kept for the user interface, written back unchanged
  bool lightTheme = false;  // false: dark theme
  std::atomic<std::int32_t> lightSoftness{60};  // percent, 0..100
  std::atomic<std::int32_t> darkSoftness{0};    // percent, 0..100
  bool loaded = false;      // the file has been read in this process
};

// The one set of settings of this process.
AppSettings& appSettings();

// Guards appSettings() and the settings file; created on first use.
std::mutex& appSettingsMutex();

// dataFolderPath() + "/settings.txt"; empty when there is no data folder.
std::string appSettingsPath();

// Loads the settings file into appSettings() the first time it is called in
// this process; does nothing afterwards (a missing file is not retried).
// Callers hold appSettingsMutex().
void loadAppSettings();

// Writes the current values to the settings file, creating the data folder.
// Returns the write's result; the values stay in memory either way.
// Callers hold appSettingsMutex().
bool saveAppSettings();

// --- The text form, free of any process-wide state ---

// Applies every recognised line of a settings text to `into`. Never fails:
// every value maps to something. Leaves `loaded` alone.
void parseAppSettings(const std::string& text, AppSettings& into);

// The seven lines of the settings file, each ended by a line feed.
std::string formatAppSettings(const AppSettings& from);

// Reads a settings file whole, stopping once more than 16 MiB were read.
// Returns false when it cannot be opened.
bool readAppSettingsText(const std::string& path, std::string& text);

}  // namespace zd
