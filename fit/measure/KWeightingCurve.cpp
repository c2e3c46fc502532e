/*
 * Reads biquad sections at a single frequency by evaluating numerator and denominator on the unit
 * circle. Callers pass the cosines and sines in, so sections read at the same frequency share
 * them. The K-weighting is the sum of two such readings, its shelf and its high-pass, from a
 * record designed once.
 */
#include "fit/measure/KWeightingCurve.hpp"

#include <cmath>
#include <numbers>

#include "dsp/loudness/KWeighting.hpp"

namespace zd::fit {
namespace {

constexpr double kRate = 48000.0;

struct Sections {
  BiquadCoeffs shelf;
  BiquadCoeffs highPass;  // keeps the unnormalised numerator {1, -2, 1}
};

// The 48 kHz design, built by the first caller (concurrent callers wait) and
// only read afterwards.
const Sections& record48k() noexcept {
  static const Sections record = [] {
    Sections s;
    designKWeighting(kRate, s.shelf, s.highPass);
    return s;
  }();
  return record;
}

}  // namespace

double sectionPower(const BiquadCoeffs& c, double cosW, double sinW, double cos2W, double sin2W) noexcept {
  const double br = c.b0 + c.b1 * cosW + c.b2 * cos2W;
  // With z^-1 = cos w - j sin w the true imaginary parts are the negatives of these; squaring
  // drops the sign.
  const double bi = c.b1 * sinW + c.b2 * sin2W;
  const double ar = 1.0 + c.a1 * cosW + c.a2 * cos2W;
  const double ai = c.a1 * sinW + c.a2 * sin2W;
  const double num = br * br + bi * bi;
  const double den = ar * ar + ai * ai;
  // The added 1e-300 keeps the logarithm finite: at 0 Hz the high-pass numerator is 1 - 2 + 1 = 0,
  // which reads as -3000 dB.
  return num / std::fmax(den, 1e-300) + 1e-300;
}

double sectionDb(const BiquadCoeffs& c, double cosW, double sinW, double cos2W, double sin2W) noexcept {
  return 10.0 * std::log10(sectionPower(c, cosW, sinW, cos2W, sin2W));
}

double kWeightingDb(double f) noexcept {
  const Sections& k = record48k();
  const double w = 2.0 * std::numbers::pi * f / kRate;
  const double c1 = std::cos(w);
  const double s1 = std::sin(w);
  const double c2 = std::cos(2.0 * w);
  const double s2 = std::sin(2.0 * w);
  return sectionDb(k.shelf, c1, s1, c2, s2) + sectionDb(k.highPass, c1, s1, c2, s2);
}

}  // namespace zd::fit
