#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/dynamics/DeEsser.hpp"

namespace {

constexpr double kPi = std::numbers::pi;

double sectionGain(const zd::BiquadCoeffs& c, double fs, double f) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
  return std::abs((c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1));
}

TEST(DeesserDetector, LookaheadAndRingSizes) {
  struct Row {
    double fs, ms;
    int lookahead, ring;
  };
  const Row rows[] = {
      {48000.0, 0.8, 38, 64},  {48000.0, 0.0, 0, 8},     {48000.0, -2.0, 0, 8},
      {44100.0, 0.8, 35, 64},  {96000.0, 0.8, 77, 128},  {48000.0, 0.17, 8, 16},
      {48000.0, 0.19, 9, 32},  // 9 + 8 = 17 needs 32
  };
  for (const Row& r : rows) {
    zd::DeEsser d;
    d.prepare(2, r.fs, r.ms);
    EXPECT_EQ(d.lookahead, r.lookahead) << r.fs << " " << r.ms;
    for (const auto* ring : {&d.delayLeft, &d.delayRight}) {
      EXPECT_EQ(ring->size(), static_cast<unsigned>(r.ring)) << r.fs << " " << r.ms;
      EXPECT_EQ(ring->position(), 0u);
    }
  }
}

// Each section is pinned by a closed-form point: the 0 dB-peak band-pass has
// gain 1 only at its centre; a cookbook low- or high-pass has gain Q at its
// corner, and at Q 0.7071 its response is monotonic, so the corner is unique.
TEST(DeesserDetector, FilterFrequencies) {
  struct Row {
    double fs, band, high, low, split;
  };
  const Row rows[] = {
      {48000.0, 6500.0, 4200.0, 2500.0, 4500.0},
      {16000.0, 6500.0, 4200.0, 2500.0, 4500.0},
      {8000.0, 3600.0, 3200.0, 2500.0, 3600.0},
  };
  for (const Row& r : rows) {
    zd::DeEsser d;
    d.prepare(1, r.fs, 0.0);
    EXPECT_NEAR(sectionGain(d.bandFilter.coeffs, r.fs, r.band), 1.0, 1e-9) << r.fs;
    EXPECT_LT(sectionGain(d.bandFilter.coeffs, r.fs, r.band * 1.01), 1.0 - 1e-6) << r.fs;
    EXPECT_LT(sectionGain(d.bandFilter.coeffs, r.fs, r.band / 1.01), 1.0 - 1e-6) << r.fs;
    // Band-pass Q 1.1: the -3 dB points are f0 (sqrt(1 + 1/(4Q^2)) -+ 1/(2Q))
    // in the pre-warped domain.
    const double k = std::tan(kPi * r.band / r.fs);
    const double edge = std::sqrt(1.0 + 1.0 / (4.0 * 1.1 * 1.1)) + 1.0 / (2.0 * 1.1);
    EXPECT_NEAR(sectionGain(d.bandFilter.coeffs, r.fs, r.fs / kPi * std::atan(k * edge)), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(sectionGain(d.highFilter.coeffs, r.fs, r.high), 0.7071, 1e-9) << r.fs;
    EXPECT_NEAR(sectionGain(d.highFilter.coeffs, r.fs, 0.4999 * r.fs), 1.0, 1e-3) << r.fs;
    EXPECT_NEAR(sectionGain(d.lowFilter.coeffs, r.fs, r.low), 0.7071, 1e-9) << r.fs;
    EXPECT_NEAR(sectionGain(d.lowFilter.coeffs, r.fs, 0.0), 1.0, 1e-12) << r.fs;
    EXPECT_NEAR(sectionGain(d.splitFilter.coeffs, r.fs, r.split), 0.7071, 1e-9) << r.fs;
    EXPECT_NEAR(sectionGain(d.splitFilter.coeffs, r.fs, 0.0), 1.0, 1e-12) << r.fs;
  }
}

TEST(DeesserDetector, TimeConstants) {
  for (double fs : {44100.0, 48000.0, 96000.0}) {
    zd::DeEsser d;
    d.prepare(1, fs, 0.0);
    // exp(-1 / (tau fs)) for the followers, 1 - exp(-1 / (tau fs)) for the gain glide.
    const struct {
      float value;
      double tauSeconds;
      bool glide;
    } rows[] = {
        {d.bandAttack, 0.0001, false},  {d.bandRelease, 0.012, false}, {d.fullAttack, 0.002, false},
        {d.fullRelease, 0.150, false},  {d.splitAttack, 0.0003, false}, {d.splitRelease, 0.012, false},
        {d.gainAttackCoef, 0.0004, true}, {d.gainReleaseCoef, 0.045, true},
    };
    for (const auto& r : rows) {
      const double e = std::exp(-1.0 / (r.tauSeconds * fs));
      EXPECT_NEAR(r.value, r.glide ? 1.0 - e : e, 2e-7) << fs << " tau " << r.tauSeconds;
    }
  }
}

struct Readings {
  float levelDb, amount;
};

// Runs a steady tone for 0.5 s and returns the last step's readings.
Readings steadyTone(double fs, double f, float amp) {
  zd::DeEsser d;
  d.prepare(1, fs, 0.8);
  Readings r{};
  for (int i = 0; i < static_cast<int>(0.5 * fs); ++i) {
    const float x = amp * static_cast<float>(std::sin(2.0 * kPi * f * i / fs));
    const float returned = d.step(x, r.levelDb, r.amount);
    EXPECT_EQ(returned, r.amount);
  }
  return r;
}

TEST(DeesserDetector, SteadyTones) {
  // 7 kHz sits near the band's centre: the band envelope tracks the whole
  // signal's, less the band-pass loss at 7 kHz (closed form, -0.11 dB). Both
  // are peak followers on the same tone, so they differ only by ripple and
  // the slower follower's sag (a few tenths of a dB).
  zd::DeEsser probe;
  probe.prepare(1, 48000.0, 0.0);
  const double lossDb = 20.0 * std::log10(sectionGain(probe.bandFilter.coeffs, 48000.0, 7000.0));
  for (float amp : {0.5f, 0.05f}) {
    const Readings hi = steadyTone(48000.0, 7000.0, amp);
    EXPECT_NEAR(hi.levelDb, lossDb, 0.5) << amp;
    EXPECT_EQ(hi.amount, 1.0f) << amp;
    // 500 Hz: the high band is ~37 dB under the low band (12 dB per octave
    // over three octaves), far past the 9 dB that gives 0.
    const Readings lo = steadyTone(48000.0, 500.0, amp);
    EXPECT_EQ(lo.amount, 0.0f) << amp;
    EXPECT_LT(lo.levelDb, -20.0f) << amp;
  }
  // Between the split corners the amount is linear in the dB balance of the
  // two bands, 1 + (high - low) / 9 dB; at 3 kHz the sections' closed forms
  // put the high band about 2.1 dB under the low one. The tolerance covers
  // the followers' ripple on a steady tone.
  const double f = 3000.0;
  const double balanceDb = 20.0 * std::log10(sectionGain(probe.highFilter.coeffs, 48000.0, f) /
                                             sectionGain(probe.lowFilter.coeffs, 48000.0, f));
  const Readings mid = steadyTone(48000.0, f, 0.5f);
  EXPECT_NEAR(mid.amount, 1.0 + balanceDb / 9.0, 0.02) << balanceDb;
  EXPECT_GT(mid.amount, 0.5f);
  EXPECT_LT(mid.amount, 0.9f);
}

TEST(DeesserDetector, SilenceAndPrepareClears) {
  zd::DeEsser d;
  d.prepare(2, 48000.0, 0.8);
  float level = 0.0f, amount = 0.0f;
  for (int i = 0; i < 100; ++i) d.step(0.0f, level, amount);
  // 20 log10(1e-8 / 1e-7) through the fast logarithm.
  EXPECT_NEAR(level, -20.0f, 0.01f);
  EXPECT_EQ(amount, 1.0f);

  for (int i = 0; i < 1000; ++i) d.step(0.5f * std::sin(0.3f * i), level, amount);
  d.gainState = 0.5f;
  for (int i = 0; i < 5; ++i) {
    d.delayLeft.write(1.0f);
    d.delayRight.write(1.0f);
  }
  d.prepare(2, 48000.0, 0.8);
  for (float e : d.followers) EXPECT_EQ(e, 0.0f);
  EXPECT_EQ(d.gainState, 0.0f);
  for (const zd::DelayRing* ring : {&d.delayLeft, &d.delayRight}) {
    EXPECT_EQ(ring->position(), 0u);
    for (int k = 0; k < static_cast<int>(ring->size()); ++k) EXPECT_EQ(ring->read(k), 0.0f) << k;
  }
  for (const auto* s : {&d.bandFilter, &d.highFilter, &d.lowFilter, &d.splitFilter}) {
    EXPECT_EQ(s->z1, 0.0);
    EXPECT_EQ(s->z2, 0.0);
  }
}

}  // namespace
