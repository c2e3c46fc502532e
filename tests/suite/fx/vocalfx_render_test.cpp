// rack-render with the vocal FX lane's auto fade on a sox-made tone, read back by sox.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "suite/RackRenderTesting.hpp"

namespace {

class VocalFxRender : public racktest::RackRenderFixture {
 protected:
  VocalFxRender() : RackRenderFixture("vocalfx-render") {}
};

long printedNumber(const std::string& out, const std::string& name) {
  const std::size_t at = out.find(name + " ");
  if (at == std::string::npos) return -1;
  return std::stol(out.substr(at + name.size() + 1));
}

// "Chop" at "1/8" (250 ms at 120 BPM) and depth 100 %: the level alternates between the
// input's and silence every 125 ms. The rack's modules run ahead of the aligned output by the
// lookahead, so the lane's periods start that many samples early in it.
TEST_F(VocalFxRender, ChoppedFadeAlternatesEvery125ms) {
  sox("-n -r 48000 -c 2 -b 32 -e float in.wav synth 2 sine 1000 vol 0.25");
  int status = -1;
  const std::string out =
      run("in.wav out.wav vfx_on=1 vfx_len=0 fade_on=1 fade_shape=4 fade_rate=5 fade_depth=100", status);
  ASSERT_EQ(status, 0) << out;
  const long lead = printedNumber(out, "lookahead");
  ASSERT_GE(lead, 0) << out;
  ASSERT_LT(lead, 6000) << out;
  const long half = 6000;  // 125 ms
  for (long k = 0; k < 15; ++k) {
    const long start = k == 0 ? 0 : k * half - lead + 960;  // 20 ms for the gain's smoothing to settle
    const long end = (k + 1) * half - lead - 48;
    const double level = rmsDbSamples("out.wav", start, end - start) - rmsDbSamples("in.wav", start, end - start);
    if (k % 2 == 0) {
      EXPECT_NEAR(level, 0.0, 0.05) << "half period " << k;
    } else {
      EXPECT_LT(level, -60.0) << "half period " << k;
    }
  }
}

}  // namespace
