// The threshold a band or de-esser needs for a wanted mean reduction over its level histogram,
// against a plain scan of thresholds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fit/presets/ThresholdForReduction.hpp"

namespace {

double kneeCut(int mode, double x) {
  const double w = mode == 0 ? 3.0 : 2.0, c = mode == 0 ? 0.0625 : 0.1, s = mode == 0 ? 0.75 : 0.8;
  if (x <= -w) return 0.0;
  if (x < w) return (x + w) * (x + w) * c;
  return s * x;
}

// Bin j stands for the level reference - 11.5 + j, so the 24 bins lie 1 dB apart around the
// reference. The sum is a mean only when the weights in h add up to 1.
double meanReduction(const std::vector<float>& h, int mode, double reference, double range, double t) {
  double sum = 0.0;
  for (int j = 0; j < 24; ++j)
    if (h[j] > 0.0f) sum += h[j] * std::min(range, kneeCut(mode, reference - 11.5 + j - t));
  return sum;
}

TEST(PresetRecipesThreshold, TheSolvedThresholdMatchesAFineScanInBothKneeModes) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  struct Case {
    int mode;
    float reference, range, targetShare;
  };
  const Case cases[] = {{0, -30.0f, 6.0f, 0.55f}, {0, -20.0f, 10.0f, 0.3f}, {1, -25.0f, 8.0f, 0.5f},
                        {1, -40.0f, 2.0f, 0.2f},  {0, -10.0f, 0.5f, 0.55f}, {1, -18.0f, 14.0f, 0.5f}};
  for (const Case& c : cases) {
    std::vector<float> h(24);
    double sum = 0.0;
    for (float& v : h) sum += (v = u(rng) < 0.3f ? 0.0f : u(rng));
    for (float& v : h) v = static_cast<float>(v / sum);
    const float target = c.targetShare * c.range;
    const float solved = zd::fit::solveThresholdForReduction(h.data(), c.mode, c.reference, c.range, target);
    // The reduction falls as the threshold rises: the crossing is the first threshold at which
    // it no longer exceeds the target.
    double crossing = std::nan("");
    for (long i = 0; i <= 60000; ++i) {
      // At reference - 30 even the lowest bin is 18.5 dB over the threshold and cut by its full
      // range in these cases; at reference + 30 nothing is cut. The crossing must lie between.
      const double t = c.reference - 30.0 + 0.001 * static_cast<double>(i);
      if (meanReduction(h, c.mode, c.reference, c.range, t) <= target) {
        crossing = t;
        break;
      }
    }
    ASSERT_TRUE(std::isfinite(crossing)) << c.reference;
    // The scan can land up to one 0.001 step past the true crossing; the rest of the tolerance is
    // for float rounding.
    EXPECT_NEAR(solved, crossing, 0.002) << "mode " << c.mode << " reference " << c.reference;
  }
}

TEST(PresetRecipesThreshold, ATinyRangeOrAThinHistogramKeepsTheReference) {
  std::vector<float> full(24, 1.0f / 24.0f), thin(24, 0.49f / 24.0f);
  EXPECT_EQ(zd::fit::solveThresholdForReduction(full.data(), 0, -22.5f, 0.01f, 0.005f), -22.5f);
  EXPECT_EQ(zd::fit::solveThresholdForReduction(thin.data(), 1, -22.5f, 6.0f, 3.0f), -22.5f);
  // The control: at the reference itself these weights give a mean of about 2.05 dB, short of 3,
  // so the threshold has to move down.
  EXPECT_NE(zd::fit::solveThresholdForReduction(full.data(), 0, -22.5f, 6.0f, 3.0f), -22.5f);
}

}  // namespace
