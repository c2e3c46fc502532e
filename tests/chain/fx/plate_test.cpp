// The plate reverb: its lengths and taps, what its setters hold values to, the tail a repeated
// setting keeps, and the decay of its impulse response.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chain/fx/Plate.hpp"

namespace {

using zd::chain::Plate;

TEST(Plate, AtTheReferenceRateEveryLengthAndTapIsItsFigure) {
  Plate p;
  // At this rate and size 1 the scale factor rate * size / 29761 is 1, so the tables below hold
  // unscaled sample counts.
  p.prepare(29761.0);
  const int lengths[Plate::elementCount] = {142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163};
  for (int e = 0; e < Plate::elementCount; ++e) EXPECT_EQ(p.lengths[static_cast<size_t>(e)], lengths[e]) << e;
  const int taps[Plate::kTapCount] = {266, 2974, 1996, 1913, 1990, 187, 1066, 353, 3627, 2673, 1228, 2111, 335, 121};
  for (int t = 0; t < Plate::kTapCount; ++t) EXPECT_EQ(p.taps[static_cast<size_t>(t)], taps[t]) << t;
  EXPECT_EQ(p.leftBase, 672.0f);
  EXPECT_EQ(p.rightBase, 908.0f);
  EXPECT_EQ(p.excursion, 16.0f);
  EXPECT_FLOAT_EQ(p.dampingCoefficient, 0.35f);
  // Four consecutive entries of the length table, 10645 samples or about 0.358 s; the decay gain
  // is derived from this time.
  EXPECT_NEAR(p.halfLoopTime, (672.0 + 4453.0 + 1800.0 + 3720.0) / 29761.0, 1e-15);
  EXPECT_EQ(p.preDelay, 595);  // 20 ms
}

// Sizes are held to 0.5..1.5, and at the largest size every read stays inside its line.
TEST(Plate, SizeIsHeldAndTheLargestFitsItsLines) {
  const struct {
    double rate;
    float asked, used;
  } rows[] = {{48000.0, 0.3f, 0.5f}, {48000.0, 2.0f, 1.5f}, {48000.0, 1.5f, 1.5f}, {44100.0, 1.5f, 1.5f},
              {96000.0, 1.5f, 1.5f}, {8000.0, 0.5f, 0.5f}};
  for (const auto& row : rows) {
    Plate p;
    p.prepare(row.rate);
    p.setSize(row.asked);
    EXPECT_EQ(p.size, row.used) << row.rate << " " << row.asked;
    // For 48 kHz and an asked size of 2, held to 1.5, g is 2.4193 and the 4453-sample line becomes
    // 10773. The line lengths are rounded to whole samples, the modulated bases stay fractional.
    const double g = row.rate * row.used / 29761.0;
    EXPECT_EQ(p.lengths[Plate::leftDelay1], static_cast<int>(std::lround(4453 * g)));
    EXPECT_FLOAT_EQ(p.rightBase, static_cast<float>(908 * g));
    for (int e = 0; e < Plate::elementCount; ++e) {
      const bool modulated = e == Plate::leftModulated || e == Plate::rightModulated;
      // A modulated line is read around its base, so its farthest reach is base plus excursion,
      // with two samples to spare, and not its rounded length.
      const double longest = modulated ? (e == Plate::leftModulated ? p.leftBase : p.rightBase) + p.excursion + 2.0
                                       : p.lengths[static_cast<size_t>(e)];
      EXPECT_LT(longest, static_cast<double>(p.lines[static_cast<size_t>(e)].size())) << row.rate << " " << e;
      // The tightest case is 8 kHz at size 0.5: g is 0.134 and the shortest line, 107, shrinks to
      // 14.
      EXPECT_GE(p.lengths[static_cast<size_t>(e)], 2);
    }
  }
}

TEST(Plate, SetPlateHoldsItsValues) {
  Plate p;
  p.prepare(48000.0);
  const struct {
    float decay, preDelayMs, damping;
    float decayUsed;
    int preDelay;
    float coefficient;
  } rows[] = {
      {0.1f, 200.0f, 0.0f, 0.2f, 9120, 0.0f},  // 0.19 s at most; no damping filter at 0
      {20.0f, -5.0f, 1.0f, 8.0f, 0, static_cast<float>(std::exp(std::log(0.95) * 29761.0 / 48000.0))},
      {1.5f, 25.0f, 0.35f, 1.5f, 1200, static_cast<float>(std::exp(std::log(0.35) * 29761.0 / 48000.0))},
  };
  for (const auto& row : rows) {
    // Size stays at 1 in every row, so halfLoopTime is constant and only the decay moves the gain.
    p.setPlate(1.0f, row.decay, row.preDelayMs, row.damping);
    EXPECT_EQ(p.decayTime, row.decayUsed);
    EXPECT_EQ(p.preDelay, row.preDelay);
    // The damping is raised to the power 29761 / rate, which keeps its effect per second: 0.35
    // becomes about 0.52 at 48 kHz.
    EXPECT_FLOAT_EQ(p.dampingCoefficient, row.coefficient);
    // A fall of 60 dB over the decay time is 10^(-3 t / decay) after t seconds; the square root
    // gives half of those decibels. For 1.5 s that is about 0.44.
    const double gain = std::sqrt(std::pow(10.0, -3.0 * p.halfLoopTime / row.decayUsed));
    EXPECT_FLOAT_EQ(p.decayGain, static_cast<float>(gain));
    // The 0.2 s row lands on the lower bound 0.25, the other two on the upper bound 0.5.
    EXPECT_FLOAT_EQ(p.decayDiffusion, std::fmin(0.5f, std::fmax(0.25f, static_cast<float>(gain) + 0.15f)));
  }
}

// Repeating the size keeps the tail; a new size clears it.
TEST(Plate, RepeatedSizeKeepsTheTail) {
  // q gets the same input but never a setter call, so any difference comes from setPlate on p.
  Plate p, q;
  p.prepare(48000.0);
  q.prepare(48000.0);
  float l = 0.0f, r = 0.0f, l2 = 0.0f, r2 = 0.0f;
  for (int i = 0; i < 4800; ++i) {
    p.process(l, r, i == 0 ? 1.0f : 0.0f);
    q.process(l2, r2, i == 0 ? 1.0f : 0.0f);
  }
  p.setPlate(1.00005f, 1.5f, 20.0f, 0.35f);  // the same size within 0.0001
  for (int i = 0; i < 4800; ++i) {
    p.process(l, r, 0.0f);
    q.process(l2, r2, 0.0f);
    ASSERT_EQ(l, l2) << i;
    ASSERT_EQ(r, r2) << i;
  }
  // Without a sounding tail here, the equality above and the zero energy below would prove
  // nothing.
  EXPECT_NE(l, 0.0f);
  p.setPlate(1.2f, 1.5f, 20.0f, 0.35f);
  double energy = 0.0;
  for (int i = 0; i < 4800; ++i) {
    p.process(l, r, 0.0f);
    energy += static_cast<double>(l) * l + static_cast<double>(r) * r;
  }
  EXPECT_EQ(energy, 0.0);
}

// The reverberation time from the backward-integrated energy of the impulse response, fitted
// between -5 and -35 dB and extended to 60 dB, lies near the decay time asked for.
TEST(Plate, ImpulseResponseDecaysInTheTimeAskedFor) {
  const double fs = 48000.0;
  for (float damping : {0.0f, 0.35f}) {
    Plate p;
    p.prepare(fs);
    p.setPlate(1.0f, 1.5f, 0.0f, damping);
    // Four seconds at a 1.5 s decay reach about -160 dB, so cutting the response there hardly
    // bends the curve.
    std::vector<double> energy(static_cast<size_t>(4.0 * fs));
    float l = 0.0f, r = 0.0f;
    for (size_t i = 0; i < energy.size(); ++i) {
      p.process(l, r, i == 0 ? 1.0f : 0.0f);
      energy[i] = static_cast<double>(l) * l + static_cast<double>(r) * r;
    }
    std::vector<double> curve(energy.size());
    double sum = 0.0;
    // Summing from the end makes curve[i] the energy still to come, which never rises with i, so
    // the first crossing of a level is the only one.
    for (size_t i = energy.size(); i-- > 0;) curve[i] = (sum += energy[i]);
    auto at = [&](double db) {
      for (size_t i = 0; i < curve.size(); ++i)
        if (10.0 * std::log10(curve[i] / curve[0]) <= db) return static_cast<double>(i) / fs;
      // A level that is never reached yields a time that fails the check below.
      return 1e9;
    };
    // The span covers 30 dB, hence the doubling: crossings at 0.125 s and 0.875 s give 1.5 s.
    const double rt60 = 2.0 * (at(-35.0) - at(-5.0));
    EXPECT_NEAR(rt60, 1.5, 0.25 * 1.5) << "damping " << damping;
  }
}

}  // namespace
