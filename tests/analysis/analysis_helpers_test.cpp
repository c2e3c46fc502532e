// Decimator, YIN pitch and the truncated percentile rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/AnalyzerHelpers.hpp"

namespace zd::analysis {
namespace {

std::vector<float> sine(double hz, double rate, std::size_t n, double amplitude = 0.5) {
  std::vector<float> x(n);
  for (std::size_t k = 0; k < n; ++k) x[k] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * k / rate));
  return x;
}

double rmsOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double s = 0.0;
  for (std::size_t k = from; k < to; ++k) s += static_cast<double>(x[k]) * x[k];
  return std::sqrt(s / static_cast<double>(to - from));
}

struct PercentileCase {
  std::vector<float> values;
  float percent;
  float expected;
};

TEST(AnalysisPercentile, TakesTheElementAtTheTruncatedIndex) {
  const PercentileCase cases[] = {
      {{}, 50.0f, 0.0f},                           // empty list
      {{7.0f}, 98.0f, 7.0f},                       // one value
      {{4.0f, 1.0f, 3.0f, 2.0f}, 50.0f, 2.0f},     // lower median: index trunc(1.5) = 1
      {{5.0f, 1.0f, 4.0f, 2.0f, 3.0f}, 50.0f, 3.0f},
      {{3.0f, 1.0f, 2.0f}, 0.0f, 1.0f},
      {{3.0f, 1.0f, 2.0f}, 100.0f, 3.0f},
      {{3.0f, 1.0f, 2.0f}, 150.0f, 3.0f},          // clamped into the list
      {{3.0f, 1.0f, 2.0f}, -10.0f, 1.0f},
      // 11 values 0..10 at 98 %: trunc(0.98 * 10) = 9, not the rounded 10.
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 98.0f, 9.0f},
      // 21 values at 5 %: trunc(0.05 * 20) = 1.
      {{20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 5.0f, 1.0f},
  };
  for (const PercentileCase& c : cases) {
    std::vector<float> v = c.values;
    EXPECT_EQ(percentile(v, c.percent), c.expected) << "n=" << c.values.size() << " q=" << c.percent;
    std::vector<float> w = c.values;
    EXPECT_EQ(percentileTruncated(w, c.percent / 100.0), c.expected);
  }
}

TEST(AnalysisDecimate, FactorOneCopiesAndLengthIsCountOverFactor) {
  const std::vector<float> x = sine(440.0, 48000.0, 1001);
  std::vector<float> out(3, 9.0f);
  decimate(x.data(), static_cast<std::int64_t>(x.size()), 1, out);
  EXPECT_EQ(out, x);
  decimate(x.data(), static_cast<std::int64_t>(x.size()), 0, out);
  EXPECT_EQ(out, x);
  decimate(x.data(), static_cast<std::int64_t>(x.size()), 4, out);
  EXPECT_EQ(out.size(), 250u);
  decimate(x.data(), 0, 4, out);
  EXPECT_TRUE(out.empty());
}

TEST(AnalysisDecimate, ASplitInAnyOrderGivesTheSameBits) {
  // Long enough for several chunks, the last one short; the chunks run last first.
  const std::vector<float> x = sine(440.0, 48000.0, 300001);
  const FrameSplit backwards = [](std::int64_t count, std::int64_t chunk, const FrameWork& work) {
    const std::int64_t chunks = (count + chunk - 1) / chunk;
    for (std::int64_t c = chunks - 1; c >= 0; --c) work(c * chunk, std::min(count, (c + 1) * chunk));
  };
  for (const int factor : {1, 4}) {
    std::vector<float> whole;
    std::vector<float> split;
    decimate(x.data(), static_cast<std::int64_t>(x.size()), factor, whole);
    decimate(x.data(), static_cast<std::int64_t>(x.size()), factor, split, &backwards);
    EXPECT_EQ(split, whole) << factor;
  }
}

TEST(AnalysisDecimate, ImpulseLandsOnItsOwnOutputSampleAndTapsSumToOne) {
  for (int factor : {2, 4, 8}) {
    std::vector<float> x(64 * factor, 0.0f);
    const int at = 20 * factor;
    x[static_cast<std::size_t>(at)] = 1.0f;
    std::vector<float> out;
    decimate(x.data(), static_cast<std::int64_t>(x.size()), factor, out);
    std::size_t peak = 0;
    for (std::size_t k = 1; k < out.size(); ++k) {
      if (out[k] > out[peak]) peak = k;
    }
    EXPECT_EQ(peak, 20u) << "factor " << factor;
    // The impulse response is symmetric around its centre.
    for (int d = 1; d <= 4; ++d) EXPECT_NEAR(out[20 - d], out[20 + d], 1e-7);

    // DC passes at unity away from the edges (taps normalised to a sum of 1).
    const std::vector<float> dc(200 * factor, 0.25f);
    decimate(dc.data(), static_cast<std::int64_t>(dc.size()), factor, out);
    for (std::size_t k = 5; k + 5 < out.size(); ++k) ASSERT_NEAR(out[k], 0.25f, 1e-6f) << "factor " << factor;
  }
}

