/*
 * Pins the fast log2 and pow2 approximations to exact bit patterns, bounds their error against the
 * standard library, and checks how pow2 treats out-of-range arguments. A last test checks that
 * subnormal results become zero only while a guard object lives.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "dsp/DenormalGuard.hpp"
#include "dsp/FastMath.hpp"

namespace {

struct BitCase {
  float in;
  std::uint32_t bits;
};

TEST(FastMath, Log2Bits) {
  // The bits hold the approximation's own error: log2 of 1 is pinned at about -2.4e-6, not 0.
  const BitCase cases[] = {{1.0f, 0xb6200000u}, {2.0f, 0x3f7fffd8u}, {10.0f, 0x4054996eu}};
  for (const auto& c : cases) EXPECT_EQ(zd::floatBits(zd::fastLog2(c.in)), c.bits) << c.in;
}

TEST(FastMath, Pow2Bits) {
  const BitCase cases[] = {{-1.0f, 0x3f0000c0u}, {-0.5f, 0x3f350540u}, {0.0f, 0x3f800000u}, {1.0f, 0x40000000u}};
  for (const auto& c : cases) EXPECT_EQ(zd::floatBits(zd::fastPow2(c.in)), c.bits) << c.in;
}

// Error bounds against the library functions over the working ranges.
TEST(FastMath, ErrorBounds) {
  double worstLog = 0.0;
  // The geometric step gives each octave about 990 points.
  for (double x = 1e-6; x < 1e6; x *= 1.0007) {
    worstLog = std::max(worstLog, std::fabs(static_cast<double>(zd::fastLog2(static_cast<float>(x))) - std::log2(static_cast<float>(x))));
  }
  EXPECT_LT(worstLog, 1.6e-4);
  double worstPow = 0.0;
  for (double p = -60.0; p < 60.0; p += 0.0037) {
    const double exact = std::exp2(static_cast<float>(p));
    // Relative error, since the results run from 2^-60 to nearly 2^60.
    worstPow = std::max(worstPow, std::fabs(zd::fastPow2(static_cast<float>(p)) - exact) / exact);
    const double curve = zd::fastPow2CurveOrder(static_cast<float>(p));
    worstPow = std::max(worstPow, std::fabs(curve - exact) / exact);
  }
  EXPECT_LT(worstPow, 8e-5);
}

TEST(FastMath, Pow2ClipsItsArgument) {
  EXPECT_EQ(zd::fastPow2(500.0f), zd::fastPow2(126.0f));
  EXPECT_EQ(zd::fastPow2(-500.0f), zd::fastPow2(-126.0f));
  EXPECT_EQ(zd::fastPow2CurveOrder(500.0f), zd::fastPow2CurveOrder(126.0f));
}

TEST(DenormalGuard, FlushesAndRestores) {
  // Half of FLT_MIN is subnormal; volatile makes the multiplication happen at run time, under the
  // current floating-point mode.
  volatile float tiny = FLT_MIN;
  {
    zd::DenormalGuard guard;
    volatile float half = tiny * 0.5f;
    EXPECT_EQ(half, 0.0f);
  }
  volatile float half = tiny * 0.5f;
  EXPECT_GT(half, 0.0f);
}

}  // namespace
