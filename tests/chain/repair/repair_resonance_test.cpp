// The resonance cut on a steady harmonic series with one partial standing out: the partial is
// pulled down where the prominence map marks it, its neighbours an octave away are not, and
// nothing is cut half an octave under the resonance range.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RepairTesting.hpp"

using namespace spectraltest;

namespace {

constexpr double kRate = 48000.0;
constexpr double kF0 = 150.0;
constexpr int kLoud = 13;  // 1950 Hz, 10 dB above its neighbours

std::vector<float> harmonicSeries(size_t frames) {
  std::vector<float> x(frames, 0.0f);
  for (int h = 1; h <= 30; ++h) {
    const double amp = 0.01 * (h == kLoud ? std::pow(10.0, 0.5) : 1.0);
    const double phase = 0.7 * h * h;  // spread phases: no peaky waveform
    for (size_t i = 0; i < frames; ++i) x[i] += static_cast<float>(amp * std::sin(2.0 * M_PI * kF0 * h * i / kRate + phase));
  }
  return x;
}

Settings resonanceBlock(float rangeLowHz) {
  Settings block;
  block[idx::kResonanceF0] = static_cast<float>(kF0);
  block[idx::kResonanceDepth] = 9.0f;
  block[idx::kResonanceMargin] = 3.0f;
  block[idx::kResonanceLow] = rangeLowHz;
  block[idx::kResonanceHigh] = 16000.0f;
  block[idx::kResonanceMapValid] = 1.0f;
  // The map marks the points around 1950 Hz (x = 6 log2(1950 / 50) = 31.7); 1050 Hz (x = 25.2)
  // and 3900 Hz (x = 37.7) lie outside it.
  for (int i = 30; i <= 33; ++i) block[idx::kResonanceMap + i] = 3.0f;
  return block;
}

// Level change in dB of partial h between input and output, measured after the cut settled.
double change(const std::vector<float>& in, const std::vector<float>& out, int h) {
  const size_t from = static_cast<size_t>(0.6 * kRate), count = 32768, n = 2048;
  return db(toneAmplitude(out, from + n, count, kF0 * h, kRate) / toneAmplitude(in, from, count, kF0 * h, kRate));
}

TEST(SpectralRepair, ResonanceCutTakesTheMarkedPartialAndSparesItsOctaveNeighbours) {
  const std::vector<float> in = harmonicSeries(static_cast<size_t>(1.5 * kRate));
  auto sp = prepared(resonanceBlock(150.0f), kRate);
  const std::vector<float> out = run(*sp, in);
  EXPECT_LT(change(in, out, kLoud), -3.0);
  EXPECT_NEAR(change(in, out, 7), 0.0, 0.5);   // 1050 Hz
  EXPECT_NEAR(change(in, out, 26), 0.0, 0.5);  // 3900 Hz
  EXPECT_GT(sp->resonanceCutMax, 3.0f);
  EXPECT_GT(sp->makeupFrames, 0);
  // The make-up accumulator holds the cut at the marked points, nothing an octave away.
  const double atLoud = sp->makeupSums[32] / static_cast<double>(sp->makeupFrames);
  const double atOctave = sp->makeupSums[26] / static_cast<double>(sp->makeupFrames);
  EXPECT_GT(atLoud, 1.0);
  EXPECT_NEAR(atOctave, 0.0, 1e-6);
}

TEST(SpectralRepair, NoCutHalfAnOctaveUnderTheResonanceRange) {
  // The range starts a little more than half an octave above the partial, so that every bin the
  // 5-tap smoothing reaches from it has weight 0.
  const std::vector<float> in = harmonicSeries(static_cast<size_t>(1.5 * kRate));
  auto sp = prepared(resonanceBlock(static_cast<float>(kF0 * kLoud * std::sqrt(2.0) * 1.1)), kRate);
  const std::vector<float> out = run(*sp, in);
  EXPECT_NEAR(change(in, out, kLoud), 0.0, 0.05);
  const size_t bin = static_cast<size_t>(std::lround(kF0 * kLoud / sp->binHz()));
  for (size_t k = bin - 6; k <= bin + 6; ++k) EXPECT_EQ(sp->smoothedCut()[k], 0.0f) << k;
}

}  // namespace