TEST(AnalysisDecimate, PassesLowTonesAndRejectsWhatWouldAlias) {
  // Factor 4 at 48 kHz: a 1 kHz tone passes, an 11 kHz tone (which would fold
  // to 1 kHz at 12 kHz) is gone; the Blackman stop band is about -74 dB.
  const double rate = 48000.0;
  std::vector<float> out;
  const std::vector<float> low = sine(1000.0, rate, 48000);
  decimate(low.data(), 48000, 4, out);
  EXPECT_NEAR(20.0 * std::log10(rmsOf(out, 100, out.size() - 100) / (0.5 / std::sqrt(2.0))), 0.0, 0.05);
  const std::vector<float> high = sine(11000.0, rate, 48000);
  decimate(high.data(), 48000, 4, out);
  EXPECT_LT(20.0 * std::log10(rmsOf(out, 100, out.size() - 100) / (0.5 / std::sqrt(2.0))), -60.0);
}

TEST(AnalysisYin, FindsThePitchOfPeriodicSignals) {
  const double rate = 12000.0;
  const int window = static_cast<int>(0.035 * rate);
  const int minLag = static_cast<int>(rate / 1100.0);
  const int maxLag = static_cast<int>(rate / 55.0);
  std::vector<float> scratch(static_cast<std::size_t>(maxLag) + 2);
  for (double hz : {82.0, 150.0, 233.3, 440.0, 900.0}) {
    // A sawtooth-like harmonic tone: the first minimum under 0.15 is the period,
    // not a multiple of it.
    std::vector<float> x(6000);
    for (std::size_t k = 0; k < x.size(); ++k) {
      double v = 0.0;
      for (int h = 1; h <= 8 && h * hz < 5000.0; ++h) v += std::sin(2.0 * std::numbers::pi * h * hz * k / rate) / h;
      x[k] = static_cast<float>(0.3 * v);
    }
    float f0 = -1.0f;
    float aper = -1.0f;
    yinPitch(x, 1000, window, minLag, maxLag, scratch, rate, f0, aper);
    EXPECT_NEAR(f0, hz, hz * 0.005) << hz;
    EXPECT_LT(aper, 0.05f) << hz;
  }
}

TEST(AnalysisYin, GivesUpOnNoiseSilenceAndWindowsOffTheSignal) {
  const double rate = 12000.0;
  const int window = 420;
  const int minLag = 10;
  const int maxLag = 218;
  std::vector<float> scratch(static_cast<std::size_t>(maxLag) + 2);
  std::vector<float> noise(6000);
  unsigned state = 12345u;
  for (float& v : noise) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
  }
  float f0 = 0.0f;
  float aper = 0.0f;
  yinPitch(noise, 1000, window, minLag, maxLag, scratch, rate, f0, aper);
  EXPECT_GT(aper, 0.25f);

  struct Case {
    const char* what;
    std::vector<float> signal;
    std::int64_t start;
  };
  const std::vector<float> tone = sine(200.0, rate, 2000);
  const Case cases[] = {
      {"negative start", tone, -1},
      {"window plus lags run off the end", tone, 2000 - window - maxLag - 1},
      {"silence", std::vector<float>(6000, 0.0f), 1000},
      {"energy under 1e-10 per sample", std::vector<float>(6000, 5e-6f), 1000},
  };
  for (const Case& c : cases) {
    yinPitch(c.signal, c.start, window, minLag, maxLag, scratch, rate, f0, aper);
    EXPECT_EQ(f0, 0.0f) << c.what;
    EXPECT_EQ(aper, 1.0f) << c.what;
  }
  // One sample earlier the window fits.
  yinPitch(tone, 2000 - window - maxLag - 2, window, minLag, maxLag, scratch, rate, f0, aper);
  EXPECT_NEAR(f0, 200.0f, 1.0f);
}

TEST(AnalysisYin, PitchBelowTheLagRangeIsNotReported) {
  // 40 Hz has its period beyond maxLag (55 Hz): no dip under the threshold and
  // the smallest value sits on the range edge, so no pitch.
  const double rate = 12000.0;
  const std::vector<float> x = sine(40.0, rate, 8000);
  std::vector<float> scratch;  // grown by the call
  float f0 = -1.0f;
  float aper = -1.0f;
  yinPitch(x, 1000, 420, 10, 218, scratch, rate, f0, aper);
  EXPECT_EQ(f0, 0.0f);
  EXPECT_GT(aper, 0.15f);
  EXPECT_GE(scratch.size(), 220u);
}

}  // namespace
}  // namespace zd::analysis
