// Default output names beside the source, and file names of paths.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "zuzo/AudioFixtures.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/OutputNames.hpp"

namespace zd {
namespace {

// The expected names below spell this suffix out, so a change to the constant needs the tables
// changed too.
const std::string kSuffix = zuzo::texts::kOutputSuffix;

// Rows cover taken names, dots in folders, leading dots and backslashes as separators.
TEST(AudioFileNames, UniqueOutputPathTable) {
  const std::string dir = test::makeTempFolder("names");
  ASSERT_EQ(::mkdir((dir + "/my.vox").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir + "/taken").c_str(), 0700), 0);
  // With these and the link below, the first three candidates for "taken/a" are in use, so its row
  // expects number 4.
  for (const char* name : {"/take.wav", "/take (TESK Vora).wav", "/taken/a (TESK Vora).wav",
                           "/taken/a (TESK Vora) 2.wav"}) {
    ASSERT_TRUE(test::writeText(dir + name, "x"));
  }
  // An existing name counts as taken even when it cannot be opened: a dangling link.
  ASSERT_EQ(::symlink((dir + "/nowhere").c_str(), (dir + "/taken/a (TESK Vora) 3.wav").c_str()), 0);

  // A dot starts an extension only inside the last path part and not at its front: "my.vox/take"
  // and ".wav" keep their whole names.
  const struct {
    std::string source, expected;
  } cases[] = {
      {dir + "/take.wav", dir + "/take (TESK Vora) 2.wav"},
      {dir + "/new.flac", dir + "/new (TESK Vora).wav"},
      {dir + "/take.final.flac", dir + "/take.final (TESK Vora).wav"},
      {dir + "/my.vox/take", dir + "/my.vox/take (TESK Vora).wav"},
      {dir + "/my.vox/.hidden", dir + "/my.vox/.hidden (TESK Vora).wav"},
      {dir + "/taken/a.aif", dir + "/taken/a (TESK Vora) 4.wav"},
      {dir + "/my.vox\\take.mp3", dir + "/my.vox\\take (TESK Vora).wav"},
      {dir + "/my.vox\\take", dir + "/my.vox\\take (TESK Vora).wav"},
      {"take.wav", "take (TESK Vora).wav"},
      {".wav", ".wav (TESK Vora).wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(uniqueOutputPath(c.source, kSuffix), c.expected) << c.source;
}

// The search stops at 999, which is returned whether or not it exists. A caller can therefore be
// given the path of an existing file.
TEST(AudioFileNames, NineHundredNinetyNineIsReturnedUntested) {
  const std::string dir = test::makeTempFolder("many");
  ASSERT_TRUE(test::writeText(dir + "/v (TESK Vora).wav", "x"));
  // Numbering starts at 2, since the plain suffixed name counts as the first.
  for (int n = 2; n <= 998; ++n) ASSERT_TRUE(test::writeText(dir + "/v (TESK Vora) " + std::to_string(n) + ".wav", ""));
  EXPECT_EQ(uniqueOutputPath(dir + "/v.wav", kSuffix), dir + "/v (TESK Vora) 999.wav");
  ASSERT_TRUE(test::writeText(dir + "/v (TESK Vora) 999.wav", ""));
  EXPECT_EQ(uniqueOutputPath(dir + "/v.wav", kSuffix), dir + "/v (TESK Vora) 999.wav");
  // One gap lower down is found first.
  ASSERT_EQ(::unlink((dir + "/v (TESK Vora) 500.wav").c_str()), 0);
  EXPECT_EQ(uniqueOutputPath(dir + "/v.wav", kSuffix), dir + "/v (TESK Vora) 500.wav");
}

// The name starts after the last slash or backslash, whichever comes later; a path ending in a
// separator gives an empty name.
TEST(AudioFileNames, FileBaseNameTable) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/music/take.wav", "take.wav"}, {"C:\\Vocals\\take.wav", "take.wav"}, {"a/b\\c.flac", "c.flac"},
      {"take.wav", "take.wav"},        {"/music/", ""},                    {"", ""},
      {"/my.vox/take", "take"},
  };
  for (const auto& c : cases) EXPECT_EQ(fileBaseName(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace zd
