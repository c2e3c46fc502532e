// The tone hold's fit: the body against mids windows, the reach rule and its override.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "chain/Settings.hpp"
#include "fit/tone/ToneHoldFit.hpp"
#include "tests/fit/FitMeasureTakes.hpp"
#include "tests/support/EnvironmentScope.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::analysis::FrameClass;
using zd::chain::Settings;

constexpr double kRate = 48000.0;
// At 48 kHz a chunk lasts about 42.7 ms, so 2.5 s is 58.6 chunks and 1.25 s is 29.3. Both round
// down, to the 58 and 29 the cases below rely on; a new rate or hop shifts every count in these
// tests.
constexpr std::size_t kHop = 2048;

// The context holds pointers into this object, so a Chunks must outlive each context taken from
// it.
struct Chunks {
  zd::analysis::TakeAnalysis take;
  std::vector<double> body;
  std::vector<double> mids;
  zd::fit::BandRatioContext context() const { return {kRate, static_cast<int>(kHop), body.size(), &take, &body, &mids}; }
};

// With mids fixed at 1.0, a window's ratio in dB is just 10 log10 of its mean body energy, and the
// default body gives 0 dB.
Chunks chunks(std::size_t count, double bodyEnergy = 1.0) {
  Chunks c;
  c.take = zd::test::classedTake(count, FrameClass::Voiced);
  c.body.assign(count, bodyEnergy);
  c.mids.assign(count, 1.0);
  return c;
}

TEST(ToneHoldFit, WindowGeometryAtFortyEightKilohertz) {
  // 2.5 s: 58 chunks stepped by 29; 1.25 s: 29 chunks stepped by 14.
  struct Case {
    std::size_t chunks;
    double seconds;
    std::size_t windows;
  } cases[] = {{57, 2.5, 0}, {58, 2.5, 1}, {86, 2.5, 1}, {87, 2.5, 2}, {145, 2.5, 4},
               {29, 1.25, 1}, {42, 1.25, 1}, {43, 1.25, 2}, {155, 1.25, 10}};
  // A window counts only when it fits whole: 1 + (chunks - length) / step, rounded down. 86 chunks
  // give 1 + 28 / 29 = 1, 87 give 2, and 155 at 1.25 s give 1 + 126 / 14 = 10.
  for (const Case& c : cases) {
    const Chunks k = chunks(c.chunks);
    EXPECT_EQ(zd::fit::bandRatioWindows(k.context(), c.seconds).windows, c.windows) << c.chunks << " " << c.seconds;
  }
}

TEST(ToneHoldFit, AWindowNeedsNineVoicedChunks) {
  for (std::size_t voiced : {8u, 9u}) {
    Chunks k = chunks(29 * 4);
    for (auto& c : k.take.frameClasses) c = zd::analysis::classByte(FrameClass::Unvoiced);
    // The second window starts at chunk 14, past the last voiced index of 8, so overlap cannot
    // lend it any voiced chunks.
    for (std::size_t i = 0; i < voiced; ++i) k.take.frameClasses[i] = zd::analysis::classByte(FrameClass::Voiced);
    // Only the first window [0, 29) holds the voiced chunks.
    const std::size_t counted = zd::fit::bandRatioWindows(k.context(), 1.25).windows;
    EXPECT_EQ(counted, voiced == 9 ? 1u : 0u);
  }
}

