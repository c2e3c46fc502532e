// chain-render end to end on a sox-made file, so the developer tool cannot rot.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace {

const std::string kTool = std::string(ZD_TEST_BUILD_DIR) + "/../tools/chain-render";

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
  const auto sh = [&](const std::string& command) {
    return zd::test::runCommand("cd '" + dir + "' && " + command + " 2>/dev/null");
  };
  ASSERT_EQ(sh("sox -n -r 48000 -c 2 -b 32 -e float in.wav synth 0.5 pinknoise vol 0.2"), 0);
  ASSERT_EQ(sh("sox in.wav -t f32 in.raw"), 0);
  const std::vector<float> in = floats(dir + "/in.raw");
  ASSERT_EQ(in.size(), 2u * 24000u);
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
      const float expected = i >= 2 * 1397 ? in[i - 2 * 1397] : 0.0f;  // interleaved frames
      same = same && out[i] == expected;
    }
    EXPECT_TRUE(same);
  }
  int status = -1;
  zd::test::captureCommand("'" + kTool + "' in.wav 2>&1", &status);
  EXPECT_EQ(status, 2);
}
