// Dynamic EQ band fit and band level histograms over the kept vowel blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "chain/Settings.hpp"
#include "fit/dynamics/DynamicBandFit.hpp"
#include "tests/fit/FitMeasureTakes.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::analysis::FrameClass;
using zd::chain::Settings;

// The test signals are generated and measured at this one rate, so a 480-sample block lasts 10 ms.
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

// Levels whose truncated percentiles are plain: n = 101, so index p * 100.
std::vector<float> steps(std::initializer_list<std::pair<int, float>> runs) {
  // Runs are appended in the order given, and the callers list them from low to high, so the
  // vector is already sorted and a percentile can be read off by index.
  std::vector<float> v;
  for (auto [count, value] : runs) v.insert(v.end(), static_cast<std::size_t>(count), value);
  return v;
}

// The band starts switched off, with 7 and 123 as marker values that the fit would not plausibly
// produce. A test can then tell a field the fit wrote from one it left alone.
Settings withBand(int band, float type, float frequency, float gain) {
  Settings s;
  float* b = s.eqBand(band);
  b[idx::kEqOn] = 0.0f;
  b[idx::kEqType] = type;
  b[idx::kEqFrequency] = frequency;
  b[idx::kEqGain] = gain;
  b[idx::kEqQ] = 1.0f;
  b[idx::kEqDynamics] = 7.0f;
  b[idx::kEqExtra] = 123.0f;
  return s;
}

TEST(DynamicBandFit, NeedsAHundredKeptBlocks) {
  const std::vector<float> x = zd::test::whiteNoise(200 * kBlock, 0.3);
  // 200 blocks are 96000 samples, or 46.9 frames of 2048. The 2 added to the truncated 46 make the
  // frames reach past the last block, so the flags alone decide how many blocks are kept.
  const zd::analysis::TakeAnalysis take = zd::test::classedTake(200 * kBlock / 2048 + 2, FrameClass::Voiced);
  for (std::size_t flagged : {99u, 100u}) {
    SCOPED_TRACE(flagged);
    std::vector<std::uint8_t> flags(200, 0);
    std::fill(flags.begin(), flags.begin() + static_cast<std::ptrdiff_t>(flagged), 1);
    Settings s = withBand(3, 0.0f, 1000.0f, 0.0f);
    s[idx::kBodyGainCopy] = 2.0f;  // no softer range for a thin body
    zd::fit::fitDynamicBand(take, x, kBlock, flags, 3, s, kRate, 1.0f);
    const float* b = s.eqBand(3);
    // One block short, the fit clears the dynamics from 7 to 0 and writes nothing else: the marker
    // 123 and the off state survive.
    if (flagged == 99) {
      EXPECT_EQ(b[idx::kEqDynamics], 0.0f);
      EXPECT_EQ(b[idx::kEqExtra], 123.0f);
      EXPECT_EQ(b[idx::kEqOn], 0.0f);
    } else {
      EXPECT_GE(b[idx::kEqDynamics], 2.0f);
      EXPECT_NE(b[idx::kEqExtra], 123.0f);
      EXPECT_EQ(b[idx::kEqOn], 1.0f);
    }
  }
}

TEST(DynamicBandFit, BlocksCountOnlyWhereTheirLastSampleIsVoiced) {
  // 100 flagged blocks over Unvoiced frames keep nothing.
  const std::vector<float> x = zd::test::whiteNoise(120 * kBlock, 0.3);
  const zd::analysis::TakeAnalysis take = zd::test::classedTake(40, FrameClass::Unvoiced);
  // Every flag is set, so an empty result can only come from the frame class.
  const std::vector<std::uint8_t> flags(120, 1);
  EXPECT_TRUE(zd::fit::keptBandLevels(take, x, kBlock, flags, 0, kRate, 1000.0f, 1.0f).empty());
}

TEST(DynamicBandFit, BandOneNeedsMoreThanFiveDecibelsOfMovement) {
  struct Case {
    float top;
    // The limit is strict: a rise of exactly 5 dB from p50 leaves the band static, 5.5 dB makes it
    // dynamic.
    bool dynamic;
  } cases[] = {{5.0f, false}, {5.5f, true}};
  for (const Case& c : cases) {
    // p50 = 0, p75 = p95 = top.
    std::vector<float> levels = steps({{60, 0.0f}, {41, c.top}});
    Settings s = withBand(1, 1.0f, 200.0f, 0.0f);
    zd::fit::applyDynamicBandRule(levels, 1, s, 1.5f);
    const float* b = s.eqBand(1);
    if (c.dynamic) {
      // p75 and p95 are both equal to top here, so this check cannot tell which of them is stored.
      EXPECT_EQ(b[idx::kEqExtra], c.top);
      EXPECT_FLOAT_EQ(b[idx::kEqDynamics], 2.0f * 1.5f);  // 0.8 (p95 - p75) held to at least 2
      EXPECT_EQ(b[idx::kEqOn], 1.0f);
    } else {
      EXPECT_EQ(b[idx::kEqDynamics], 0.0f);
      EXPECT_EQ(b[idx::kEqExtra], 123.0f);
      EXPECT_EQ(b[idx::kEqOn], 0.0f);
    }
  }
}

