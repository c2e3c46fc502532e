#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"

namespace {

constexpr double kPi = std::numbers::pi;
using Complex = std::complex<double>;

// Magnitude of a section at f, evaluated directly on the unit circle.
double sectionDb(const zd::BiquadCoeffs& c, double fs, double f) {
  const Complex z1 = std::polar(1.0, -2.0 * kPi * f / fs);
  const Complex z2 = z1 * z1;
  const Complex h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
  return 20.0 * std::log10(std::abs(h));
}

// The analog filters the designs follow, in their textbook forms (s normalised
// to the centre or corner frequency, no pre-warping).
double analogDb(unsigned type, double f0, double q, double gainDb, double f) {
  const double A = std::pow(10.0, gainDb / 40.0);
  const Complex s(0.0, f / f0);
  const double rA = std::sqrt(A);
  Complex h;
  switch (type) {
    case zd::BiquadType::bell:
      h = (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
      break;
    case zd::BiquadType::lowShelf:
      h = A * (s * s + s * (rA / q) + A) / (A * s * s + s * (rA / q) + 1.0);
      break;
    default:
      h = A * (A * s * s + s * (rA / q) + 1.0) / (s * s + s * (rA / q) + A);
      break;
  }
  return 20.0 * std::log10(std::abs(h));
}

double worstDeviationDb(unsigned type, double fs, double f0, double q, double gainDb) {
  const zd::BiquadCoeffs c = zd::designBiquad(type, fs, f0, q, gainDb);
  double worst = 0.0;
  for (double f = 20.0; f <= 20000.0 && f < 0.5 * fs; f *= 1.02) {
    worst = std::fmax(worst, std::fabs(sectionDb(c, fs, f) - analogDb(type, f0, q, gainDb, f)));
  }
  return worst;
}

bool sameSection(const zd::BiquadCoeffs& a, const zd::BiquadCoeffs& b) {
  return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

zd::BiquadCoeffs cookbook(unsigned type, double fs, double f, double q, double g) {
  zd::BiquadCoeffs c;
  zd::designCookbookBiquad(c, type, fs, f, q, g);
  return c;
}

// The bilinear sections meet their defining points exactly (up to rounding).
TEST(DspBiquad, CookbookClosedForms) {
  using namespace zd::BiquadType;
  struct Row {
    unsigned type;
    double f0, q, gain, at, expectDb;
  };
  const Row rows[] = {
      {bell, 1000.0, 1.0, 6.0, 1000.0, 6.0},          {bell, 8000.0, 3.0, -9.0, 8000.0, -9.0},
      {lowShelf, 200.0, 0.7071, 6.0, 0.0, 6.0},       {lowShelf, 200.0, 0.7071, 6.0, 24000.0, 0.0},
      {highShelf, 5000.0, 0.7071, -8.0, 0.0, 0.0},    {highShelf, 5000.0, 0.7071, -8.0, 24000.0, -8.0},
      {lowPass, 3000.0, 0.70710678, 0.0, 3000.0, -3.0103}, {lowPass, 3000.0, 0.70710678, 0.0, 0.0, 0.0},
      {highPass, 80.0, 0.70710678, 0.0, 80.0, -3.0103},    {highPass, 80.0, 0.70710678, 0.0, 24000.0, 0.0},
      {bandPass, 2000.0, 2.0, 0.0, 2000.0, 0.0},      {17u, 2000.0, 2.0, 0.0, 2000.0, 0.0},
  };
  for (const Row& r : rows) {
    const zd::BiquadCoeffs c = cookbook(r.type, 48000.0, r.f0, r.q, r.gain);
    EXPECT_NEAR(sectionDb(c, 48000.0, r.at), r.expectDb, 1e-3) << "type " << r.type << " f0 " << r.f0 << " at " << r.at;
  }
}

// Bells over the working range follow the analog response to 20 kHz, where
// bilinear sections cramp towards Nyquist.
TEST(DspBiquad, BellsFollowTheAnalogPrototype) {
  double worst = 0.0;
  for (double fs : {44100.0, 48000.0, 96000.0}) {
    for (double f0 : {1000.0, 2000.0, 4000.0, 6000.0, 8000.0, 10000.0, 12000.0}) {
      for (double q : {0.5, 0.7071, 1.0, 2.0}) {
        for (double g : {-12.0, -6.0, 6.0, 12.0}) {
          const double d = worstDeviationDb(zd::BiquadType::bell, fs, f0, q, g);
          worst = std::fmax(worst, d);
          EXPECT_LE(d, 1.0) << fs << " Hz, bell " << f0 << " Q " << q << " " << g << " dB";
        }
      }
    }
  }
  std::printf("worst bell deviation from the analog prototype: %.3f dB\n", worst);
  EXPECT_LE(worstDeviationDb(zd::BiquadType::bell, 48000.0, 10000.0, 1.0, 6.0), 0.25);
}

// Shelves (including an over-damped low shelf, Q below 0.5) also follow theirs.
TEST(DspBiquad, ShelvesFollowTheAnalogPrototype) {
  struct Row {
    unsigned type;
    double f0, q, gain, tolDb;
  };
  const Row rows[] = {
      {zd::BiquadType::lowShelf, 300.0, 0.7071, 6.0, 0.3},   {zd::BiquadType::lowShelf, 2000.0, 0.3, -9.0, 0.5},
      {zd::BiquadType::highShelf, 6000.0, 0.7071, 6.0, 0.5}, {zd::BiquadType::highShelf, 9000.0, 1.0, -6.0, 0.5},
  };
  for (const Row& r : rows) {
    EXPECT_LE(worstDeviationDb(r.type, 48000.0, r.f0, r.q, r.gain), r.tolDb) << r.type << " " << r.f0 << " Q " << r.q;
  }
}

TEST(DspBiquad, DesignRules) {
  using namespace zd::BiquadType;
  const zd::BiquadCoeffs identity{};
  // A gain below 1e-4 dB is the identity for bells and shelves at any frequency.
  for (unsigned t : {bell, lowShelf, highShelf}) {
    for (double f : {0.0, 700.0, 5000.0, 30000.0}) {
      EXPECT_TRUE(sameSection(zd::designBiquad(t, 48000.0, f, 1.0, 0.00005), identity)) << t << " " << f;
      EXPECT_TRUE(sameSection(zd::designBiquad(t, 48000.0, f, 1.0, -0.00005), identity)) << t << " " << f;
    }
  }
  // A low-pass with gain 0 is designed normally: at Q 1/sqrt(2) the bilinear
  // Butterworth, |H|^2 = 1 / (1 + (tan(w/2) / tan(w0/2))^4).
  const double ratio = std::tan(kPi * 10000.0 / 48000.0) / std::tan(kPi * 1000.0 / 48000.0);
  EXPECT_NEAR(sectionDb(zd::designBiquad(lowPass, 48000.0, 1000.0, 0.70710678, 0.0), 48000.0, 10000.0),
              -10.0 * std::log10(1.0 + std::pow(ratio, 4.0)), 1e-6);

  // Out-of-range frequencies and Q are held to the design limits.
  for (unsigned t : {bell, lowShelf, highShelf, lowPass, highPass, bandPass}) {
    EXPECT_TRUE(sameSection(zd::designBiquad(t, 48000.0, 0.0, 1.0, 6.0), zd::designBiquad(t, 48000.0, 5.0, 1.0, 6.0)));
    EXPECT_TRUE(sameSection(zd::designBiquad(t, 48000.0, 30000.0, 1.0, 6.0),
                            zd::designBiquad(t, 48000.0, 0.4995 * 48000.0, 1.0, 6.0)));
    EXPECT_TRUE(sameSection(zd::designBiquad(t, 48000.0, 3000.0, 0.0, 6.0), zd::designBiquad(t, 48000.0, 3000.0, 0.05, 6.0)));
  }

  // Below w = 0.1 (700 Hz at 48 kHz) and for the other types: the cookbook section.
  EXPECT_TRUE(sameSection(zd::designBiquad(bell, 48000.0, 700.0, 1.0, 6.0), cookbook(bell, 48000.0, 700.0, 1.0, 6.0)));
  EXPECT_TRUE(sameSection(zd::designBiquad(highPass, 48000.0, 9000.0, 0.7, 0.0), cookbook(highPass, 48000.0, 9000.0, 0.7, 0.0)));
  // High up, the matched section wins over the cramped bilinear one.
  EXPECT_FALSE(sameSection(zd::designBiquad(bell, 48000.0, 10000.0, 1.0, 6.0), cookbook(bell, 48000.0, 10000.0, 1.0, 6.0)));
}

TEST(DspBiquad, MatchedDesignFailuresLeaveTheOutputAlone) {
  const zd::BiquadCoeffs sentinel{7.0, 7.0, 7.0, 7.0, 7.0};
  zd::BiquadCoeffs out = sentinel;
  // Match point too close to 0: the basis term phi2 vanishes.
  EXPECT_FALSE(zd::designMatchedBiquad(out, 48000.0, 1e-5, 1.0, 2.0, 1.0, 1.0, 0.5, 1.0));
  EXPECT_TRUE(sameSection(out, sentinel));
  // A section with a zero numerator has no power to compare: the probe rules it out.
  const zd::BiquadCoeffs silent{0.0, 0.0, 0.0, -0.5, 0.1};
  EXPECT_EQ(zd::biquadMatchError(silent, 48000.0, 0.5, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0), 1e9);
}

// Real poles (damping above 1) take the over-damped branch; the section still
// follows the prototype. Low shelf, Q 0.3, -9 dB at 2 kHz, 48 kHz.
TEST(DspBiquad, OverDampedMatchedDesign) {
  const double fs = 48000.0, f0 = 2000.0, q = 0.3, g = -9.0;
  const double A = std::pow(10.0, g / 40.0);
  zd::BiquadCoeffs c;
  ASSERT_TRUE(zd::designMatchedBiquad(c, fs, 2.0 * kPi * f0 / fs, A, std::pow(A, 1.5) / q, A * A, A, std::sqrt(A) / q, 1.0));
  double worst = 0.0;
  for (double f = 20.0; f <= 20000.0; f *= 1.02) {
    worst = std::fmax(worst, std::fabs(sectionDb(c, fs, f) - analogDb(zd::BiquadType::lowShelf, f0, q, g, f)));
  }
  EXPECT_LE(worst, 0.2);
}

// The named high-pass is the bilinear image of s^2 / (s^2 + 2 zeta s + 1): with
// u = tan(w / 2) / tan(w0 / 2), |H|^2 = u^4 / ((1 - u^2)^2 + (2 zeta u)^2). Rows
// cover a heavily and a lightly damped section (the two halves of a fourth-order
// Butterworth), the second-order Butterworth, a resonant one, and corners from
// 5 Hz to near Nyquist.
TEST(DspBiquad, HighPassFollowsItsClosedForm) {
  struct Row {
    double fs, f0, zeta;
  };
  const Row rows[] = {
      {48000.0, 45.0, std::sqrt(0.5)},        {48000.0, 80.0, std::cos(kPi / 8.0)},
      {44100.0, 80.0, std::cos(3.0 * kPi / 8.0)}, {96000.0, 5.0, std::sqrt(0.5)},
      {48000.0, 1000.0, 0.1},                 {48000.0, 20000.0, 0.6},
  };
  for (const Row& r : rows) {
    const double w0 = 2.0 * kPi * r.f0 / r.fs;
    const zd::BiquadCoeffs c = zd::designHighPass(w0, r.zeta);
    for (const double ratio : {0.25, 0.5, 0.9, 1.0, 1.1, 2.0, 8.0, 64.0}) {
      const double f = ratio * r.f0;
      if (f >= 0.499 * r.fs) continue;
      const double u = std::tan(kPi * f / r.fs) / std::tan(w0 / 2.0);
      const double expected = u * u / std::sqrt((1.0 - u * u) * (1.0 - u * u) + 4.0 * r.zeta * r.zeta * u * u);
      const double got = std::pow(10.0, sectionDb(c, r.fs, f) / 20.0);
      EXPECT_NEAR(got / expected, 1.0, 1e-7) << r.f0 << " Hz, zeta " << r.zeta << ", at " << f << " Hz";
    }
    // Nothing passes at DC; Nyquist passes untouched.
    EXPECT_NEAR(c.b0 + c.b1 + c.b2, 0.0, 1e-15) << r.f0;
    EXPECT_NEAR((c.b0 - c.b1 + c.b2) / (1.0 - c.a1 + c.a2), 1.0, 1e-12) << r.f0;
  }
  // The two halves in cascade are the fourth-order Butterworth: |H|^2 = u^8 / (1 + u^8).
  const double fs = 48000.0, w0 = 2.0 * kPi * 80.0 / fs;
  const zd::BiquadCoeffs first = zd::designHighPass(w0, std::cos(kPi / 8.0));
  const zd::BiquadCoeffs second = zd::designHighPass(w0, std::cos(3.0 * kPi / 8.0));
  for (const double f : {20.0, 40.0, 80.0, 160.0, 1000.0}) {
    const double u = std::tan(kPi * f / fs) / std::tan(w0 / 2.0);
    const double expectedDb = 10.0 * std::log10(std::pow(u, 8.0) / (1.0 + std::pow(u, 8.0)));
    EXPECT_NEAR(sectionDb(first, fs, f) + sectionDb(second, fs, f), expectedDb, 1e-6) << f;
  }
}

TEST(DspBiquad, GridCacheReplacesTheOldestSlot) {
  zd::initMatchGridCache();
  const double rates[] = {44100.0, 48000.0, 88200.0, 96000.0};
  for (double fs : rates) zd::designBiquad(zd::BiquadType::bell, fs, 5000.0, 1.0, 3.0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(zd::matchGridSlotRate(s), rates[s]);
  EXPECT_EQ(zd::matchGridReplaceIndex(), 0);

  // Rates met again are found in place.
  zd::designBiquad(zd::BiquadType::bell, 48000.0, 5000.0, 1.0, 3.0);
  EXPECT_EQ(zd::matchGridReplaceIndex(), 0);

  // Each new rate rebuilds the slot at the replacement index, cyclically.
  zd::designBiquad(zd::BiquadType::bell, 192000.0, 5000.0, 1.0, 3.0);
  EXPECT_EQ(zd::matchGridSlotRate(0), 192000.0);
  EXPECT_EQ(zd::matchGridSlotRate(1), 48000.0);
  zd::designBiquad(zd::BiquadType::highShelf, 32000.0, 5000.0, 1.0, 3.0);
  EXPECT_EQ(zd::matchGridSlotRate(1), 32000.0);
  EXPECT_EQ(zd::matchGridReplaceIndex(), 2);

  // The cache holds rates only: a design is the same whichever slot serves it.
  const zd::BiquadCoeffs before = zd::designBiquad(zd::BiquadType::bell, 96000.0, 9000.0, 1.3, -5.0);
  zd::initMatchGridCache();
  EXPECT_TRUE(sameSection(before, zd::designBiquad(zd::BiquadType::bell, 96000.0, 9000.0, 1.3, -5.0)));
}

TEST(DspThirdOctave, CurveReading) {
  float curve[zd::kThirdOctavePoints];
  for (int i = 0; i < zd::kThirdOctavePoints; ++i) curve[i] = static_cast<float>(i * i) * 0.5f - 3.0f;
  EXPECT_EQ(zd::thirdOctaveCurveAt(curve, 125.0f), curve[1]);
  EXPECT_EQ(zd::thirdOctaveCurveAt(curve, 20000.0f), curve[23]);
  EXPECT_EQ(zd::thirdOctaveCurveAt(curve, 50.0f), curve[0]);
  EXPECT_EQ(zd::thirdOctaveCurveAt(curve, 22000.0f), curve[23]);
  // Linear in log2 f between neighbouring centres.
  const double t = (std::log2(112.0) - std::log2(100.0)) / (std::log2(125.0) - std::log2(100.0));
  EXPECT_NEAR(zd::thirdOctaveCurveAt(curve, 112.0f), curve[0] + (curve[1] - curve[0]) * t, 1e-5);
  const double u = (std::log2(7000.0) - std::log2(6300.0)) / (std::log2(8000.0) - std::log2(6300.0));
  EXPECT_NEAR(zd::thirdOctaveCurveAt(curve, 7000.0f), curve[18] + (curve[19] - curve[18]) * u, 1e-4);
}

}  // namespace
