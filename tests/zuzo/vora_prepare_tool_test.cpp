// vora-prepare as users run it: the command lines it refuses (with a sentence naming the
// option whose value is no number or out of range) leave the source as it was and write
// nothing; the ones it takes name and write their outputs as Save as does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd {
namespace {

// Runs the built vora-prepare through a shell and judges it by exit status, printed text and the
// files left on disk; one further test calls isSameFile directly. Each fixture test gets a folder
// with a generated take, a symbolic link and a hard link to it, and keeps the take's bytes to show
// afterwards that the source is unchanged. The tests expect status 2 for a refused command line, 1
// for an output whose folder is missing, and 0 for help and finished runs. The tool has to be
// built first, as the fixture fails without it.
const std::string kTool = std::string(ZD_TEST_BUILD_DIR) + "/../tools/vora-prepare";

// A file that cannot be opened reads as an empty string, so a source that has vanished also
// differs from the bytes kept at the start.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Two seconds of a swelling 220 Hz tone: enough to analyse and prepare.
std::string writeTake(const std::string& path) {
  AudioBuffer take;
  take.sampleRate = 48000.0;
  take.channels = 1;
  take.left.resize(96000);
  for (std::size_t i = 0; i < take.left.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    // The swell moves the tone's peak between 0.2 * 0.2 = 0.04 and 0.2 * 1.0 = 0.2 three times a
    // second, so the take has louder and quieter stretches.
    take.left[i] = static_cast<float>(0.2 * (0.6 + 0.4 * std::sin(6.283185307 * 3.0 * t)) * std::sin(6.283185307 * 220.0 * t));
  }
  std::string message;
  // An empty path stands for a failed write, which the fixture turns into a test failure.
  return writeWavFile(path, take, 24, message) ? path : std::string();
}

struct ToolRun {
  int status = -1;
  std::string out;  // standard output and standard error together
};

// Runs the tool from `folder` (the test's own when empty).
ToolRun runTool(const std::string& arguments, const std::string& folder = {}) {
  ToolRun r;
  // The cd comes before the tool's own path is used, so that path has to be absolute whenever a
  // folder is given. With && the tool does not run if the folder cannot be entered.
  const std::string cd = folder.empty() ? std::string() : "cd '" + folder + "' && ";
  // The arguments go in unquoted so that the shell splits them into words; callers put their own
  // quotes around paths that need them.
  r.out = test::captureCommand(cd + "'" + kTool + "' " + arguments + " 2>&1", &r.status);
  // Unpacks the wait status into the plain exit code the tests compare. A run ended by a signal
  // keeps its raw status, and -1 stays as it is.
  if (r.status != -1 && WIFEXITED(r.status)) r.status = WEXITSTATUS(r.status);
  return r;
}

class VoraPrepareTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a missing
    // tool or take.
    ASSERT_TRUE(exists(kTool)) << "build vora-prepare first: " << kTool;
    dir = test::makeTempFolder("tool");
    take = writeTake(dir + "/X.wav");
    ASSERT_FALSE(take.empty());
    // The link's target is relative to the link's own folder, so it finds the take beside it
    // wherever the temporary folder lies.
    ASSERT_EQ(::symlink("X.wav", (dir + "/link.wav").c_str()), 0);
    ASSERT_EQ(::link(take.c_str(), (dir + "/hard.wav").c_str()), 0);
    original = contents(take);
  }
  std::string dir;
  std::string take;
  std::string original;
};

