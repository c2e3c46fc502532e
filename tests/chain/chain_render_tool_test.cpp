// chain-render end to end on a sox-made file, so the developer tool cannot rot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace {

const std::string kTool = std::string(ZD_TEST_BUILD_DIR) + "/../tools/chain-render";

// Reads a headerless file of 32-bit floats as sox writes it with -t f32, copied in the machine's
// own byte order. A file that cannot be opened gives an empty vector, which the callers' size
// checks then catch; leftover bytes short of a whole float are dropped.
std::vector<float> floats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> x(raw.size() / sizeof(float));
  if (!x.empty()) std::memcpy(x.data(), raw.data(), x.size() * sizeof(float));
  return x;
}

}  // namespace

TEST(ChainEngineRenderTool, NeutralChainWritesTheInputDelayedByTheTotalLatency) {
  if (!zd::test::haveTool("sox")) {
    if (zd::test::inCi()) FAIL() << "sox is missing";
    GTEST_SKIP() << "sox is missing";
  }
  const std::string dir = zd::test::makeTempFolder("chain-render");
  // A failed cd also gives a non-zero status, because && passes it on, so the ASSERT_EQ on the
  // result covers the folder too.
  const auto sh = [&](const std::string& command) {
    return zd::test::runCommand("cd '" + dir + "' && " + command + " 2>/dev/null");
  };
  ASSERT_EQ(sh("sox -n -r 48000 -c 2 -b 32 -e float in.wav synth 0.5 pinknoise vol 0.2"), 0);
  ASSERT_EQ(sh("sox in.wav -t f32 in.raw"), 0);
  const std::vector<float> in = floats(dir + "/in.raw");
  ASSERT_EQ(in.size(), 2u * 24000u);
  // The second pass adds --rack with no rack settings, and must give the same latency and the same
  // samples as the first.
  for (const std::string extra : {"", " --rack"}) {
    SCOPED_TRACE(extra);
    int status = -1;
    const std::string printed = zd::test::captureCommand(
        "cd '" + dir + "' && '" + kTool + "' in.wav out.wav 0=1 c1=0 c2=0 c4=0 c5=0 c6=0 c12=0" + extra + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << printed;
    EXPECT_NE(printed.find("total latency 1397\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("x real time"), std::string::npos) << printed;
    ASSERT_EQ(sh("sox out.wav -t f32 out.raw"), 0);
    const std::vector<float> out = floats(dir + "/out.raw");
    ASSERT_EQ(out.size(), in.size());
    bool same = true;
    for (std::size_t i = 0; i < out.size(); ++i) {
      // 1397 frames are 2794 floats, so out[2794] must equal in[0] and the floats before it must
      // be exactly 0. The output is as long as the input, so the input's last 1397 frames do not
      // appear in it.
      const float expected = i >= 2 * 1397 ? in[i - 2 * 1397] : 0.0f;  // interleaved frames
      same = same && out[i] == expected;
    }
    EXPECT_TRUE(same);
  }
  int status = -1;
  // With the output name left out, the tool must exit with 2.
  zd::test::captureCommand("'" + kTool + "' in.wav 2>&1", &status);
  EXPECT_EQ(status, 2);
}

TEST(ChainEngineRenderTool, TimedSettingsTakeEffectAtTheirTime) {
  if (!zd::test::haveTool("sox")) {
    if (zd::test::inCi()) FAIL() << "sox is missing";
    GTEST_SKIP() << "sox is missing";
  }
  const std::string dir = zd::test::makeTempFolder("chain-render-timed");
  const auto sh = [&](const std::string& command) {
    return zd::test::runCommand("cd '" + dir + "' && " + command + " 2>/dev/null");
  };
  ASSERT_EQ(sh("sox -n -r 48000 -c 2 -b 32 -e float in.wav synth 1 pinknoise vol 0.2"), 0);
  ASSERT_EQ(sh("sox in.wav -t f32 in.raw"), 0);
  const std::vector<float> in = floats(dir + "/in.raw");
  ASSERT_EQ(in.size(), 2u * 48000u);
  // A neutral chain whose output gain (settings 128) drops by half 0.5 s in.
  int status = -1;
  const std::string printed = zd::test::captureCommand(
      "cd '" + dir + "' && '" + kTool + "' in.wav out.wav 0=1 c1=0 c2=0 c4=0 c5=0 c6=0 c12=0 @0.5 128=-6.0206 2>&1",
      &status);
  ASSERT_EQ(status, 0) << printed;
  ASSERT_EQ(sh("sox out.wav -t f32 out.raw"), 0);
  const std::vector<float> out = floats(dir + "/out.raw");
  ASSERT_EQ(out.size(), in.size());
  // Until the change, the input delayed exactly (the output gain acts on the output as it
  // leaves, so at the change's own frame).
  const std::size_t delay = 2 * 1397, change = 2 * 24000;
  // Starts at float 2794, past the leading silence, and stops before float 48000, which is frame
  // 24000 or 0.5 s.
  for (std::size_t i = delay; i < change; ++i) ASSERT_EQ(out[i], in[i - delay]) << i;
  // 256 frames after the change the output must already differ; how far the gain has moved by then
  // is left open.
  EXPECT_NE(out[change + 2 * 256], in[change + 2 * 256 - delay]);
  // 0.2 s after it, half the input.
  double ein = 0.0, eout = 0.0;
  // 9600 frames are 0.2 s, which gives the gain time to settle. Half the amplitude is a quarter of
  // the energy, and 10 log10(0.25) is -6.02 dB.
  for (std::size_t i = change + 2 * 9600; i < out.size(); ++i) {
    ein += static_cast<double>(in[i - delay]) * in[i - delay];
    eout += static_cast<double>(out[i]) * out[i];
  }
  EXPECT_NEAR(10.0 * std::log10(eout / ein), -6.02, 0.05);
  // Times that are not seconds, go back, or time a module parameter, are refused.
  for (const std::string bad : {"@x 0=1", "@-1 0=1", "@0.5 0=1 @0.2 0=0", "@0.5 wid_on=1"}) {
    zd::test::captureCommand("cd '" + dir + "' && '" + kTool + "' in.wav bad.wav " + bad + " 2>&1", &status);
    EXPECT_EQ(status, 2) << bad;
  }
}
