// The master-file tool's arguments: a target or ceiling that is not a number or lies outside
// what the chain can hold is refused with a sentence and exit 2 (never mastered to some other
// value), the target and ceiling in use are printed, and an OUT without .wav gets it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "tests/master/job/MasterFileRun.hpp"

namespace {

using zd::test::captureCommand;
using zd::test::quoted;

class MasterFileTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zd::test::makeTempFolder("master-file-tool");
    if (!zd::test::haveTool("sox")) return;
    ASSERT_EQ(zd::test::runCommand("sox -R -n -r 44100 -b 16 -c 2 " + quoted(song()) +
                                   " synth 4 pinknoise tremolo 3 40 gain -20"),
              0);
  }
  std::string song() const { return dir_ + "/song.wav"; }
  // Runs the tool on the song; its exit status in `status`, stdout and stderr together.
  std::string run(const std::string& out, const std::string& args, int& status) const {
    return zd::test::runMasterFile(song(), dir_ + "/" + out, args, status);
  }
  std::string dir_;
};

TEST_F(MasterFileTool, RefusesTargetsAndCeilingsItCannotUse) {
  ZD_REQUIRE_TOOL("sox");
  struct Case {
    const char* args;
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {"--lufs abc", "--lufs wants a number"},        {"--lufs -14x", "--lufs wants a number"},
      {"--lufs -60", "outside -40..0 LUFS"},          {"--lufs 3", "outside -40..0 LUFS"},
      {"--ceiling 2", "outside -12..0 dBTP"},         {"--ceiling -20", "outside -12..0 dBTP"},
      {"--ceiling nan", "--ceiling wants a number"},  {"--target 9", "--target wants a row number"},
      {"--target 1.5", "--target wants a row number"}, {"--bits 20", "--bits wants 16, 24 or 32"},
      {"--off tone,foo", "--off names no stage \"foo\"; the stages are tone, dynamics, low, width, deharsh, glue, "
                         "limiter."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int status = 0;
    const std::string text = run("master.wav", c.args, status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(text.find(c.sentence), std::string::npos) << text;
    EXPECT_EQ(zd::test::runCommand("test -e " + quoted(dir_ + "/master.wav")), 1) << "nothing is saved";
  }
}

TEST_F(MasterFileTool, PrintsTheCeilingInUseAndSavesAWavName) {
  ZD_REQUIRE_TOOL("sox");
  int status = 0;
  const std::string text = run("master.flac", "--lufs -18.5 --ceiling -2", status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("target  -18.5 LUFS, ceiling -2.0 dBTP"), std::string::npos) << text;
  EXPECT_NE(text.find("saved as WAV, to " + dir_ + "/master.flac.wav"), std::string::npos) << text;
  EXPECT_EQ(captureCommand("soxi -t " + quoted(dir_ + "/master.flac.wav") + " 2>&1"), "wav\n");
  EXPECT_EQ(zd::test::runCommand("test -e " + quoted(dir_ + "/master.flac")), 1);
  // A row of the table: Club's own ceiling, not the custom one.
  const std::string club = run("club.WAV", "--target 3", status);
  ASSERT_EQ(status, 0) << club;
  EXPECT_NE(club.find("target  -7.0 LUFS, ceiling -0.3 dBTP"), std::string::npos) << club;
  EXPECT_EQ(zd::test::runCommand("test -e " + quoted(dir_ + "/club.WAV")), 0) << "a .WAV name is kept";
}

}  // namespace
