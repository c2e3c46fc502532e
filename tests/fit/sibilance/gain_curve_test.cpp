// The buffer form of the reduction-to-gain conversion against the scalar fast power of two.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/FastMath.hpp"
#include "fit/sibilance/GainCurve.hpp"

namespace {

TEST(DeEsserFitGainCurve, EveryGainHasTheScalarBits) {
  // Reductions from a boost of 60 dB (pattern past 2^31: the scalar path) through the de-esser's
  // range to 800 dB (clamped at 2^-126), with an odd count for the tail.
  std::vector<float> r;
  for (float v = -60.0f; v < 800.0f; v += 0.0137f) r.push_back(v);
  r.push_back(0.0f);
  r.push_back(-0.0f);
  std::vector<float> g(r.size(), -1.0f);
  zd::fit::gainsFromReductionDb(r.data(), g.data(), r.size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    const float expected = zd::fastPow2(-zd::kDbToLog2 * r[i]);
    ASSERT_EQ(std::memcmp(&g[i], &expected, sizeof(float)), 0) << "r = " << r[i];
  }
  // In place, as the simulation calls it.
  std::vector<float> inPlace = r;
  zd::fit::gainsFromReductionDb(inPlace.data(), inPlace.data(), inPlace.size());
  EXPECT_EQ(std::memcmp(inPlace.data(), g.data(), g.size() * sizeof(float)), 0);
}

}  // namespace
