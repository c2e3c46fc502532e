// vora-learn --plugin: its arguments, a file it cannot learn from, and a spoken take learned by
// the real plug-in and rendered through the learned chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "support/SpokenTake.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace {

// Runs the built command-line tool as a child process and judges it by its exit status and by
// pieces of text in its output. The tests expect status 2 for rejected arguments, 1 for an input
// that could not be read and 0 for a learned take. The last test also reads the rendered file back
// and checks its format, length and level.
const std::string kTool = std::string(ZD_TEST_BUILD_DIR) + "/../tools/vora-learn";

std::string run(const std::string& arguments, int& status) {
  // Standard error is folded into the captured text, so one search covers usage, errors and
  // progress. The arguments reach the shell as written, which is why callers quote their paths
  // first.
  return zd::test::captureCommand("'" + kTool + "' --plugin " + arguments + " 2>&1", &status);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LearnFromFileTool, BadArgumentsExitWithTheUsage) {
  struct Case {
    const char* arguments;
    const char* reason;
  };
  // The last case has a value that begins with a dash: it must be taken as the option's value and
  // refused for its range, not reported as an unknown option.
  const Case cases[] = {
      {"", "no input file"},
      {"a.wav b.wav", "one input file only: b.wav"},
      {"a.wav --genre 2", "unknown option --genre"},
      {"a.wav --out", "--out needs a value"},
      {"a.wav --close-after-building", "--close-after-building needs a value"},
      {"a.wav --close-after-building soon", "needs seconds, 0 or more: soon"},
      {"a.wav --close-after-building -1", "needs seconds, 0 or more: -1"},
  };
  for (const Case& c : cases) {
    int status = 0;
    const std::string out = run(c.arguments, status);
    EXPECT_EQ(status, 2) << c.arguments;
    EXPECT_TRUE(has(out, c.reason)) << c.arguments << "\n" << out;
    EXPECT_TRUE(has(out, "usage: vora-learn --plugin IN")) << c.arguments;
    EXPECT_FALSE(has(out, "phase")) << "nothing is learned from bad arguments";
  }

  // OUT gets ".wav" when it lacks it, and is never the file learned from.
  const std::string dir = zd::test::makeTempFolder("learn_tool");
  const std::string take = dir + "/take.wav";
  // The file only has to exist and stays empty, since the clash of names must be reported whatever
  // it holds.
  std::FILE* file = std::fopen(take.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // The second name has no extension, so it becomes the input's own path only after ".wav" is
  // added.
  for (const std::string& output : {take, dir + "/take"}) {
    int status = 0;
    const std::string out = run(zd::test::quoted(take) + " --out " + zd::test::quoted(output), status);
    EXPECT_EQ(status, 2) << output << "\n" << out;
    EXPECT_TRUE(has(out, "OUT must not be IN")) << output << "\n" << out;
  }
}

TEST(LearnFromFileTool, AFileThatCannotBeReadEndsAtRest) {
  int status = 0;
  const std::string missing = zd::test::makeTempFolder("learn_tool") + "/missing.wav";
  const std::string out = run(zd::test::quoted(missing), status);
  EXPECT_EQ(status, 1) << out;
  // The reader can fail before the tool's first look at the phase, so the short Listening
  // phase may never be seen; what counts is that the plug-in ends at rest and says why.
  EXPECT_TRUE(has(out, "phase Idle")) << out;
  EXPECT_TRUE(has(out, "status \"Could not open the file.\"")) << out;
  EXPECT_TRUE(has(out, "no chain learned")) << out;
}

TEST(LearnFromFileTool, LearnsFiveChainsAndRendersTheCapture) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string dir = zd::test::makeTempFolder("learn_tool");
  const std::string take = zd::test::makeSpokenTake(dir, 2, 0.4, 0.001);
  ASSERT_FALSE(take.empty());
  const std::string rendered = dir + "/learned.wav";
  int status = 0;
  const std::string out = run(zd::test::quoted(take) + " --out " + zd::test::quoted(rendered), status);
  ASSERT_EQ(status, 0) << out;
  // Each piece is searched for on its own, so the order in which the phases were printed is not
  // checked.
  for (const char* line : {"phase Listening", "phase AnalysingTake", "phase Building", "phase ChainReady",
                           "status \"Building the vocal chain...\"", "steps 5 of 5", "capture complete -> first stored slot: ",
                           "capture complete -> ChainReady: ", "peak memory", "chain facts", "generation"}) {
    EXPECT_TRUE(has(out, line)) << line << "\n" << out;
  }
  // Without a reference only the even slots 0, 2, 4, 6 and 8 are filled, which makes the five
  // chains; an odd slot in the output fails too.
  for (int slot = 0; slot < 10; ++slot) {
    EXPECT_EQ(has(out, "slot " + std::to_string(slot) + " ("), slot % 2 == 0) << slot << "\n" << out;
  }

  zd::AudioBuffer audio;
  zd::AudioFileInfo info;
  std::string error;
  ASSERT_TRUE(zd::readAudioFile(rendered, audio, info, error, nullptr, 1200.0)) << error;
  EXPECT_EQ(audio.channels, 2);
  EXPECT_EQ(audio.sampleRate, 48000.0);
  // More than 240000 frames, that is over 5 s at 48 kHz.
  EXPECT_GT(audio.frames(), static_cast<size_t>(48000 * 5));
  float peak = 0.0f;
  for (float v : audio.left) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.01f) << "the render carries the voice";
}

}  // namespace
