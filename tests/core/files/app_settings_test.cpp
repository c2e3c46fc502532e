// The settings file: its text form, the capped reader and the process-wide
// load-once and save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/files/AppSettings.hpp"
#include "core/files/DataFolder.hpp"
#include "support/EnvironmentScope.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace {

// A plain copy of the six stored settings that can be compared and printed as a whole. The loaded
// flag is left out because it is not part of the file's text.
struct Values {
  bool autosave, welcomed, tips, lightTheme;
  int lightSoftness, darkSoftness;
};

// The braces fill Values by position, so this order must follow the declaration above; swapping
// the two softness values would still compile.
Values valuesOf(const zd::AppSettings& s) {
  return {s.autosave, s.welcomed, s.tips, s.lightTheme, s.lightSoftness.load(), s.darkSoftness.load()};
}

// Needed by EXPECT_EQ. A setting added to Values must be added here as well, or a difference in it
// goes unnoticed.
bool operator==(const Values& a, const Values& b) {
  return a.autosave == b.autosave && a.welcomed == b.welcomed && a.tips == b.tips &&
         a.lightTheme == b.lightTheme && a.lightSoftness == b.lightSoftness &&
         a.darkSoftness == b.darkSoftness;
}

// Lets a failed comparison show the settings by name; without it the test library would print the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Values& v) {
  return out << "{autosave " << v.autosave << ", welcomed " << v.welcomed << ", tips " << v.tips
             << ", light " << v.lightTheme << ", light_softness " << v.lightSoftness
             << ", dark_softness " << v.darkSoftness << "}";
}

// What an empty file must give: autosave and tips on, not yet welcomed, dark theme, softness 60
// for light and 0 for dark.
constexpr Values kDefaults{true, false, true, false, 60, 0};

