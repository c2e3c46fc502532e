// rack-render with the de-esser and the saturate module on sox-made files, read back by sox.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "suite/RackRenderTesting.hpp"

namespace {

class DeEsserAndSaturateRender : public racktest::RackRenderFixture {
 protected:
  DeEsserAndSaturateRender() : RackRenderFixture("sibilance-render") {}
};

// Three 300 ms bursts of 7 kHz at -12 dBFS with 400 ms between them: "Wide band" at a
// -20 dB threshold and ratio 5 takes each down by the 10 dB range once 20 ms in.
TEST_F(DeEsserAndSaturateRender, DeEsserTakesBurstsDownByTheRange) {
  sox("-n -r 48000 -c 2 -b 32 -e float burst.wav synth 0.3 sine 7000 vol 0.25118864 pad 0.2 0.2");
  sox("burst.wav in.wav repeat 2");
  int status = -1;
  const std::string out = run("in.wav out.wav de_on=1 de_auto=0 de_mode=1 de_thr=-20", status);
  ASSERT_EQ(status, 0) << out;
  for (int k = 0; k < 3; ++k) {
    const double start = 0.2 + 0.7 * k + 0.02;
    EXPECT_NEAR(rmsDb("out.wav", start, 0.28) - rmsDb("in.wav", start, 0.28), -10.0, 0.5) << "burst " << k;
  }
}

TEST_F(DeEsserAndSaturateRender, SaturateAddsItsLatency) {
  sox("-n -r 48000 -c 1 -b 16 in.wav synth 0.5 sine 300 vol 0.2");
  int status = -1;
  const std::string out = run("in.wav out.wav sat_on=1", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("rack latency 39,"), std::string::npos) << out;
}

}  // namespace
