// The developer tools never write over a file they read (a take, a reference, a mix, a
// settings file), whichever of them is renamed to the output while the tool runs: just after
// it was read, while the tool works, or once the writer has begun.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/RenameDuringRun.hpp"
#include "support/SpokenTake.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/Texts.hpp"

namespace zd {
namespace {

// Tools are run from the tools folder beside the test build folder, so the test uses the binaries
// of its own build tree. The test asserts that each one exists before running it.
std::string toolPath(const std::string& name) { return std::string(ZD_TEST_BUILD_DIR) + "/../tools/" + name; }

// Binary mode keeps every byte as stored, which the comparison of whole audio files needs. A file
// that cannot be opened gives an empty string, with no error raised here.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ToolSources : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, because making the speech and audio is slow
  // work that every run can share. Each early return leaves ready_ false, and SetUp turns that
  // into a failure with a message.
  static void SetUpTestSuite() {
    if (!test::haveTool("espeak-ng") || !test::haveTool("sox")) return;
    const std::string work = test::makeTempFolder("tool_sources");
    const std::string spoken = test::makeSpokenTake(work, 2, 0.4, 0.0005);
    made_ = test::makeTempFolder("tool_sources_inputs");
    if (spoken.empty() || made_.empty()) return;
    const std::string dir = made_ + "/";
    // The reference is the same speech with a 4 dB boost at 3000 Hz, so its bytes differ from the
    // take's, and the mix is six seconds of stereo pink noise. The -R option keeps sox's random
    // numbers the same from run to run. The first command to fail stops the chain.
    if (test::runCommand("sox -R " + test::quoted(spoken) + " -b 24 " + test::quoted(dir + "take.wav")) != 0 ||
        test::runCommand("sox -R " + test::quoted(spoken) + " -b 24 " + test::quoted(dir + "ref.wav") +
                         " equalizer 3000 1q 4") != 0 ||
        test::runCommand("sox -R -n -r 48000 -c 2 -b 16 " + test::quoted(dir + "mix.wav") +
                         " synth 6 pinknoise vol 0.2") != 0) {
      return;
    }
    std::ofstream(dir + "settings.txt") << "# a settings file\nsuite_on=1\ngate_on=1\n";
    ready_ = true;
  }
  void SetUp() override {
    // The programs are checked before ready_, so a missing one is reported as such and not as
    // inputs that could not be made.
    ZD_REQUIRE_TOOL("espeak-ng");
    ZD_REQUIRE_TOOL("sox");
    ASSERT_TRUE(ready_) << "the inputs could not be made";
  }
  // A fresh folder holding the inputs.
  static std::string freshFolder() {
    // A run renames one of its inputs, so each gets its own copies and the originals under made_
    // stay as they were. Each output stream is a temporary that closes at the end of its
    // statement, so the files are complete on return.
    const std::string dir = test::makeTempFolder("tool_sources_run");
    for (const char* name : {"take.wav", "ref.wav", "mix.wav", "settings.txt"}) {
      std::ofstream(dir + "/" + name, std::ios::binary) << contents(made_ + "/" + name);
    }
    return dir;
  }
  // Static because googletest builds a new fixture object for each test, while the inputs are made
  // once for the suite.
  static std::string made_;
  static bool ready_;
};
std::string ToolSources::made_;
bool ToolSources::ready_ = false;

TEST_F(ToolSources, NoInputIsWrittenOverWhenRenamedToTheOutput) {
  struct Row {
    const char* tool;
    std::vector<std::string> arguments;
    const char* renamed;  // the input renamed to the output
    const char* output;
  };
  // A tool with several inputs has a row for each input that is renamed, with the same arguments.
  // The second row aims at the file named by --again-out, so the tool's second output is covered
  // as well as its first. Nine rows at three moments make 27 runs.
  const std::vector<Row> rows = {
      {"vora-prepare", {"take.wav", "out.wav"}, "take.wav", "out.wav"},
      {"vora-prepare", {"take.wav", "first.wav", "--again-level", "0.5", "--again-out", "out.wav"}, "take.wav", "out.wav"},
      {"rack-render", {"take.wav", "out.wav", "--settings", "settings.txt", "--reference", "mix.wav"}, "take.wav", "out.wav"},
      {"rack-render", {"take.wav", "out.wav", "--settings", "settings.txt", "--reference", "mix.wav"}, "mix.wav", "out.wav"},
      {"rack-render", {"take.wav", "out.wav", "--settings", "settings.txt", "--reference", "mix.wav"}, "settings.txt", "out.wav"},
      {"chain-render", {"take.wav", "out.wav"}, "take.wav", "out.wav"},
      {"vora-learn", {"take.wav", "--passes", "1", "--reference", "ref.wav", "--out", "out.wav"}, "take.wav", "out.wav"},
      {"vora-learn", {"take.wav", "--passes", "1", "--reference", "ref.wav", "--out", "out.wav"}, "ref.wav", "out.wav"},
      {"master-file", {"take.wav", "out.wav"}, "take.wav", "out.wav"},
  };
  const struct {
    const char* name;
    test::RunMoment moment;
  } moments[] = {{"just after it was read", test::RunMoment::InputRead},
                 {"while the tool works", test::RunMoment::Processing},
                 {"once the writer has begun", test::RunMoment::PartFileMade}};
  for (const Row& row : rows) {
    const std::string tool = toolPath(row.tool);
    ASSERT_TRUE(std::ifstream(tool).good()) << "build " << row.tool << " first: " << tool;
    for (const auto& m : moments) {
      SCOPED_TRACE(std::string(row.tool) + ": " + row.renamed + " renamed to " + row.output + " " + m.name);
      const std::string dir = freshFolder();
      // Read before the run, since afterwards the input no longer exists under this name.
      const std::string source = contents(dir + "/" + row.renamed);
      std::vector<std::string> argv = {tool};
      argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
      const test::RenamedRun run = test::runRenamingAt(argv, dir, row.renamed, row.output, m.moment);
      // If the rename never took place, the checks below would prove nothing about it, so the test
      // stops here.
      ASSERT_TRUE(run.renamed) << run.output;
      // Whatever the moment, the input is whole under its new name and no part file is left.
      EXPECT_EQ(contents(dir + "/" + row.output), source);
      EXPECT_TRUE(test::namesContaining(dir, ".tesk-part").empty());
      if (run.targetWasThere) {
        // The tool had saved before the rename came: the rename itself replaced the output.
        EXPECT_EQ(run.status, 0) << run.output;
      } else {
        // The output name was still free when the input took it, so the tool has to refuse to
        // save. The message is checked too, because a nonzero status alone could come from an
        // unrelated failure.
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(zuzo::texts::kSourceNeverOverwritten), std::string::npos) << run.output;
      }
    }
  }
}

}  // namespace
}  // namespace zd