// Takes its own copy, so kDefaults stays as it is and a row states only what differs. The plain
// function pointer accepts only lambdas without captures.
Values with(Values v, void (*change)(Values&)) {
  change(v);
  return v;
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string and no error.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces the old content. The stream is a temporary, so it is flushed and closed at the end of
// the statement and the next step sees the whole text.
void writeWhole(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// The two kinds of value treat bad text differently. For autosave, anything other than the exact
// text 0 in these rows leaves it on, while a softness without a readable number becomes 0 and not
// its default of 60.
TEST(AppSettingsText, ParseTable) {
  struct Row {
    std::string text;
    Values expected;
  };
  // The softness is limited to 0..100 before it is narrowed: 4294967346 is 2^32 + 50, so cutting
  // it to 32 bits first would give 50 where 100 is expected.
  const Row rows[] = {
      {"", kDefaults},
      {"autosave=\n", kDefaults},
      {"autosave=00\n", kDefaults},
      {"autosave=no\n", kDefaults},
      {"autosave=0", with(kDefaults, [](Values& v) { v.autosave = false; })},
      {"autosave=0\r\n", with(kDefaults, [](Values& v) { v.autosave = false; })},
      {"autosave=0\r\r\n", kDefaults},  // only one carriage return is dropped
      {"autosave=0\nautosave=1\n", kDefaults},  // the last line wins
      {"Autosave=0\n autosave=0\n", kDefaults},  // keys match exactly, at the line start
      {"welcomed=1\ntips=0\n", with(kDefaults, [](Values& v) { v.welcomed = true, v.tips = false; })},
      {"colortheme=light\n", with(kDefaults, [](Values& v) { v.lightTheme = true; })},
      {"colortheme=Light\n", kDefaults},
      {"colortheme=light \n", kDefaults},
      {"light_softness=250\n", with(kDefaults, [](Values& v) { v.lightSoftness = 100; })},
      {"light_softness=-5\n", with(kDefaults, [](Values& v) { v.lightSoftness = 0; })},
      {"light_softness=abc\n", with(kDefaults, [](Values& v) { v.lightSoftness = 0; })},
      {"light_softness=\n", with(kDefaults, [](Values& v) { v.lightSoftness = 0; })},
      {"light_softness= 42x\n", with(kDefaults, [](Values& v) { v.lightSoftness = 42; })},
      {"light_softness=+7\n", with(kDefaults, [](Values& v) { v.lightSoftness = 7; })},
      {"light_softness=99999999999999999999\n", with(kDefaults, [](Values& v) { v.lightSoftness = 100; })},
      {"light_softness=-99999999999999999999\n", with(kDefaults, [](Values& v) { v.lightSoftness = 0; })},
      {"light_softness=4294967346\n", with(kDefaults, [](Values& v) { v.lightSoftness = 100; })},
      {"dark_softness=35", with(kDefaults, [](Values& v) { v.darkSoftness = 35; })},
      // No header line; CR LF endings.
      {"autosave=0\r\nwelcomed=1\r\ntips=0\r\ncolortheme=light\r\nlight_softness=10\r\ndark_softness=20\r\n",
       Values{false, true, false, true, 10, 20}},
  };
  for (const Row& row : rows) {
    // A fresh object for each row, because keys absent from the text keep the value they had.
    zd::AppSettings settings;
    zd::parseAppSettings(row.text, settings);
    EXPECT_EQ(valuesOf(settings), row.expected) << "text: \"" << row.text << "\"";
    // Parsing text does not count as loading the file; a parser that set this flag would make the
    // later real load do nothing.
    EXPECT_FALSE(settings.loaded);
  }
}

TEST(AppSettingsText, FormatIsExactAndReadsBack) {
  zd::AppSettings settings;
  EXPECT_EQ(zd::formatAppSettings(settings),
            "TESK settings 1\nautosave=1\nwelcomed=0\ntips=1\ncolortheme=dark\n"
            "light_softness=60\ndark_softness=0\n");

  // All six values are moved away from their defaults, so a key lost in writing or in reading
  // shows up in the comparison at the end.
  settings.autosave = false;
  settings.welcomed = true;
  settings.tips = false;
  settings.lightTheme = true;
  settings.lightSoftness = 100;
  settings.darkSoftness = 7;
  const std::string text = zd::formatAppSettings(settings);
  EXPECT_EQ(text,
            "TESK settings 1\nautosave=0\nwelcomed=1\ntips=0\ncolortheme=light\n"
            "light_softness=100\ndark_softness=7\n");
  zd::AppSettings back;
  zd::parseAppSettings(text, back);
  EXPECT_EQ(valuesOf(back), valuesOf(settings));
}

TEST(AppSettingsText, ParserMapsRandomTextIntoRange) {
  // A new seed on every run; the trace prints it on failure so that the same texts can be produced
  // again.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Whole keys and separators are mixed in because random bytes alone would hardly ever form a
  // line that reaches the number parser. The zero byte needs the length constructor, as a literal
  // would end at it.
  const std::string pieces[] = {"autosave=", "light_softness=", "dark_softness=", "colortheme=",
                                "light", "0", "-", "9999999999", "\n", "\r", " ", "x", std::string(1, '\0')};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // From 0 to 23 parts, so the empty text comes up too.
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) {
      if (random() % 4 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % std::size(pieces)];
      }
    }
    zd::AppSettings settings;
    zd::parseAppSettings(text, settings);
    ASSERT_GE(settings.lightSoftness.load(), 0);
    ASSERT_LE(settings.lightSoftness.load(), 100);
    ASSERT_GE(settings.darkSoftness.load(), 0);
    ASSERT_LE(settings.darkSoftness.load(), 100);
  }
}

