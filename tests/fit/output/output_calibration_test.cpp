// The output level calibration: the limiter and gated-loudness replay over
// block levels, and the gain search built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "chain/Settings.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "fit/output/OutputCalibration.hpp"
#include "support/ReferenceLoudness.hpp"
#include "support/VoiceGenerator.hpp"
#include "tests/fit/FitMeasureTakes.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::BlockLevels;
using zd::chain::Settings;
using zd::fit::calibrateOutputLevel;
using zd::fit::simulateLimiterLoudness;

constexpr double kRate = 48000.0;

BlockLevels levelsOf(const std::vector<float>& x) {
  BlockLevels levels;
  zd::measureBlockLevels(levels, x, kRate);
  return levels;
}

// Hand-made 1 ms blocks: every peak at `peak`, power only in block `powered`.
BlockLevels oneLoudBlock(std::size_t blocks, std::size_t powered, float peak) {
  BlockLevels levels;
  levels.blockSeconds = 0.001;
  levels.blocksPer100ms = 100;
  levels.peaks.assign(blocks, peak);
  levels.powers.assign(blocks, 0.0f);
  levels.powers[powered] = 1.0f;
  return levels;
}

TEST(OutputCalibration, UnlimitedLevelsCalibrateToTheLoudnessDifference) {
  // A 0.1 peak sine stays far under the -1 dB ceiling at every gain tried here.
  const BlockLevels levels = levelsOf(zd::test::sine(5 * 48000, 1000.0, 0.1));
  const float unity = simulateLimiterLoudness(levels, 0.0f, -1.0f);
  ASSERT_GT(unity, -40.0f);
  EXPECT_NEAR(simulateLimiterLoudness(levels, 6.0f, -1.0f), unity + 6.0f, 1e-3f);

  struct Case {
    float base;
    float wanted;  // target - unity loudness
    float expected;
  };
  for (const Case& c : {Case{0.0f, 5.0f, 5.0f}, Case{2.0f, 5.0f, 3.0f}, Case{-3.0f, -8.0f, -5.0f},
                        Case{0.0f, 20.0f, 12.0f}, Case{1.0f, -20.0f, -12.0f}}) {
    Settings s;
    s[idx::kOutputGain] = c.base;
    const float result = calibrateOutputLevel({s, unity + c.wanted}, levels);
    EXPECT_NEAR(result, c.expected, 1e-3f) << "base " << c.base << " wanted " << c.wanted;
  }
}

TEST(OutputCalibration, SilentShortOrEmptyVersionsSimulateAtTheFloor) {
  const BlockLevels silent = levelsOf(std::vector<float>(2 * 48000, 0.0f));
  const BlockLevels empty;
  // 350 ms: three complete 100 ms groups; 400 ms: four.
  const BlockLevels threeGroups = levelsOf(zd::test::sine(16800, 1000.0, 0.3));
  const BlockLevels fourGroups = levelsOf(zd::test::sine(19200, 1000.0, 0.3));

  EXPECT_EQ(simulateLimiterLoudness(silent, 0.0f, -1.0f), -100.0f);
  EXPECT_EQ(simulateLimiterLoudness(empty, 0.0f, -1.0f), -100.0f);
  EXPECT_EQ(simulateLimiterLoudness(threeGroups, 0.0f, -1.0f), -100.0f);
  EXPECT_GT(simulateLimiterLoudness(fourGroups, 0.0f, -1.0f), -30.0f);

  Settings s;
  s[idx::kOutputGain] = -4.0f;
  EXPECT_FLOAT_EQ(calibrateOutputLevel({s, -14.0f}, silent), 12.0f);
  EXPECT_FLOAT_EQ(calibrateOutputLevel({s, -14.0f}, empty), 12.0f);
}

TEST(OutputCalibration, TheNextBlocksPeakLimitsTheBlockBeforeIt) {
  // Only block 499 carries power; block 500 peaks at full scale. With the look
  // one block ahead, block 499 is already held at the ceiling: exactly 1 dB down.
  const BlockLevels quietNeighbour = oneLoudBlock(1000, 499, 0.1f);
  BlockLevels loudNeighbour = quietNeighbour;
  loudNeighbour.peaks[500] = 1.0f;
  BlockLevels loudAfterTwo = quietNeighbour;
  loudAfterTwo.peaks[501] = 1.0f;

  const float free = simulateLimiterLoudness(quietNeighbour, 0.0f, -1.0f);
  ASSERT_GT(free, -70.0f);
  EXPECT_NEAR(simulateLimiterLoudness(loudNeighbour, 0.0f, -1.0f), free - 1.0f, 1e-4f);
  EXPECT_NEAR(simulateLimiterLoudness(loudAfterTwo, 0.0f, -1.0f), free, 1e-4f);
}

TEST(OutputCalibration, ReleaseRecoversWithAnEightyMillisecondTimeConstant) {
  // A full-scale peak at block 400, power only 80 blocks (one time constant) later:
  // the gain has come back 1 - 1/e of the way from the ceiling.
  BlockLevels levels = oneLoudBlock(1000, 480, 0.1f);
  const float free = simulateLimiterLoudness(levels, 0.0f, -1.0f);
  levels.peaks[400] = 1.0f;
  const double c = std::pow(10.0, -1.0 / 20.0);
  // Held at c through block 400 (entered at 399), then 80 release steps.
  const double d = 1.0 - (1.0 - c) * std::pow(std::exp(-0.0125), 80.0);
  EXPECT_NEAR(simulateLimiterLoudness(levels, 0.0f, -1.0f), free + 20.0 * std::log10(d), 1e-3);
}

TEST(OutputCalibration, MatchesLibebur128UnderTheCeiling) {
  zd::test::VoiceOptions o;
  o.seconds = 12.0;
  o.seed = 5;
  const std::vector<float> voice = zd::test::makeVoice(o).samples;
  float peak = 0.0f;
  for (const float v : voice) peak = std::max(peak, std::fabs(v));
  // The gain that leaves the voice's peak 3 dB under the -1 dB ceiling.
  const float gainDb = -4.0f - 20.0f * std::log10(peak);
  const float g = std::pow(10.0f, gainDb / 20.0f);
  std::vector<float> gained = voice;
  for (float& v : gained) v *= g;

  const float simulated = simulateLimiterLoudness(levelsOf(voice), gainDb, -1.0f);
  EXPECT_NEAR(simulated, zd::test::ebur128Integrated(gained, kRate), 0.1);
}

}  // namespace
