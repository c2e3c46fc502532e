// The rack driven as the chain engine drives it: the delay it adds, the limiter at unity, and
// independence from the call lengths.
#include <gtest/gtest.h>

#include <random>

#include "RackDriverTesting.hpp"

namespace {

using namespace racktest;
using zd::suite::ParamBlock;

// Gaussian noise with zero mean, so its standard deviation is its RMS level: -20 dB gives
// 10^(-20/20) = 0.1. The generator is seeded per call, which makes runs repeatable; callers give
// left and right different seeds so that swapped channels would show.
std::vector<float> noise(std::size_t n, double rmsDb, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, static_cast<float>(std::pow(10.0, rmsDb / 20.0)));
  std::vector<float> x(n);
  for (float& v : x) v = dist(gen);
  return x;
}

TEST(RackDriver, EveryModuleOffDelaysTheInputByTheWholeLatency) {
  zd::DenormalGuard guard;
  DrivenRack d(allOff());
  EXPECT_EQ(d.driver.totalDelay(), 1397);
  EXPECT_EQ(d.driver.insertAllowance(), 2055);  // lround(0.042 x 48000) + 39
  const std::vector<float> inL = noise(48000, -10.0, 1), inR = noise(48000, -10.0, 2);
  std::vector<float> l = inL, r = inR;
  d.driver.process(l.data(), r.data(), static_cast<int64_t>(l.size()));
  // The delay must start out as silence: the first 1397 output samples are exactly zero before any
  // input appears.
  for (std::size_t i = 0; i < 1397; ++i) ASSERT_EQ(l[i], 0.0f);
  // Compared bit for bit, so with everything off the samples may not pass through any arithmetic
  // that rounds. The length is shortened by 1397 to stay inside both buffers.
  EXPECT_TRUE(sameBits(l.data() + 1397, inL.data(), inL.size() - 1397));
  EXPECT_TRUE(sameBits(r.data() + 1397, inR.data(), inR.size() - 1397));
  EXPECT_EQ(d.driver.engagedBlocks(), 0);
}

TEST(RackDriver, LimiterAtUnityKeepsTheDelayedInput) {
  zd::DenormalGuard guard;
  ParamBlock b = allOff();
  b[idx::limOn] = 1.0f;
  b[idx::limAuto] = 0.0f;
  b[idx::limThr] = 0.0f;
  b[idx::limCeil] = 0.0f;
  DrivenRack d(b);
  EXPECT_EQ(d.driver.totalDelay(), 1397);
  // At -30 dB RMS the deviation is about 0.032, which puts full scale some 31 deviations away, so
  // no peak reaches the 0 dB threshold and ceiling.
  const std::vector<float> inL = noise(96000, -30.0, 3), inR = noise(96000, -30.0, 4);
  std::vector<float> l = inL, r = inR;
  d.driver.process(l.data(), r.data(), static_cast<int64_t>(l.size()));
  // 96000 / 256 = 375: with the limiter on, every whole block counts as engaged, which shows that
  // the limiter path really ran.
  EXPECT_EQ(d.driver.engagedBlocks(), 375);
  for (std::size_t i = 1397; i < l.size(); ++i) {
    ASSERT_NEAR(l[i], inL[i - 1397], 1e-6f) << i;
    ASSERT_NEAR(r[i], inR[i - 1397], 1e-6f) << i;
  }
}

TEST(RackDriver, CallLengthsDoNotChangeTheOutputAfterTheSwitchOnRamps) {
  zd::DenormalGuard guard;
  ParamBlock b = levelerBoost();
  b[idx::limOn] = 1.0f;
  const std::vector<float> inL = noise(96000, -20.0, 5), inR = noise(96000, -20.0, 6);

  DrivenRack whole(b);
  std::vector<float> l1 = inL, r1 = inR;
  // 96000 is a multiple of 256, so the last call ends exactly at the buffer's end; another length
  // would need the cap used in the split loop.
  for (std::size_t at = 0; at < l1.size(); at += 256) whole.driver.process(l1.data() + at, r1.data() + at, 256);

  DrivenRack split(b);
  std::vector<float> l2 = inL, r2 = inR;
  std::mt19937 gen(37);
  std::uniform_int_distribution<int> length(1, 256);
  for (std::size_t at = 0; at < l2.size();) {
    // Lengths start at 1, so the loop always advances, and the minimum keeps the last call inside
    // the buffer.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length(gen)), l2.size() - at);
    split.driver.process(l2.data() + at, r2.data() + at, static_cast<int64_t>(n));
    at += n;
  }
  const std::size_t from = 4800 + 1397;  // 0.1 s of output after the delay
  EXPECT_TRUE(sameBits(l1.data() + from, l2.data() + from, l1.size() - from));
  EXPECT_TRUE(sameBits(r1.data() + from, r2.data() + from, r1.size() - from));
}

}  // namespace
