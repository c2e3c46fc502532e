// The voice level histogram and the second de-esser's placement after the saturation.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/sibilance/DeEssFollowUp.hpp"
#include "tests/fit/sibilance/DeEssTakes.hpp"
#include "tests/fit/FitMeasureTakes.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::analysis::FrameClass;

constexpr int kBins = idx::kVoiceHistogramBins;

std::vector<float> histogramOf(const zd::analysis::TakeAnalysis& take, const std::vector<float>& x) {
  zd::chain::Settings s;
  for (int k = 0; k < kBins; ++k) s[idx::kVoiceHistogram + k] = 0.5f;  // stale values are cleared
  zd::fit::voiceLevelHistogram(take, x, s);
  return {s.data() + idx::kVoiceHistogram, s.data() + idx::kVoiceHistogram + kBins};
}

// Alternating +a, -a: every sample at |x| = a.
std::vector<float> steady(std::size_t n, float a) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = i % 4 < 2 ? a : -a;
  return x;
}

TEST(VoiceLevelHistogram, EachSampleLevelLandsInItsTwoAndAHalfDbBin) {
  // Bin k holds 20 log10|x| in [2.5 (k - 37.6), 2.5 (k - 36.6)) dBFS; bin 39 everything louder.
  struct Case {
    float amplitude;
    int bin;  // -1: not counted
  } cases[] = {
      {1.0f, 37},     // full scale
      {1.5f, 39},     // +3.52 dBFS: bin 39 starts at +3.5
      {1.49f, 38},    // +3.46 dBFS
      {8.0f, 39},     // far over, still the last bin
      {0.5f, 35},     // -6.02 dBFS
      {1e-4f, 5},     // -80 dBFS
      {2.0e-5f, 0},   // -93.98 dBFS, just inside the first bin
      {1.0e-5f, -1},  // -100 dBFS, below the first bin
      {0.0f, -1},
  };
  const zd::analysis::TakeAnalysis take = zd::test::classedTake(12, FrameClass::Voiced);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amplitude);
    const std::vector<float> h = histogramOf(take, steady(12 * 2048, c.amplitude));
    for (int k = 0; k < kBins; ++k) EXPECT_EQ(h[k], k == c.bin ? 1.0f : 0.0f) << "bin " << k;
  }
}

TEST(VoiceLevelHistogram, SilentAndBreathFramesAreLeftOutAndTheSharesSumToOne) {
  // Silence alone leaves every bin at 0.
  const zd::analysis::TakeAnalysis silent = zd::test::classedTake(10, FrameClass::Silent);
  for (float v : histogramOf(silent, steady(10 * 2048, 0.5f))) EXPECT_EQ(v, 0.0f);

  // Loud Silent and Breath frames around a quieter voice: only the voice counts.
  zd::analysis::TakeAnalysis take = zd::test::classedTake(30, FrameClass::Voiced);
  std::vector<float> x = steady(30 * 2048, 0.5f);
  for (int f = 0; f < 30; f += 3) {
    take.frameClasses[f] = zd::analysis::classByte(f % 2 == 0 ? FrameClass::Breath : FrameClass::Silent);
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    const long f = std::clamp<long>((long(i) + 1024 - 2048) / 2048, 0, 29);
    if (take.frameClasses[f] != zd::analysis::classByte(FrameClass::Voiced)) x[i] *= 2.0f;  // bin 37
  }
  const std::vector<float> h = histogramOf(take, x);
  EXPECT_EQ(h[35], 1.0f);
  EXPECT_EQ(h[37], 0.0f);

  // A spread of levels over 100 dB against the bin edges in dBFS, [2.5 (k - 37.6),
  // 2.5 (k - 36.6)): shares that sum to 1.
  std::vector<float> noise = zd::test::whiteNoise(30 * 2048, 1.0);
  for (std::size_t i = 0; i < noise.size(); ++i) {
    noise[i] *= static_cast<float>(2.0 * std::pow(10.0, -5.0 * double(i % 977) / 976.0));
  }
  const std::vector<float> spread = histogramOf(take, noise);
  std::vector<double> expected(kBins, 0.0);
  double counted = 0.0;
  for (std::size_t i = 0; i < noise.size(); i += 2) {
    const long f = std::clamp<long>((long(i) + 1024 - 2048) / 2048, 0, 29);
    if (take.frameClasses[f] != zd::analysis::classByte(FrameClass::Voiced)) continue;
    const double db = 20.0 * std::log10(std::fabs(double(noise[i])) + 1e-9);
    const int k = static_cast<int>(std::floor(db / 2.5 + 37.6));
    if (k < 0) continue;
    expected[std::min(k, kBins - 1)] += 1.0;
    counted += 1.0;
  }
  for (int k = 0; k < kBins; ++k) EXPECT_NEAR(spread[k], expected[k] / counted, 1e-6) << "bin " << k;
  EXPECT_NEAR(std::accumulate(spread.begin(), spread.end(), 0.0), 1.0, 1e-5);
}

