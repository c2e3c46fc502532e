// Hum notches: the list limit, the no-op cases, the amount's glide and the depth and width
// of a designed notch against the analog peaking prototype.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "FrontStagesTesting.hpp"
#include "chain/front/HumNotches.hpp"

namespace {

using namespace fronttest;
using zd::chain::HumNotch;
using zd::chain::HumNotches;

const HumNotch kNine[9] = {{50, 20, 8},  {100, 15, 8}, {150, 12, 8}, {200, 10, 8}, {250, 9, 8},
                           {300, 8, 8},  {350, 6, 8},  {400, 6, 8},  {450, 30, 8}};

HumNotches prepared() {
  HumNotches h;
  h.prepare(2, 48000.0);
  return h;
}

// Runs stereo noise through the record in 256-frame blocks and returns the left output.
std::vector<float> run(HumNotches& h, std::size_t n, uint32_t seed) {
  std::vector<float> left = noise(n, 0.5f, seed), right = left;
  for (std::size_t s = 0; s < n; s += 256)
    h.process(block(left.data() + s, right.data() + s), static_cast<int>(std::min<std::size_t>(256, n - s)));
  EXPECT_EQ(left, right);
  return left;
}

// The analog peaking prototype read through the bilinear map (matched at the notch):
// H(s) = (s^2 + s A / Q + 1) / (s^2 + s / (A Q) + 1), A = 10^(gain / 40).
double analogBellDb(double f0, double q, double gainDb, double hz, double rate) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const std::complex<double> s(0.0, std::tan(kPi * hz / rate) / std::tan(kPi * f0 / rate));
  return 20.0 * std::log10(std::abs((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)));
}

TEST(HumNotches, NineEntriesUseTheFirstEight) {
  HumNotches nine = prepared(), eight = prepared();
  nine.set(kNine, 9, true, 1.0f);
  eight.set(kNine, 8, true, 1.0f);
  EXPECT_EQ(nine.count, 8);
  EXPECT_EQ(run(nine, 4096, 1), run(eight, 4096, 1));
}

TEST(HumNotches, NoNotchesOrNoAmountLeaveTheBlockAlone) {
  HumNotches none = prepared();
  none.set(kNine, 0, true, 1.0f);
  HumNotches silent = prepared();
  silent.set(kNine, 8, true, 0.0f);
  HumNotches negative = prepared();
  negative.set(kNine, -3, true, 1.0f);
  for (HumNotches* h : {&none, &silent, &negative}) {
    const HumNotches before = *h;
    EXPECT_EQ(run(*h, 1000, 2), noise(1000, 0.5f, 2));
    EXPECT_EQ(std::memcmp(h->sections, before.sections, sizeof h->sections), 0);
  }
  EXPECT_EQ(negative.count, 0);
}

TEST(HumNotches, ANotchCutsItsDepthAtItsFrequencyAndNarrowsWithTheAmount) {
  const HumNotch notch{50.0f, 20.0f, 4.0f};
  for (float amount : {1.0f, 0.5f}) {
    HumNotches h = prepared();
    h.set(&notch, 1, true, amount);
    const double gain = -20.0 * amount;
    // The width rule: Q' = Q 10^(-depth / 40) / 10^(gain / 40).
    const double q = 4.0 * std::pow(10.0, -20.0 / 40.0) / std::pow(10.0, gain / 40.0);
    EXPECT_NEAR(sectionDb(h.sections[0].coeffs, 50.0, 48000.0), gain, 0.1) << amount;
    for (double hz : {30.0, 40.0, 45.0, 48.0, 52.0, 56.0, 63.0, 80.0})
      EXPECT_NEAR(sectionDb(h.sections[0].coeffs, hz, 48000.0), analogBellDb(50.0, q, gain, hz, 48000.0), 0.01)
          << amount << " at " << hz;
  }
  // The rule holds Q' times 10^(gain / 40) fixed, so the poles stay where they are and only
  // the zeros move with the amount.
  HumNotches full = prepared(), half = prepared();
  full.set(&notch, 1, true, 1.0f);
  half.set(&notch, 1, true, 0.5f);
  EXPECT_NEAR(half.sections[0].coeffs.a1, full.sections[0].coeffs.a1, 1e-12);
  EXPECT_NEAR(half.sections[0].coeffs.a2, full.sections[0].coeffs.a2, 1e-12);
}

