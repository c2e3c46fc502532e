// The DC removal before the chain: a constant offset goes without a step at the start, and
// the lowest bass passes as it was (closed form of a 5 Hz second-order Butterworth: 0.01 dB
// down at 30 Hz, 28 dB down at 1 Hz).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "master/engine/SubsonicFilter.hpp"

namespace {

constexpr double kRate = 44100.0;

std::vector<float> sine(double hz, double amplitude, double offset, double seconds) {
  std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(offset + amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  return x;
}

// RMS in dB over the last `seconds` (past the filter's settling).
double tailRmsDb(const std::vector<float>& x, double seconds) {
  const auto n = static_cast<std::size_t>(seconds * kRate);
  double sum = 0.0;
  for (std::size_t i = x.size() - n; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(sum / static_cast<double>(n));
}

TEST(MasterSubsonicFilter, TakesTheOffsetAndTheRumbleAndLeavesTheBass) {
  std::vector<float> dc(static_cast<std::size_t>(2.0 * kRate), 0.5f);
  EXPECT_NEAR(zd::master::removeDc(dc, kRate), 0.5, 1e-9);
  float largest = 0.0f;
  for (const float v : dc) largest = std::max(largest, std::abs(v));
  EXPECT_LT(largest, 1e-6f) << "no step at the start";

  struct Row {
    double hz;
    double lossDb;  // |H| of the 5 Hz Butterworth high-pass, in dB down
  };
  for (const Row r : {Row{30.0, 0.0033}, Row{40.0, 0.0011}, Row{1.0, 27.96}}) {
    SCOPED_TRACE(r.hz);
    std::vector<float> x = sine(r.hz, 0.5, 0.1, 8.0);
    const std::vector<float> clean = sine(r.hz, 0.5, 0.0, 8.0);
    zd::master::removeDc(x, kRate);
    EXPECT_NEAR(tailRmsDb(clean, 4.0) - tailRmsDb(x, 4.0), r.lossDb, r.hz < 2.0 ? 0.5 : 0.01);
  }
}

}  // namespace
