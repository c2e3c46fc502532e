// The state-variable band-pass against the bilinear-transformed analog band-pass it is, and the
// random generator against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "dsp/filters/SvfBandPass.hpp"
#include "dsp/Xorshift.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;

// |H| at frequency f of the filter, from the DFT of its impulse response (which has died away).
double measuredMagnitude(zd::SvfBandPass svf, double f, double fs) {
  std::complex<double> sum = 0.0;
  for (int n = 0; n < 1 << 15; ++n) {
    const double y = svf.step(n == 0 ? 1.0f : 0.0f);
    sum += y * std::polar(1.0, -2.0 * kPi * f * n / fs);
  }
  return std::abs(sum);
}

// Analog band-pass k s / (s^2 + k s + 1) at the prewarped frequency ratio.
double closedFormMagnitude(double centre, double q, double f, double fs) {
  const double omega = std::tan(kPi * f / fs) / std::tan(kPi * centre / fs);
  const double k = 1.0 / q;
  return k * omega / std::sqrt((1.0 - omega * omega) * (1.0 - omega * omega) + k * k * omega * omega);
}

TEST(SvfBandPass, MatchesClosedFormAtCentreAndAnOctaveEitherSide) {
  struct Case {
    double centre, q, fs;
  } cases[] = {{1000.0, 2.0, 48000.0}, {6500.0, 1.1, 44100.0}, {150.0, 0.7, 96000.0}};
  for (const Case& c : cases) {
    zd::SvfBandPass svf;
    svf.setup(c.centre, c.q, c.fs);
    for (double f : {c.centre, c.centre * 0.5, c.centre * 2.0}) {
      SCOPED_TRACE(testing::Message() << c.centre << " Hz Q " << c.q << " at " << f);
      EXPECT_NEAR(measuredMagnitude(svf, f, c.fs), closedFormMagnitude(c.centre, c.q, f, c.fs), 2e-4);
    }
    EXPECT_NEAR(measuredMagnitude(svf, c.centre, c.fs), 1.0, 2e-4);
  }
}

TEST(Xorshift32, FollowsTheThreeShifts) {
  std::uint32_t state = 1;
  EXPECT_EQ(zd::xorshift32(state), 270369u);  // 1 ^ 1<<13 = 8193; >>17 adds nothing; ^ 8193<<5
  EXPECT_EQ(state, 270369u);
  // The sequence never reaches 0 and does not repeat early.
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t v = zd::xorshift32(state);
    ASSERT_NE(v, 0u);
    seen.push_back(v);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

}  // namespace
