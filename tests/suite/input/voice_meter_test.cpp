// The voice meter: its band profile against the closed-form response of its band-pass pairs,
// the voice statistics, what prepare and reset keep, and silence.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "suite/RackTesting.hpp"
#include "suite/input/VoiceMeter.hpp"

namespace {

using zd::suite::VoiceMeter;
constexpr double kFs = 48000.0;

// Power gain (dB) at f of two trapezoidal band-pass stages at centre fc with damping k, each the
// bilinear image of k s / (s^2 + k s + 1) with the centre prewarped.
double pairResponseDb(double f, double fc, double k) {
  const double omega = std::tan(M_PI * f / kFs) / std::tan(M_PI * std::min(fc, 0.42 * kFs) / kFs);
  const double stage = k * k * omega * omega / ((1.0 - omega * omega) * (1.0 - omega * omega) + k * k * omega * omega);
  return 20.0 * std::log10(stage);
}

constexpr double kDamping[6] = {0.952381, 0.952381, 1.4925373, 0.952381, 0.5952381, 0.5847953};

void feedAll(VoiceMeter& m, const std::vector<float>& x) {
  for (std::size_t at = 0; at < x.size(); at += 256) {
    const int n = static_cast<int>(std::min<std::size_t>(256, x.size() - at));
    m.feed(x.data() + at, x.data() + at, n);
  }
}

TEST(VoiceMeter, ProfileOfASteadySineFollowsTheBandPairs) {
  for (double f : {300.0, 1000.0, 4000.0}) {
    SCOPED_TRACE(f);
    VoiceMeter m;
    m.prepare(kFs);
    // From the first block every block is a voice block: above -60 dB and near the peak.
    feedAll(m, racktest::sine(f, 0.1, 3 * 48000));
    EXPECT_EQ(m.voiceBlocks, 150);
    EXPECT_FLOAT_EQ(m.voiceSeconds, 3.0f);
    EXPECT_NEAR(m.voiceLevel, 20.0 * std::log10(0.1 / std::sqrt(2.0)), 0.02);
    for (int b = 0; b < 6; ++b) {
      const double expected = pairResponseDb(f, zd::suite::kVoiceBandCentres[b], kDamping[b]);
      // The onset of each filter weighs in the first blocks; far bands are tens of dB down.
      EXPECT_NEAR(m.profile[b], expected, expected > -30.0 ? 0.1 : 1.0) << "band " << b;
    }
  }
}

// -70 dBFS white noise with 0.3 s tone bursts at -20 dBFS peak each second from 1.5 s.
std::vector<float> noiseWithTones(double seconds, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, static_cast<float>(std::pow(10.0, -70.0 / 20.0)));
  std::vector<float> x(static_cast<std::size_t>(seconds * kFs));
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / kFs;
    const double phase = std::fmod(t - 1.5, 1.0);
    const bool tone = t >= 1.5 && phase < 0.3;
    x[n] = dist(gen) + (tone ? static_cast<float>(0.1 * std::sin(2.0 * M_PI * 1000.0 * t)) : 0.0f);
  }
  return x;
}

TEST(VoiceMeter, FloorSettlesAtTheFirstBurstAndOnlyTheBurstsCountAsVoice) {
  VoiceMeter m;
  m.prepare(kFs);
  feedAll(m, noiseWithTones(1.5, 1));
  EXPECT_FALSE(m.decided());  // 74 stable noise blocks, no peak above them
  EXPECT_EQ(m.voiceBlocks, 0);  // noise under -60 dB is no voice while undecided
  feedAll(m, noiseWithTones(6.5, 1));
  ASSERT_TRUE(m.decided());
  EXPECT_NEAR(m.floorEstimate(), -70.0 + 1.0, 1.0);  // the lowest noise block plus 1 dB
  // Five bursts of 0.3 s are 75 blocks, and a shared block at either end of each may count.
  EXPECT_GE(m.voiceBlocks, 75);
  EXPECT_LE(m.voiceBlocks, 85);
  EXPECT_NEAR(m.voiceLevel, 20.0 * std::log10(0.1 / std::sqrt(2.0)), 0.5);
}

TEST(VoiceMeter, PrepareKeepsTheVoiceAndTheFloorAndResetOnlyTheRunningFilters) {
  VoiceMeter m;
  m.prepare(kFs);
  feedAll(m, noiseWithTones(5.0, 2));
  ASSERT_TRUE(m.decided());
  const float e = m.floorEstimate(), v = m.voiceLevel, profile3 = m.profile[3];
  const int64_t blocks = m.voiceBlocks;
  std::vector<float> x = racktest::sine(1000.0, 0.1, 100);
  m.feed(x.data(), x.data(), 100);
  m.reset();
  EXPECT_EQ(m.blockSamples, 0);
  for (double s : m.sums) EXPECT_EQ(s, 0.0);
  for (auto& band : m.stages) {
    for (auto& s : band) EXPECT_TRUE(s.ic1eq == 0.0f && s.ic2eq == 0.0f);
  }
  EXPECT_TRUE(m.decided());
  m.prepare(44100.0);
  EXPECT_EQ(m.blockLength, 882);
  EXPECT_TRUE(m.decided());
  EXPECT_EQ(m.floorEstimate(), e);
  EXPECT_EQ(m.voiceLevel, v);
  EXPECT_EQ(m.profile[3], profile3);
  EXPECT_EQ(m.voiceBlocks, blocks);
  EXPECT_EQ(m.floor.stableBlocks, 0);  // the ring starts again
}

TEST(VoiceMeter, SilenceChangesNothing) {
  VoiceMeter m;
  m.prepare(kFs);
  feedAll(m, std::vector<float>(10 * 48000, 0.0f));
  EXPECT_EQ(m.floor.stableBlocks, 0);
  EXPECT_FALSE(m.decided());
  EXPECT_EQ(m.voiceBlocks, 0);
  EXPECT_EQ(m.voiceLevel, -100.0f);
  EXPECT_EQ(m.floor.previousLevel, -300.0f);  // the blocks' level, floored at 1e-30
}

}  // namespace
