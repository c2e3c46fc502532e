#pragma once
// The power response of one biquad section at a frequency, and its value in dB, as the rack's
// level estimates read their filters: |numerator|^2 / max(|denominator|^2, 1e-300) on the unit
// circle, and 10 log10(power + 1e-300). Pure functions; never allocate.
#include <cmath>

#include "dsp/filters/Biquad.hpp"

namespace zd::suite {

inline double biquadPower(const BiquadCoeffs& c, double frequencyHz, double sampleRate) noexcept {
  const double w = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
  const double c1 = std::cos(w), s1 = std::sin(w);
  const double c2 = std::cos(2.0 * w), s2 = std::sin(2.0 * w);
  // H(e^jw) with z^-1 = cos w - j sin w.
  const double nr = c.b0 + c.b1 * c1 + c.b2 * c2;
  const double ni = -(c.b1 * s1 + c.b2 * s2);
  const double dr = 1.0 + c.a1 * c1 + c.a2 * c2;
  const double di = -(c.a1 * s1 + c.a2 * s2);
  const double den = dr * dr + di * di;
  return (nr * nr + ni * ni) / (den > 1e-300 ? den : 1e-300);
}

inline double biquadPowerDb(const BiquadCoeffs& c, double frequencyHz, double sampleRate) noexcept {
  return 10.0 * std::log10(biquadPower(c, frequencyHz, sampleRate) + 1e-300);
}

}  // namespace zd::suite