// The file is 16 MiB of filler and 100000 bytes more, with one setting before it and one after.
// The reader may overshoot the limit by up to 8192 bytes, and the last setting lies more than
// 90000 bytes past the limit, so it stays out of reach.
TEST(AppSettingsText, ReaderStopsPast16MiB) {
  const std::string folder = zd::test::makeTempFolder("big");
  const std::string path = folder + "/settings.txt";
  const std::size_t limit = 16u * 1024u * 1024u;
  writeWhole(path, "autosave=0\n" + std::string(limit + 100000, 'x') + "\ntips=0\n");

  std::string text;
  // Reaching the limit is not an error: the call succeeds and hands over the beginning of the
  // file.
  ASSERT_TRUE(zd::readAppSettingsText(path, text));
  EXPECT_GT(text.size(), limit);
  EXPECT_LE(text.size(), limit + 8192);
  zd::AppSettings settings;
  zd::parseAppSettings(text, settings);
  EXPECT_FALSE(settings.autosave);
  EXPECT_TRUE(settings.tips) << "the line past the limit is never read";

  // Reuses the string that still holds the large text, which shows that a failed read empties it.
  EXPECT_FALSE(zd::readAppSettingsText(folder + "/missing.txt", text));
  EXPECT_TRUE(text.empty());
}

// Works on the one settings object of the process and holds its mutex throughout. Loading and
// saving are called under that lock, so neither may take the mutex itself.
TEST(AppSettingsFile, LoadOnceThenSaveWholeFile) {
  zd::AppSettings& settings = zd::appSettings();
  std::lock_guard<std::mutex> lock(zd::appSettingsMutex());
  // The first load can be observed only once per process, so a repeated run has nothing left to
  // test.
  if (settings.loaded) GTEST_SKIP() << "the settings were already loaded in this process";

  const std::string folder = zd::test::makeTempFolder("settings") + "/data";
  zd::test::EnvironmentScope data("TESK_DATA_DIR", folder);
  ASSERT_EQ(zd::appSettingsPath(), folder + "/settings.txt");
  // The data subfolder does not exist yet, and opening a file for writing does not create folders.
  ASSERT_TRUE(zd::makeDirectories(folder));
  writeWhole(folder + "/settings.txt", "autosave=0\ncolortheme=light\nlight_softness=30\n");

  // Three settings come from the file; welcomed, tips and the dark softness are not in it and keep
  // their defaults.
  zd::loadAppSettings();
  EXPECT_TRUE(settings.loaded);
  EXPECT_EQ(valuesOf(settings), (Values{false, false, true, true, 30, 0}));

  // Later edits of the file are not seen; the next save overwrites them.
  writeWhole(folder + "/settings.txt", "autosave=1\ncolortheme=dark\n");
  // The file now says autosave=1, but a second load must leave the values in memory alone.
  zd::loadAppSettings();
  EXPECT_FALSE(settings.autosave);
  settings.darkSoftness = 45;
  ASSERT_TRUE(zd::saveAppSettings());
  EXPECT_EQ(readWhole(folder + "/settings.txt"),
            "TESK settings 1\nautosave=0\nwelcomed=0\ntips=1\ncolortheme=light\n"
            "light_softness=30\ndark_softness=45\n");

  {
    // Saving makes a missing data folder with its parents.
    const std::string nested = zd::test::makeTempFolder("nested") + "/x/y/TESK";
    // The path is worked out again at each save, so changing the variable redirects the next one.
    zd::test::EnvironmentScope other("TESK_DATA_DIR", nested);
    ASSERT_TRUE(zd::saveAppSettings());
    EXPECT_EQ(readWhole(nested + "/settings.txt"), readWhole(folder + "/settings.txt"));
  }
  {
    // A folder that cannot be made: the save fails, the values stay.
    const std::string blocked = zd::test::makeTempFolder("blocked");
    // A plain file stands where a folder is needed, so creating the path below it must fail.
    writeWhole(blocked + "/file", "x");
    zd::test::EnvironmentScope other("TESK_DATA_DIR", blocked + "/file/TESK");
    EXPECT_FALSE(zd::saveAppSettings());
    EXPECT_EQ(settings.darkSoftness.load(), 45);
  }

  // Leave the process-wide values as a fresh process has them.
  zd::AppSettings defaults;
  // The formatted text names all six keys, so parsing it resets every value, including those
  // changed above.
  zd::parseAppSettings(zd::formatAppSettings(defaults), settings);
}