TEST(ToneHoldFit, MedianAndSampleDeviationOfTheWindows) {
  // Halves of 29 chunks with body energies b_h: the 2.5 s window h is the power mean of halves h, h + 1.
  const std::vector<double> halves = {1.0, 2.0, 4.0, 1.0, 8.0, 2.0};
  Chunks k = chunks(29 * halves.size());
  for (std::size_t c = 0; c < k.body.size(); ++c) k.body[c] = halves[c / 29];
  std::vector<double> values;
  // Energies are averaged before the logarithm. The five windows come to 1.76, 4.77, 3.98, 6.53
  // and 6.99 dB, so the median is 4.77; averaging the halves' dB values would give other numbers.
  for (std::size_t h = 0; h + 1 < halves.size(); ++h) values.push_back(10.0 * std::log10((halves[h] + halves[h + 1]) / 2.0));
  double mean = 0.0;
  for (double v : values) mean += v / values.size();
  double sum = 0.0;
  for (double v : values) sum += (v - mean) * (v - mean);
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());

  const zd::fit::BandRatioSpread got = zd::fit::bandRatioWindows(k.context(), 2.5);
  ASSERT_EQ(got.windows, 5u);
  EXPECT_NEAR(got.median, sorted[2], 1e-5);
  // Five windows divide by 4, the sample deviation, not by 5.
  EXPECT_NEAR(got.deviation, std::sqrt(sum / 4.0), 1e-5);
}

TEST(ToneHoldFit, FewerThanFourWindowsGiveNoSpread) {
  // A body of 10 would measure as 10 dB, so the zero median below can only be the unmeasured
  // result.
  const Chunks k = chunks(58 + 29 * 2, 10.0);  // three 2.5 s windows
  const zd::fit::BandRatioSpread got = zd::fit::bandRatioWindows(k.context(), 2.5);
  EXPECT_EQ(got.windows, 3u);
  EXPECT_EQ(got.median, 0.0f);
  // A real deviation is never negative, so -99 cannot be mistaken for a very even take.
  EXPECT_EQ(got.deviation, -99.0f);
}

TEST(ToneHoldFit, UpperMedianOfAnEvenCount) {
  // Sorted, this is 1, 2, 3, 4: the upper of the two middle values is taken, not their mean of
  // 2.5.
  std::vector<float> v = {4.0f, 1.0f, 3.0f, 2.0f};
  EXPECT_EQ(zd::fit::upperMedian(v), 3.0f);
  std::vector<float> odd = {5.0f, 1.0f, 3.0f};
  EXPECT_EQ(zd::fit::upperMedian(odd), 3.0f);
}

