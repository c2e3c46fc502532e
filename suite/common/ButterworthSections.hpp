#pragma once
// Bilinear second-order low-pass, high-pass and all-pass sections at a frequency in Hz, for the
// compressors' key, colour and crossover filters. alphaScale is 1 / (2 Q) as each caller writes
// it (its own rounding of 1 / sqrt 2); the all-pass shares the low- and high-pass's poles.
#include <algorithm>
#include <cmath>

#include "dsp/filters/Biquad.hpp"

namespace zd::suite {

// The section's angular frequency: the frequency held to 5 Hz .. 0.4995 fs.
inline double sectionOmega(double hz, double sampleRate) noexcept {
  const double f = std::min(std::max(hz, 5.0), 0.4995 * sampleRate);
  return 2.0 * M_PI * f / sampleRate;
}

inline BiquadCoeffs butterworthLowPass(double w, double alphaScale) noexcept {
  const double c = std::cos(w);
  const double alpha = std::sin(w) * alphaScale;
  const double a0 = 1.0 + alpha;
  const double b0 = (1.0 - c) / 2.0 / a0;
  return BiquadCoeffs{b0, (1.0 - c) / a0, b0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

inline BiquadCoeffs butterworthHighPass(double w, double alphaScale) noexcept {
  const double c = std::cos(w);
  const double alpha = std::sin(w) * alphaScale;
  const double a0 = 1.0 + alpha;
  const double b0 = (1.0 + c) / 2.0 / a0;
  return BiquadCoeffs{b0, -(1.0 + c) / a0, b0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

// The all-pass with the poles of section s.
inline BiquadCoeffs allPassOf(const BiquadCoeffs& s) noexcept { return BiquadCoeffs{s.a2, s.a1, 1.0, s.a1, s.a2}; }

}  // namespace zd::suite
