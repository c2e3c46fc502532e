// The fit's input trim: the chain's 32-sample gain glide applied to the working take.
#include <gtest/gtest.h>

#include <vector>

#include "fit/dynamics/GainRamp.hpp"

namespace {

using zd::fit::applyGainRamp;
using zd::fit::GainRamp;

TEST(GainRamp, SteadyGainMultipliesEverySample) {
  std::vector<float> take(150, 2.0f);
  GainRamp ramp{1, 0.3f, 0.5f, 0.5f};
  applyGainRamp(take, 64, ramp);
  for (float v : take) EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(ramp.current, 0.5f);
}

TEST(GainRamp, GlidesOneStepPerSliceAndRampsLinearlyInside) {
  std::vector<float> take(100, 1.0f);
  GainRamp ramp{1, 0.5f, 1.0f, 2.0f};
  applyGainRamp(take, 64, ramp);
  // Slices of 32, 32 | 32, 4 samples: the gain moves 1 -> 1.5 -> 1.75 -> 1.875 -> 1.9375.
  EXPECT_FLOAT_EQ(take[0], 1.015625f);
  EXPECT_FLOAT_EQ(take[31], 1.5f);
  EXPECT_FLOAT_EQ(take[32], 1.5f + 0.25f / 32.0f);
  EXPECT_FLOAT_EQ(take[63], 1.75f);
  EXPECT_FLOAT_EQ(take[95], 1.875f);
  // The short slice at the end of the second block ramps over its own 4 samples.
  EXPECT_FLOAT_EQ(take[96], 1.875f + 0.0625f / 4.0f);
  EXPECT_FLOAT_EQ(take[99], 1.9375f);
  EXPECT_FLOAT_EQ(ramp.current, 1.9375f);
}

TEST(GainRamp, WithoutChannelsTheStateStillAdvances) {
  std::vector<float> take(100, 0.25f);
  GainRamp ramp{0, 0.5f, 1.0f, 2.0f};
  applyGainRamp(take, 64, ramp);
  for (float v : take) EXPECT_EQ(v, 0.25f);
  EXPECT_FLOAT_EQ(ramp.current, 1.9375f);
}

TEST(GainRamp, SnapsToATargetWithinOneMillionth) {
  std::vector<float> take(32, 1.0f);
  GainRamp ramp{1, 0.01f, 1.0f, 1.0000005f};
  applyGainRamp(take, 64, ramp);
  EXPECT_EQ(ramp.current, ramp.target);
  EXPECT_EQ(take[31], ramp.target);
}

TEST(GainRamp, EmptyTakeLeavesTheState) {
  std::vector<float> take;
  GainRamp ramp{1, 0.5f, 1.0f, 2.0f};
  applyGainRamp(take, 64, ramp);
  EXPECT_EQ(ramp.current, 1.0f);
}

}  // namespace