TEST(DynamicBandFit, BandThreeRangeFollowsTheToneFitsBodyAndMud) {
  // p65 = 0, p95 = 10.
  struct Case {
    float body, mud, range;
  } cases[] = {{2.0f, -5.0f, 8.0f}, {2.0f, -2.0f, 6.0f}, {0.5f, 0.0f, 3.6f}, {0.5f, -0.5f, 6.0f}, {0.6f, 0.0f, 6.0f}};
  for (const Case& c : cases) {
    std::vector<float> levels = steps({{70, 0.0f}, {31, 10.0f}});
    Settings s = withBand(3, 0.0f, 450.0f, -2.0f);
    s[idx::kBodyGainCopy] = c.body;
    s[idx::kMudGainCopy] = c.mud;
    zd::fit::applyDynamicBandRule(levels, 3, s, 1.0f);
    EXPECT_FLOAT_EQ(s.eqBand(3)[idx::kEqDynamics], c.range) << c.body << " " << c.mud;
    EXPECT_EQ(s.eqBand(3)[idx::kEqExtra], 0.0f);
  }
}

TEST(DynamicBandFit, BandFiveBackOffUnderAStaticBoost) {
  // p80 = 0, p98 = 3.
  struct Case {
    float gain, range;
  } cases[] = {{0.0f, 3.0f}, {2.0f, 1.2f}, {3.5f, 0.0f}};
  for (const Case& c : cases) {
    std::vector<float> levels = steps({{90, 0.0f}, {11, 3.0f}});
    Settings s = withBand(5, 0.0f, 3500.0f, c.gain);
    zd::fit::applyDynamicBandRule(levels, 5, s, 1.0f);
    EXPECT_FLOAT_EQ(s.eqBand(5)[idx::kEqDynamics], c.range) << c.gain;
    EXPECT_EQ(s.eqBand(5)[idx::kEqOn], c.range > 0.0f ? 1.0f : 0.0f);
    // The 3 dB spread is stored in every case, even when the boost takes the range to 0 and the
    // band stays off.
    EXPECT_EQ(s[idx::kPresenceLevelSpread], 3.0f);
  }
}

TEST(DynamicBandFit, HistogramBinsAroundTheReference) {
  const float ref = -6.0f;
  // Bins are 1 dB wide and the reference is the lower edge of bin 12, so an offset d lands in
  // floor(d + 12): 10.5 gives 22 and 11 gives 23. Offsets of -30 and 40 are held to the end bins,
  // not dropped, which keeps the sum at 1.
  const std::vector<float> levels = {ref - 12.0f, ref - 30.0f, ref - 11.5f, ref + 0.5f, ref, ref + 11.0f, ref + 40.0f,
                                     ref + 10.5f};
  float h[24];
  zd::fit::levelHistogram24(levels, h, ref);
  const float share = 1.0f / static_cast<float>(levels.size());
  EXPECT_FLOAT_EQ(h[0], 3 * share);
  EXPECT_FLOAT_EQ(h[12], 2 * share);
  EXPECT_FLOAT_EQ(h[22], share);
  EXPECT_FLOAT_EQ(h[23], 2 * share);
  EXPECT_NEAR(std::accumulate(h, h + 24, 0.0), 1.0, 1e-6);
}

TEST(DynamicBandFit, FallbackAndGaussianWithoutVoicedBlocks) {
  const std::vector<float> x = zd::test::whiteNoise(150 * kBlock, 0.3);
  const zd::analysis::TakeAnalysis take = zd::test::classedTake(40, FrameClass::Silent);
  const std::vector<std::uint8_t> flags(150, 1);
  for (float percentile : {60.0f, 80.0f}) {
    float h[24];
    const float got = zd::fit::bandLevelHistogram(take, x, kBlock, flags, h, kRate, 2000.0f, 1.4f, percentile, -5.0f);
    EXPECT_EQ(got, -5.0f);
    // The bell is centred on bin 10.6 for percentile 60 and on 8.6 for 80. The 70 only tells these
    // two cases apart.
    const double shift = percentile < 70.0f ? -0.9 : -2.9;
    double sum = 0.0;
    // The sum over the 24 bins normalises the bell, so the part cut off at the ends is shared out
    // again.
    for (int i = 0; i < 24; ++i) sum += std::exp(-0.5 * std::pow((i - 11.5 - shift) / 3.5, 2.0));
    for (int i = 0; i < 24; ++i) {
      EXPECT_NEAR(h[i], std::exp(-0.5 * std::pow((i - 11.5 - shift) / 3.5, 2.0)) / sum, 1e-6) << percentile << " " << i;
    }
  }
}

TEST(DynamicBandFit, ToneAtTheBandReadsItsOwnLevel) {
  // A sine at the band-pass centre passes at 0 dB, one three octaves away is well under.
  const zd::analysis::TakeAnalysis take = zd::test::classedTake(60, FrameClass::Voiced);
  const std::vector<std::uint8_t> flags(250, 1);
  float h[24];
  const std::vector<float> centre = zd::test::sine(250 * kBlock, 1000.0, 0.3);
  const float inBand = zd::fit::bandLevelHistogram(take, centre, kBlock, flags, h, kRate, 1000.0f, 1.4f, 60.0f, -5.0f);
  // The tone's amplitude is 0.3, yet 0 dB is expected, so the level is relative to the signal
  // itself. The fallback of -5 would fail both this check and the one below -15.
  EXPECT_NEAR(inBand, 0.0f, 0.3f);
  // A steady tone sits right on the edge between bins 11 and 12, where a tiny ripple decides the
  // side, so the two are added.
  EXPECT_GT(h[12] + h[11], 0.9f);
  const std::vector<float> away = zd::test::sine(250 * kBlock, 8000.0, 0.3);
  EXPECT_LT(zd::fit::bandLevelHistogram(take, away, kBlock, flags, h, kRate, 1000.0f, 1.4f, 60.0f, -5.0f), -15.0f);
}

}  // namespace
