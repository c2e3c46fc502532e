/*
 * Checks the 24 normalised Gaussian weights against the formula worked out in double, where bin k
 * lies at k - 11.5 - shift, so a shift counts in bins.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fit/measure/Predictions.hpp"

// The bell against its closed form, for a few shifts and widths.
TEST(GaussianKernel24, NormalisedBellCentredBetweenTheMiddleBins) {
  struct Case {
    float shift, width;
  };
  // With shift 5 and width 0.5 the centre is 16.5, so bins 16 and 17 share nearly all the weight.
  for (const Case c : {Case{0.0f, 4.0f}, Case{-0.9f, 3.5f}, Case{-2.9f, 3.5f}, Case{5.0f, 0.5f}}) {
    float out[24];
    zd::fit::gaussianKernel24(out, c.shift, c.width);
    double sum = 0.0, norm = 0.0;
    for (int k = 0; k < 24; ++k) {
      sum += out[k];
      norm += std::exp(-0.5 * std::pow((k - 11.5 - c.shift) / c.width, 2.0));
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (int k = 0; k < 24; ++k) {
      const double want = std::exp(-0.5 * std::pow((k - 11.5 - c.shift) / c.width, 2.0)) / norm;
      EXPECT_NEAR(out[k], want, 1e-6 * want + 1e-9) << k;
    }
  }
  float centred[24];
  zd::fit::gaussianKernel24(centred, 0.0f, 4.0f);
  EXPECT_EQ(centred[11], centred[12]);
  for (int k = 0; k < 24; ++k) EXPECT_LE(centred[k], centred[11]);
}