TEST(DeEssFollowUp, TheSecondDeEsserSitsAboveTheFirstWithinTheRateLimits) {
  struct Case {
    double rate;
    float first;
    float second;
    float split;
  } cases[] = {
      {44100.0, 4000.0f, 7000.0f, 5250.0f},    // 5800 raised to 7000
      {48000.0, 4000.0f, 7000.0f, 5250.0f},
      {44100.0, 9000.0f, 11500.0f, 8625.0f},   // 13050 held to 11500
      {48000.0, 9000.0f, 11500.0f, 8625.0f},
      {96000.0, 9000.0f, 11500.0f, 8625.0f},   // the top stays 11500 at high rates
      {48000.0, 6500.0f, 9425.0f, 7068.75f},
      {96000.0, 3000.0f, 7000.0f, 5250.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, first at " << c.first);
    const zd::analysis::TakeAnalysis take = zd::test::classedTake(8, FrameClass::Voiced, c.rate);
    zd::chain::Settings s;
    s[idx::kDeEsser1Frequency] = c.first;
    s[idx::kDeEsser2Range] = 7.0f;
    zd::fit::fitDeEssFollowUp(take, zd::test::sine(8 * 2048, 300.0, 0.3, c.rate), s, c.rate);
    EXPECT_NEAR(s[idx::kDeEsser2Frequency], c.second, 0.01f);
    EXPECT_NEAR(s[idx::kDeEsser2Split], c.split, 0.01f);
    EXPECT_EQ(s[idx::kDeEsser2Range], 0.0f);
  }
}

TEST(DeEssFollowUp, TooFewEssSamplesGiveMinusSixAndTheGaussian) {
  // Vowels only: no Sibilant frame, no level kept.
  const zd::analysis::TakeAnalysis take = zd::test::classedTake(20, FrameClass::Voiced);
  zd::chain::Settings s;
  s[idx::kDeEsser1Frequency] = 6500.0f;
  zd::fit::fitDeEssFollowUp(take, zd::test::whiteNoise(20 * 2048, 0.5), s, 48000.0);
  EXPECT_EQ(s[idx::kDeEsser2FittedThreshold], -6.0f);
  EXPECT_EQ(s[idx::kDeEsser2Threshold], -6.0f);
  double sum = 0.0;
  for (int i = 0; i < 24; ++i) sum += std::exp(-0.5 * std::pow((i - 11.5) / 4.0, 2.0));
  for (int i = 0; i < 24; ++i) {
    EXPECT_NEAR(s[idx::kDeEssHistogram + i], std::exp(-0.5 * std::pow((i - 11.5) / 4.0, 2.0)) / sum, 1e-6) << i;
  }
}

TEST(DeEssFollowUp, EssLevelsGiveTheirMedianAndAHistogramAroundIt) {
  const zd::test::ClassedSignal t = zd::test::vowelsAndEsses(zd::test::repeat("VVVVS", 10), 400.0, 0.3, 0.4);
  zd::chain::Settings s;
  s[idx::kDeEsser1Frequency] = 6500.0f;
  zd::fit::fitDeEssFollowUp(t.take, t.samples, s, 48000.0);
  const float median = s[idx::kDeEsser2FittedThreshold];
  EXPECT_NE(median, -6.0f);
  EXPECT_LT(median, 0.0f);  // a band of the noise is below the whole noise
  EXPECT_EQ(s[idx::kDeEsser2Threshold], median);
  // Bin 12 starts at the (lower) median: at most half the levels lie below it, at least half
  // lie below its top.
  const float* h = s.data() + idx::kDeEssHistogram;
  const double below = std::accumulate(h, h + 12, 0.0);
  EXPECT_LE(below, 0.5 + 1e-6);
  EXPECT_GE(below + h[12], 0.5 - 1e-6);
  EXPECT_NEAR(std::accumulate(h, h + 24, 0.0), 1.0, 1e-5);
}

}  // namespace
