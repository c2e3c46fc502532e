// The chain's output stage as its prepare sets it up for a rate: 1 ms of
// lookahead (at least 8 samples), windows sized around the true-peak lag, an
// attack that fits the lookahead, and the ceiling it is given.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chain/dynamics/OutputLimiter.hpp"

namespace {

TEST(OutputLimiter, PrepareSizesForTheRate) {
  struct Case {
    double rate;
    int lookahead, ring, peakWindow, truePeakWindow;
    double attackTimeSamples;  // attack coefficient = 1 - exp(-1 / this)
  };
  const Case cases[] = {{8000.0, 8, 16, 9, 1, 0.8},      // under 13: one true-peak place
                        {13000.0, 13, 32, 14, 2, 0.8},   // under 17: the short attack
                        {16000.0, 16, 32, 17, 5, 0.8},
                        {17000.0, 17, 32, 18, 6, 1.0},
                        {44100.0, 44, 64, 45, 33, 32.0 / 5.0},
                        {48000.0, 48, 64, 49, 37, 36.0 / 5.0},
                        {96000.0, 96, 128, 97, 85, 84.0 / 5.0}};
  for (const Case& c : cases) {
    zd::chain::OutputLimiter stage;
    stage.prepare(2, c.rate, -1.0f);
    EXPECT_EQ(stage.channels, 2);
    EXPECT_EQ(stage.lookahead, c.lookahead) << c.rate;
    EXPECT_EQ(stage.delay[0].size(), static_cast<unsigned>(c.ring)) << c.rate;
    EXPECT_EQ(stage.delay[1].size(), static_cast<unsigned>(c.ring)) << c.rate;
    EXPECT_EQ(stage.peakRing.size(), static_cast<std::size_t>(c.peakWindow)) << c.rate;
    EXPECT_EQ(stage.truePeakRing.size(), static_cast<std::size_t>(c.truePeakWindow)) << c.rate;
    EXPECT_NEAR(stage.attackCoef, 1.0 - std::exp(-1.0 / c.attackTimeSamples), 1e-6) << c.rate;
    EXPECT_NEAR(stage.releaseCoef, 1.0 - std::exp(-1.0 / (0.08 * c.rate)), 1e-9) << c.rate;
    EXPECT_NEAR(stage.ceilingGain, std::pow(10.0, -1.0 / 20.0), 1e-7);
    EXPECT_EQ(stage.gain, 1.0f);
  }
}

// A crest between samples is brought to the ceiling, and the audio comes out
// exactly one lookahead late.
TEST(OutputLimiter, HoldsInterSampleCrestsAtTheCeiling) {
  zd::chain::OutputLimiter stage;
  stage.prepare(2, 48000.0, -3.0f);
  const double pi = 3.14159265358979323846;
  std::vector<float> left(24000), right(24000), input(24000);
  for (std::size_t i = 0; i < left.size(); ++i) {
    // Quarter-rate sine 45 degrees off its samples: samples 0.707, crest 1.0.
    input[i] = static_cast<float>(std::sin(pi / 2.0 * static_cast<double>(i) + pi / 4.0));
    left[i] = input[i];
    right[i] = -input[i];
  }
  float* block[2] = {left.data(), right.data()};
  stage.process(block, static_cast<int>(left.size()));
  const double ceiling = std::pow(10.0, -3.0 / 20.0);
  EXPECT_NEAR(stage.gain, ceiling, ceiling * 0.003);  // 0.3 %: the interpolator's error at fs/4
  for (std::size_t i = 20000; i < left.size(); ++i) {
    ASSERT_NEAR(left[i], stage.gain * input[i - 48], 1e-6) << i;
    ASSERT_EQ(right[i], -left[i]) << i;
  }
}

}  // namespace