TEST(ToneHoldFit, ReachFromTheShortWindowDeviation) {
  // The reach is still zero at 2.2. A straight line from there through 1.2 at 3 would give 5.7 at
  // 6, so the expected 4 pins that large deviations are held back.
  struct Case {
    float deviation, reach;
  } cases[] = {{2.0f, 0.0f}, {3.0f, 1.2f}, {6.0f, 4.0f}, {2.2f, 0.0f}, {0.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(zd::fit::holdReach(c.deviation), c.reach, 1e-5f) << c.deviation;
}

// The analog-prototype bilinear responses of the two band filters over white noise.
double noiseBandEnergy(double low, double high) {
  // Band edges are prewarped to the tan(w / 2) scale that the sum below runs on.
  const double t1 = std::tan(std::numbers::pi * low / kRate);
  const double t2 = std::tan(std::numbers::pi * high / kRate);
  double sum = 0.0;
  const int steps = 200000;
  // Equal frequency steps weigh white noise evenly. Leaving out both ends avoids dividing by zero
  // at i = 0 and the tangent's pole at i = steps.
  for (int i = 1; i < steps; ++i) {
    const double t = std::tan(0.5 * std::numbers::pi * i / steps);
    sum += 1.0 / (1.0 + std::pow(t1 / t, 4.0)) / (1.0 + std::pow(t / t2, 4.0));
  }
  // The sum is not normalised; only the ratio of two calls has a meaning.
  return sum;
}

TEST(ToneHoldFit, WhiteNoiseBalanceAndShortTakes) {
  const double seconds = 8.0;
  const std::vector<float> noise = zd::test::whiteNoise(static_cast<std::size_t>(seconds * kRate), 0.5);
  // 187.5 chunks round down to 187, enough for five 2.5 s windows and twelve of 1.25 s.
  const zd::analysis::TakeAnalysis take = zd::test::classedTake(static_cast<std::size_t>(seconds * kRate / kHop), FrameClass::Voiced);
  zd::test::EnvironmentScope env;
  // A value inherited from the shell would override the measured reach and break the zero range
  // expected below.
  env.unset("ZD_HOLD_REACH");
  Settings s;
  s[idx::kRiderGate] = -41.0f;
  zd::fit::fitToneHold(take, noise, s, kRate);
  // The mids band is five times as wide as the body band, so the balance lies near 10 log10(1 / 5)
  // = -7 dB.
  const double expected = 10.0 * std::log10(noiseBandEnergy(100.0, 400.0) / noiseBandEnergy(500.0, 2000.0));
  EXPECT_NEAR(s[idx::kToneHoldTarget], expected, 0.3);
  EXPECT_GE(s[idx::kToneHoldUnevenness], 0.0f);
  EXPECT_LT(s[idx::kToneHoldUnevenness], 0.5f);
  EXPECT_EQ(s[idx::kToneHoldRange], 0.0f);  // steady noise: nothing to follow
  EXPECT_EQ(s[idx::kToneHoldGate], -41.0f);

  // 2.9 s: under three seconds nothing is measured.
  const std::vector<float> shortTake(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(2.9 * kRate));
  Settings t;
  // Stale values go in first, to show that a short take clears them rather than leaving them; the
  // gate is still copied from the rider.
  t[idx::kToneHoldTarget] = 5.0f;
  t[idx::kToneHoldRange] = 5.0f;
  t[idx::kRiderGate] = -37.0f;
  zd::fit::fitToneHold(take, shortTake, t, kRate);
  EXPECT_EQ(t[idx::kToneHoldTarget], 0.0f);
  EXPECT_EQ(t[idx::kToneHoldRange], 0.0f);
  EXPECT_EQ(t[idx::kToneHoldUnevenness], -99.0f);
  EXPECT_EQ(t[idx::kToneHoldGate], -37.0f);
}

TEST(ToneHoldFit, ReachOverrideFromTheEnvironment) {
  const std::vector<float> noise = zd::test::whiteNoise(static_cast<std::size_t>(8.0 * kRate), 0.5);
  const zd::analysis::TakeAnalysis take = zd::test::classedTake(187, FrameClass::Voiced);
  struct Case {
    const char* text;
    float reach;
  } cases[] = {{"9", 6.0f}, {"-1", 0.0f}, {"", 0.0f}, {"loud", 0.0f}, {"2.5", 2.5f}};
  // Steady noise measures a reach of zero, so a nonzero range here can only come from the text.
  // Numbers are clamped to 0..6.
  for (const Case& c : cases) {
    zd::test::EnvironmentScope env("ZD_HOLD_REACH", c.text);
    Settings s;
    zd::fit::fitToneHold(take, noise, s, kRate);
    EXPECT_EQ(s[idx::kToneHoldRange], c.reach) << '"' << c.text << '"';
  }
}

TEST(ToneHoldFit, NothingBeyondTheResetWithThreeLongWindows) {
  // 144 frames: nine 1.25 s windows but three 2.5 s ones; the override waits for both too.
  const std::vector<float> noise = zd::test::whiteNoise(static_cast<std::size_t>(8.0 * kRate), 0.5);
  // 1 + 86 / 29 rounds down to 3, and one more frame would make the fourth window. The audio keeps
  // its full 8 s, so the three-second limit plays no part.
  const zd::analysis::TakeAnalysis take = zd::test::classedTake(144, FrameClass::Voiced);
  // 5 lies inside the accepted range, so a zero range below means the override was not applied,
  // not that it was clamped.
  zd::test::EnvironmentScope env("ZD_HOLD_REACH", "5");
  Settings s;
  zd::fit::fitToneHold(take, noise, s, kRate);
  EXPECT_EQ(s[idx::kToneHoldTarget], 0.0f);
  EXPECT_EQ(s[idx::kToneHoldRange], 0.0f);
  EXPECT_EQ(s[idx::kToneHoldUnevenness], -99.0f);
}

}  // namespace
