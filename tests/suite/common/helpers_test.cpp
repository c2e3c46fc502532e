// The rack's shared pitch-shift, band-limit and smoothing helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "suite/common/BandLimits.hpp"
#include "suite/tune/PitchShiftLine.hpp"
#include "suite/common/SmoothToward.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Counts the upward zero crossings of a signal.
int upwardCrossings(const std::vector<float>& x) {
  int count = 0;
  for (std::size_t i = 1; i < x.size(); ++i) count += (x[i - 1] < 0.0f && x[i] >= 0.0f) ? 1 : 0;
  return count;
}

TEST(PitchShiftLine, RatioOneKeepsItsPhaseAndDelaysByBaseDelayPlusHalfAWindow) {
  zd::suite::PitchShiftLine line;
  const float window = 480.0f;  // 10 ms at 48 kHz
  line.prepare(window, 2);
  std::vector<float> in(4000), out(4000);
  for (std::size_t n = 0; n < in.size(); ++n) {
    in[n] = static_cast<float>(std::sin(2.0 * kPi * 500.0 * n / 48000.0));
    out[n] = line.process(in[n], 1.0f, 2.0f);
  }
  EXPECT_EQ(line.phase(), 0.5f);
  // At phase 0.5 tap A (delay D + W/2) carries the whole weight.
  for (std::size_t n = 1000; n < in.size(); ++n) EXPECT_NEAR(out[n], in[n - 242], 1e-6) << n;
}

TEST(PitchShiftLine, RatioTwoDoublesTheFrequency) {
  zd::suite::PitchShiftLine line;
  line.prepare(960.0f, 0);  // 20 ms window
  const int frames = 48000;
  std::vector<float> out(frames);
  std::vector<float> in(frames);
  for (int n = 0; n < frames; ++n) {
    in[n] = static_cast<float>(std::sin(2.0 * kPi * 500.0 * n / 48000.0));
    out[n] = line.process(in[n], 2.0f, 2.0f);
  }
  // After the first windows the output crosses zero upward about 1000 times a second.
  const std::vector<float> tail(out.begin() + 4800, out.end());
  const std::vector<float> inTail(in.begin() + 4800, in.end());
  const double ratio = static_cast<double>(upwardCrossings(tail)) / upwardCrossings(inTail);
  EXPECT_NEAR(ratio, 2.0, 0.05);
}

// |H| of one biquad at frequency f.
double magnitude(const zd::BiquadCoeffs& c, double f, double fs) {
  const std::complex<double> z = std::polar(1.0, -2.0 * kPi * f / fs);
  return std::abs((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z));
}

TEST(BandLimits, DesignsButterworthPairWithTheHighCutHeldUnder045Fs) {
  zd::suite::BandLimits limits;
  limits.design(200.0f, 5000.0f, 48000.0);
  const double half = std::sqrt(0.5);
  EXPECT_NEAR(magnitude(limits.highPass, 200.0, 48000.0), half, 1e-4);
  EXPECT_NEAR(magnitude(limits.lowPass, 5000.0, 48000.0), half, 1e-4);
  EXPECT_NEAR(magnitude(limits.highPass, 20000.0, 48000.0), 1.0, 1e-3);
  EXPECT_NEAR(magnitude(limits.lowPass, 20.0, 48000.0), 1.0, 1e-6);
  limits.design(2.0f, 30000.0f, 48000.0);  // 5 Hz floor; the low-pass at 0.45 fs
  EXPECT_NEAR(magnitude(limits.highPass, 5.0, 48000.0), half, 1e-4);
  EXPECT_NEAR(magnitude(limits.lowPass, 21600.0, 48000.0), half, 1e-4);
}

TEST(BandLimits, GlidesInOctavesAndLandsOnTheTarget) {
  zd::suite::BandLimits limits;
  const double fs = 48000.0;
  limits.design(100.0f, 8000.0f, fs);
  limits.lowCutTarget = 400.0f;
  limits.highCutTarget = 2000.0f;
  const float c = zd::suite::BandLimits::glideCoeff(fs);
  EXPECT_FLOAT_EQ(c, static_cast<float>(1.0 - std::exp(-4000.0 / fs)));
  limits.glide(c);
  // One update covers the share c of the distance in octaves (two octaves each way).
  EXPECT_NEAR(std::log2(limits.lowCut / 100.0), 2.0 * c, 1e-5);
  EXPECT_NEAR(std::log2(limits.highCut / 8000.0), -2.0 * c, 1e-5);
  for (int i = 0; i < 200; ++i) limits.glide(c);
  EXPECT_EQ(limits.lowCut, 400.0f);
  EXPECT_EQ(limits.highCut, 2000.0f);
  zd::suite::BandLimits fresh;
  fresh.design(400.0f, 2000.0f, fs);
  EXPECT_EQ(limits.highPass.b0, fresh.highPass.b0);
  EXPECT_EQ(limits.lowPass.a1, fresh.lowPass.a1);
}

TEST(SmoothToward, StepsByTheCoefficientAndSnapsWithinSnap) {
  const struct {
    float current, target, coeff, snap, expected;
  } cases[] = {
      {0.0f, 1.0f, 0.25f, 0.01f, 0.25f},      // a step of the coefficient
      {0.995f, 1.0f, 0.25f, 0.01f, 1.0f},     // within snap: on the target at once
      {2.0f, 1.0f, 0.5f, 0.0f, 1.5f},         // downward too
      {1.0f, 1.0f, 0.5f, 0.1f, 1.0f},         // on target stays
  };
  for (const auto& c : cases) {
    float v = c.current;
    zd::suite::smoothToward(v, c.target, c.coeff, c.snap);
    EXPECT_FLOAT_EQ(v, c.expected) << c.current << " -> " << c.target;
  }
}

}  // namespace
