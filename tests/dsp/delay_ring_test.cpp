// The delay ring every engine's delays run on: its size rule, whole-sample reads against a
// plain queue of the samples written, and the fractional reads against the interpolation
// they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <type_traits>

#include "dsp/DelayRing.hpp"

namespace {

static_assert(!std::is_copy_constructible_v<zd::DelayRing> && std::is_nothrow_move_constructible_v<zd::DelayRing>,
              "a ring owns its buffer: moved, never copied");

TEST(DelayRing, SizeIsTheSmallestPowerOfTwoThatHoldsTheLength) {
  const struct {
    long long length;
    unsigned slots;
  } cases[] = {{-4, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {16, 16}, {17, 32}, {1000, 1024}, {1 << 20, 1u << 20}};
  for (const auto& c : cases) {
    zd::DelayRing ring;
    ring.prepare(c.length);
    EXPECT_EQ(ring.size(), c.slots) << c.length;
    EXPECT_EQ(ring.position(), 0u) << c.length;
    for (int d = 0; d < static_cast<int>(c.slots); ++d) EXPECT_EQ(ring.read(d), 0.0f) << c.length << " " << d;
  }
  zd::DelayRing ring;
  ring.prepare(100);
  ring.release();
  EXPECT_EQ(ring.size(), 0u);
}

// Random pushes, writes and reads at random delays below the size, each checked against a
// queue that holds every sample written, newest first.
TEST(DelayRing, WholeDelaysReadBackWhatAQueueOfTheWrittenSamplesHolds) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    zd::DelayRing ring;
    const int length = std::uniform_int_distribution<int>(1, 300)(gen);
    ring.prepare(length);
    const int slots = static_cast<int>(ring.size());
    std::uniform_int_distribution<int> delay(0, slots - 1);
    std::deque<float> written(static_cast<std::size_t>(slots), 0.0f);  // a fresh ring reads zeros
    for (int step = 0; step < 5000; ++step) {
      const float x = sample(gen);
      written.push_front(x);
      written.pop_back();
      const int d = delay(gen);
      if (step % 3 == 0) {
        ring.write(x);
      } else {
        ASSERT_EQ(ring.push(x, d), written[static_cast<std::size_t>(d)]) << "seed " << seed << " step " << step;
      }
      ASSERT_EQ(ring.read(d), written[static_cast<std::size_t>(d)]) << "seed " << seed << " step " << step;
      ASSERT_EQ(ring.position(), static_cast<unsigned>((step + 1) % slots)) << "seed " << seed;
    }
    ring.clear();
    EXPECT_EQ(ring.size(), static_cast<unsigned>(slots));
    EXPECT_EQ(ring.position(), 0u);
    for (int d = 0; d < slots; ++d) EXPECT_EQ(ring.read(d), 0.0f) << "seed " << seed << " " << d;
  }
}

// The Catmull-Rom spline through four neighbours, worked in double: the reference for both
// summation orders.
double catmullRom(double before, double at, double after, double beyond, double f) {
  const double a = -0.5 * before + 1.5 * at - 1.5 * after + 0.5 * beyond;
  const double b = before - 2.5 * at + 2.0 * after - 0.5 * beyond;
  const double c = -0.5 * before + 0.5 * after;
  return ((a * f + b) * f + c) * f + at;
}

TEST(DelayRing, FractionalReadsMeetTheSamplesAndFollowTheirInterpolation) {
  zd::DelayRing ring;
  ring.prepare(64);
  const auto value = [](int n) { return static_cast<float>(std::sin(0.37 * n) + 0.01 * n); };
  for (int n = 0; n < 100; ++n) ring.write(value(n));
  for (int d = 0; d < 40; ++d) {
    const float expected = value(99 - d);  // the newest sample has delay 0
    ASSERT_EQ(ring.read(d), expected) << d;
    EXPECT_EQ(ring.linear(static_cast<float>(d)), expected) << d;
    if (d >= 1) {
      EXPECT_EQ(ring.cubic(static_cast<float>(d)), expected) << d;
      EXPECT_EQ(ring.cubicHalfOut(static_cast<float>(d)), expected) << d;
    }
  }
  for (const float delay : {1.25f, 2.5f, 7.75f, 13.125f, 30.9f}) {
    const int whole = static_cast<int>(delay);
    const double f = delay - whole;
    const double at = ring.read(whole), after = ring.read(whole + 1);
    const double cubic = catmullRom(ring.read(whole - 1), at, after, ring.read(whole + 2), f);
    // Samples below 1.4 and float sums of a handful of terms: a few ulps of 1.
    EXPECT_NEAR(ring.cubic(delay), cubic, 1e-6) << delay;
    EXPECT_NEAR(ring.cubicHalfOut(delay), cubic, 1e-6) << delay;
    EXPECT_NEAR(ring.linear(delay), at + (after - at) * f, 1e-6) << delay;
  }
}

TEST(DelayRing, CubicReadsFollowARampExactly) {
  // Catmull-Rom reproduces a straight line exactly between the samples.
  zd::DelayRing ring;
  ring.prepare(32);
  for (int n = 0; n < 32; ++n) ring.write(static_cast<float>(n));
  for (const float delay : {3.25f, 10.5f}) {
    EXPECT_FLOAT_EQ(ring.cubic(delay), 31.0f - delay);
    EXPECT_FLOAT_EQ(ring.cubicHalfOut(delay), 31.0f - delay);
  }
}

}  // namespace