TEST(HumNotches, ProcessingAHumToneCutsItByTheDepth) {
  const HumNotch notch{60.0f, 18.0f, 6.0f};
  HumNotches h = prepared();
  h.set(&notch, 1, true, 1.0f);
  const std::vector<float> in = sine(96000, 60.0, 48000.0, 0.5f);
  std::vector<float> left = in, right = in;
  for (std::size_t s = 0; s < in.size(); s += 256) h.process(block(left.data() + s, right.data() + s), 256);
  EXPECT_NEAR(toneGainDb(in, left, 60.0, 48000.0, 48000, 96000), -18.0, 0.05);
}

TEST(HumNotches, ANewAmountForTheSameListGlidesFromTheNextChunk) {
  HumNotches h = prepared();
  h.set(kNine, 8, true, 1.0f);
  run(h, 2048, 3);
  const HumNotches before = h;
  h.set(kNine, 8, false, 0.4f);
  // Nothing at once: the sections and their states stay, only the target moves.
  EXPECT_EQ(std::memcmp(h.sections, before.sections, sizeof h.sections), 0);
  EXPECT_EQ(h.currentAmount, 1.0f);
  EXPECT_EQ(h.targetAmount, 0.4f);

  // The first chunk of the next block uses the amount one glide step on, with the states
  // kept: exactly the record redesigned at that amount by hand.
  const float c = static_cast<float>(1.0 - std::exp(-800.0 / 48000.0));
  const float stepped = 1.0f + (0.4f - 1.0f) * c;
  HumNotches expected = before;
  expected.design(stepped);
  expected.currentAmount = expected.targetAmount = expected.amountInUse = stepped;
  std::vector<float> a = noise(32, 0.5f, 4), a2 = a, b = a, b2 = a;
  h.process(block(a.data(), a2.data()), 32);
  expected.process(block(b.data(), b2.data()), 32);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a2, b2);
  EXPECT_EQ(h.currentAmount, stepped);

  // It settles on the target within the snap.
  run(h, 48000, 5);
  EXPECT_EQ(h.currentAmount, 0.4f);
  EXPECT_NEAR(sectionDb(h.sections[0].coeffs, 50.0, 48000.0), -8.0, 0.1);
}

TEST(HumNotches, AChangedListTakesEffectAtOnceWithFreshStates) {
  HumNotches h = prepared();
  h.set(kNine, 4, true, 1.0f);
  run(h, 1000, 6);
  HumNotch moved[4] = {kNine[0], kNine[1], kNine[2], kNine[3]};
  moved[2].frequency = 180.0f;
  h.set(moved, 4, false, 1.0f);
  EXPECT_EQ(h.sections[0].z1[0], 0.0);
  HumNotches fresh = prepared();
  fresh.set(moved, 4, true, 1.0f);
  EXPECT_EQ(run(h, 1000, 7), run(fresh, 1000, 7));
  // A NaN in a stored triple never compares equal, so the same list counts as changed.
  HumNotch odd[1] = {{50.0f, NAN, 4.0f}};
  h.set(odd, 1, true, 1.0f);
  h.sections[0].z1[0] = 0.25;
  h.set(odd, 1, false, 1.0f);
  EXPECT_EQ(h.sections[0].z1[0], 0.0);
}

TEST(HumNotches, ClearZeroesTheStatesAndKeepsTheNotches) {
  HumNotches h = prepared();
  h.set(kNine, 8, true, 0.7f);
  run(h, 1000, 9);
  const HumNotches before = h;
  h.clear();
  HumNotches fresh = prepared();
  fresh.set(kNine, 8, true, 0.7f);
  EXPECT_EQ(h.count, 8);
  EXPECT_EQ(h.currentAmount, before.currentAmount);
  EXPECT_EQ(run(h, 1000, 10), run(fresh, 1000, 10));
}

}  // namespace
