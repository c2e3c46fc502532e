// Cleanup expander: the look-ahead delay and ring size, the range and ratio limits, full
// reduction on silence, and the open, hold and close sequence after an onset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FrontStagesTesting.hpp"
#include "chain/front/Cleanup.hpp"
#include "dsp/DenormalGuard.hpp"

namespace {

using namespace fronttest;
using zd::chain::Cleanup;

Cleanup prepared(float threshold, float ratio, float range, double rate = 48000.0) {
  Cleanup c;
  c.prepare(2, rate, 1.5f);
  c.set(threshold, ratio, range);
  return c;
}

TEST(Cleanup, LookaheadAndRingsFollowTheRate) {
  const struct {
    double rate;
    int32_t lookahead;
    std::size_t ring;
    int32_t hold;
  } rows[] = {{48000.0, 72, 128, 480}, {44100.0, 66, 128, 441}, {96000.0, 144, 256, 960}, {8000.0, 12, 32, 80}};
  for (const auto& row : rows) {
    Cleanup c = prepared(-40.0f, 2.0f, 12.0f, row.rate);
    EXPECT_EQ(c.lookahead, row.lookahead) << row.rate;
    EXPECT_EQ(c.rings[0].size(), row.ring) << row.rate;
    EXPECT_EQ(c.rings[1].size(), row.ring) << row.rate;
    EXPECT_EQ(c.hold, row.hold) << row.rate;
  }
}

TEST(Cleanup, RangeZeroIsAPureDelay) {
  Cleanup c = prepared(0.0f, 4.0f, 0.0f);
  const std::vector<float> inL = noise(4000, 0.05f, 1), inR = noise(4000, 0.05f, 2);
  std::vector<float> l = inL, r = inR;
  for (int s = 0; s < 4000; s += 250) c.process(block(l.data() + s, r.data() + s), 250);
  for (int i = 0; i < 4000; ++i) {
    ASSERT_EQ(l[i], i < 72 ? 0.0f : inL[i - 72]) << i;
    ASSERT_EQ(r[i], i < 72 ? 0.0f : inR[i - 72]) << i;
  }
  EXPECT_EQ(c.meter, 0.0f);
}

TEST(Cleanup, RatioOneNeverReduces) {
  Cleanup c = prepared(0.0f, 1.0f, 24.0f);
  std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
  const std::vector<float> quiet = noise(24000, 0.001f, 3);
  std::copy(quiet.begin(), quiet.end(), l.begin());
  for (int s = 0; s < 48000; s += 256) c.process(block(l.data() + s, r.data() + s), std::min(256, 48000 - s));
  EXPECT_EQ(c.meter, 0.0f);
  EXPECT_EQ(c.reduction, 0.0f);
}

TEST(Cleanup, SilenceIsReducedByTheFullRange) {
  Cleanup c = prepared(-50.0f, 2.0f, 12.0f);
  std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
  for (int s = 0; s < 48000; s += 256) c.process(block(l.data() + s, r.data() + s), std::min(256, 48000 - s));
  // 1 s is 22 closing time constants; the float glide stops where its step drops under half
  // an ulp of 12, about 0.001 dB short.
  EXPECT_NEAR(c.reduction, 12.0f, 2e-3f);
  EXPECT_NEAR(c.meter, 12.0f, 2e-3f);
  // A quiet tone 10 dB under the threshold at ratio 2 settles 10 dB down (the fast log's
  // error is under 0.001 dB).
  Cleanup t = prepared(-20.0f, 2.0f, 24.0f);
  std::vector<float> tone = sine(48000, 1000.0, 48000.0, static_cast<float>(std::sqrt(2.0) * std::pow(10.0, -1.5)));
  std::vector<float> right(48000, 0.0f);
  for (int s = 0; s < 48000; s += 256) t.process(block(tone.data() + s, right.data() + s), std::min(256, 48000 - s));
  // The 3 ms detector ripples on a 1 kHz tone by a fraction of a dB.
  EXPECT_NEAR(t.reduction, 10.0f, 0.3f);
}

TEST(Cleanup, AfterAnOnsetTheReductionOpensFastHoldsTenMillisecondsThenCloses) {
  zd::DenormalGuard guard;
  Cleanup c = prepared(-40.0f, 2.0f, 12.0f);
  // Settle on silence, then a 2 ms burst well above the threshold, then silence again.
  std::vector<float> x(48000, 0.0f), r(48000, 0.0f);
  const std::vector<float> burst = noise(96, 0.5f, 4);
  std::copy(burst.begin(), burst.end(), x.begin() + 24000);
  std::vector<float> reduction(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    c.process(block(x.data() + i, r.data() + i), 1);
    reduction[i] = c.reduction;
  }
  ASSERT_NEAR(reduction[23999], 12.0f, 2e-3f);
  // Opening: from the burst's second sample the detector is far above the threshold, so
  // each step keeps 1 - (1 - exp(-2500 / fs)) of the reduction.
  const double keep = std::exp(-2500.0 / 48000.0);
  for (int i = 24001; i < 24096; ++i) ASSERT_NEAR(reduction[i] / reduction[i - 1], keep, 1e-5) << i;
  // The last step down is followed by exactly 480 samples at the same value, then growth.
  std::size_t last = 24000;
  while (reduction[last + 1] < reduction[last]) ++last;
  std::size_t held = 0;
  while (reduction[last + 1 + held] == reduction[last]) ++held;
  EXPECT_EQ(held, 480u);
  EXPECT_GT(reduction[last + 1 + held], reduction[last]);
  EXPECT_NEAR(reduction.back(), 12.0f, 2e-3f);
}

TEST(Cleanup, ClearZeroesRingsAndDetectorAndKeepsTheSettings) {
  Cleanup c = prepared(-30.0f, 3.0f, 10.0f);
  std::vector<float> l = noise(1000, 0.01f, 5), r = l;
  c.process(block(l.data(), r.data()), 1000);
  ASSERT_GT(c.meter, 0.0f);
  c.clear();
  Cleanup fresh = prepared(-30.0f, 3.0f, 10.0f);
  EXPECT_EQ(c.threshold, -30.0f);
  EXPECT_EQ(c.ratio, 3.0f);
  EXPECT_EQ(c.range, 10.0f);
  EXPECT_EQ(c.meter, 0.0f);
  std::vector<float> a = noise(1000, 0.01f, 6), b = a, a2 = a, b2 = a;
  c.process(block(a.data(), a2.data()), 1000);
  fresh.process(block(b.data(), b2.data()), 1000);
  EXPECT_EQ(a, b);
  // The settings clamp: a ratio under 1 and a negative range.
  c.set(-30.0f, 0.5f, -3.0f);
  EXPECT_EQ(c.ratio, 1.0f);
  EXPECT_EQ(c.range, 0.0f);
}

}  // namespace