TEST_F(VoraPrepareTool, RefusalsLeaveTheSourceAndWriteNothing) {
  struct Case {
    const char* what;
    std::string arguments;
    const char* says;  // a line the refusal prints
  };
  // Has to outlive the table below, whose rows point into its characters.
  const std::string never = zuzo::texts::kSourceNeverOverwritten;
  // The rows with a bad option name out.wav, a different file from the source, so their refusal
  // cannot come from the overwrite rule.
  const Case cases[] = {
      {"the same path", "X.wav X.wav", never.c_str()},
      {"the same file by another path", "X.wav ./sub/../X.wav", never.c_str()},
      {"the name that gets .wav added", "X.wav X", never.c_str()},
      {"a link to it", "X.wav link.wav", never.c_str()},
      {"a hard link to it", "X.wav hard.wav", never.c_str()},
      {"the second output", "X.wav out.wav --again-level 0.5 --again-out X.wav", never.c_str()},
      {"eight bits", "X.wav out.wav --bits 8", "--bits wants 16, 24 or 32, not \"8\""},
      {"bits that are no number", "X.wav out.wav --bits many", "--bits wants 16, 24 or 32, not \"many\""},
      {"threads that are no whole number", "X.wav out.wav --threads 2.5", "--threads wants a whole number"},
      {"a level that is no number", "X.wav out.wav --level nan", "--level wants a number (1 = 100 %), not \"nan\""},
      {"a target that is no number", "X.wav out.wav --target nan", "--target wants a number in LUFS, not \"nan\""},
      {"a target at minus infinity", "X.wav out.wav --target -inf", "--target wants a number in LUFS"},
      {"a clean-up over 150 %", "X.wav out.wav --cleanup 2", "--cleanup 2 is outside 0..1.5"},
      {"a de-ess of infinity", "X.wav out.wav --deess inf", "--deess wants a number"},
      {"a negative de-mud", "X.wav out.wav --demud -1", "--demud -1 is outside 0..1.5"},
      {"a de-breath that is no number", "X.wav out.wav --debreath nan", "--debreath wants a number"},
      {"a second level over 150 %", "X.wav out.wav --again-level 1.6", "--again-level 1.6 is outside 0..1.5"},
      {"a second target over -10 LUFS", "X.wav out.wav --again-target -9", "--again-target -9 is outside -30..-10 LUFS"},
      {"a target with more after it", "X.wav out.wav --target -14x", "--target wants a number in LUFS"},
      {"an unknown option", "X.wav out.wav --loud 1", "usage:"},
      {"an option without its value", "X.wav out.wav --level", "usage:"},
      {"a second output without a second run", "X.wav out.wav --again-out two.wav", "usage:"},
      {"no input", "", "usage:"},
  };
  // Made before the loop so that ./sub/../X.wav leads through a real folder to the take.
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs inside the test's folder, which is what the relative names in the table refer to.
    const ToolRun refused = runTool(c.arguments, dir);
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find(c.says), std::string::npos) << refused.out;
    // Checked after each row, since the rows share one folder: damage or a stray output then shows
    // up at the row that caused it.
    EXPECT_EQ(contents(take), original);
    EXPECT_FALSE(exists(dir + "/out.wav"));
    EXPECT_FALSE(exists(dir + "/two.wav"));
  }
}

TEST_F(VoraPrepareTool, HelpAndWrittenOutputs) {
  const ToolRun help = runTool("--help");
  // Asking for help succeeds, while the same usage text printed for a wrong command line comes
  // with status 2.
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage:"), std::string::npos);

  // The first output is named without an extension and the second with one, so the checks below
  // show that .wav is added where it is lacking.
  const ToolRun run = runTool("'" + take + "' '" + dir + "/first' --bits 16 --again-level 1.2 --again-out '" + dir +
                          "/second.wav' --stages");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(contents(take), original);
  EXPECT_TRUE(exists(dir + "/first.wav"));
  EXPECT_FALSE(exists(dir + "/first"));
  EXPECT_TRUE(exists(dir + "/second.wav"));
  // Both runs print their report, and every stage its figures.
  std::size_t reports = 0;
  // Counts one "repair " per printed report and resumes one character after each hit. Any other
  // output containing that word and a space would upset the count of two.
  for (std::size_t at = run.out.find("repair "); at != std::string::npos; at = run.out.find("repair ", at + 1)) ++reports;
  EXPECT_EQ(reports, 2u) << run.out;
  EXPECT_NE(run.out.find("short   "), std::string::npos) << run.out;  // the shortfall on a line of its own
  EXPECT_NE(run.out.find("stage   loudness "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("peak/loudness"), std::string::npos);
  // -300 is the floor that the peak measure gives for empty or silent audio.
  EXPECT_EQ(run.out.find("-300.00"), std::string::npos) << run.out;  // no stage measured empty audio
}

TEST_F(VoraPrepareTool, AnOutputInAMissingFolderNamesTheFolder) {
  const ToolRun run = runTool("X.wav nowhere/out.wav", dir);
  // The command line itself is in order, so this is status 1 and not the 2 of a refusal.
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("The folder nowhere does not exist."), std::string::npos) << run.out;
  // The tool must not create the missing folder either.
  EXPECT_FALSE(exists(dir + "/nowhere"));
  EXPECT_EQ(contents(take), original);
}

TEST(VoraSameFile, LinksAndResolvedPathsCount) {
  const std::string dir = test::makeTempFolder("same");
  const std::string a = dir + "/a.wav";
  // The unnamed stream closes at the end of the statement, so the file is complete on disk before
  // it is linked and compared.
  std::ofstream(a) << "a";
  std::ofstream(dir + "/b.wav") << "b";
  ASSERT_EQ(::symlink("a.wav", (dir + "/l.wav").c_str()), 0);
  EXPECT_TRUE(isSameFile(a, a));
  EXPECT_TRUE(isSameFile(a, dir + "/l.wav"));
  EXPECT_TRUE(isSameFile(a, dir + "/./a.wav"));
  EXPECT_FALSE(isSameFile(a, dir + "/b.wav"));
  // A name that does not exist yet cannot be the same file as one that does.
  EXPECT_FALSE(isSameFile(a, dir + "/new.wav"));
  EXPECT_FALSE(isSameFile(dir + "/gone.wav", dir + "/new.wav"));
  // With neither file on disk the resolved paths decide: sub/../gone.wav comes down to gone.wav
  // even though sub was never made.
  EXPECT_TRUE(isSameFile(dir + "/gone.wav", dir + "/sub/../gone.wav"));
}

}  // namespace
}  // namespace zd
