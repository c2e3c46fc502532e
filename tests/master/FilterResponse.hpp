#pragma once
// Closed-form filter responses for the master tests: the response of a designed section read
// from its coefficients, and the analog prototypes of the cookbook designs mapped through the
// bilinear transform (s = j tan(w/2) / tan(w0/2)), which a bilinear section matches exactly.
#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/filters/Biquad.hpp"

namespace mastertest {

using Complex = std::complex<double>;

inline Complex sectionResponse(const zd::BiquadCoeffs& c, double hz, double fs) {
  const Complex z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / fs);
  return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

inline double db(Complex h) { return 20.0 * std::log10(std::abs(h)); }
inline double sectionDb(const zd::BiquadCoeffs& c, double hz, double fs) { return db(sectionResponse(c, hz, fs)); }

// The analog frequency seen by a bilinear design centred on f0.
inline Complex warpedS(double hz, double f0, double fs) {
  return Complex(0.0, std::tan(std::numbers::pi * hz / fs) / std::tan(std::numbers::pi * f0 / fs));
}

inline double lowPassDb(double hz, double f0, double q, double fs) {
  const Complex s = warpedS(hz, f0, fs);
  return db(1.0 / (s * s + s / q + 1.0));
}
inline double highPassDb(double hz, double f0, double q, double fs) {
  const Complex s = warpedS(hz, f0, fs);
  return db(s * s / (s * s + s / q + 1.0));
}
inline double bandPassDb(double hz, double f0, double q, double fs) {  // 0 dB at f0
  const Complex s = warpedS(hz, f0, fs);
  return db((s / q) / (s * s + s / q + 1.0));
}
inline double bellDb(double hz, double f0, double q, double gainDb, double fs) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const Complex s = warpedS(hz, f0, fs);
  return db((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0));
}

}  // namespace mastertest
