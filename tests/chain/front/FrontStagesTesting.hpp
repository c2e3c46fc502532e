#pragma once
// Helpers of the front-stage tests: seeded noise, sines, block runs and the closed-form
// magnitude of a designed section.
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/Xorshift.hpp"

namespace fronttest {

inline constexpr double kPi = std::numbers::pi;

// Uniform noise in -amplitude..amplitude from a fixed seed.
inline std::vector<float> noise(std::size_t n, float amplitude, uint32_t seed) {
  std::vector<float> x(n);
  uint32_t s = seed ? seed : 1u;
  for (float& v : x) v = amplitude * (static_cast<float>(zd::xorshift32(s)) / 4294967296.0f * 2.0f - 1.0f);
  return x;
}

inline std::vector<float> sine(std::size_t n, double hz, double rate, float amplitude, double phase = 0.0) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate + phase));
  return x;
}

inline zd::AudioBlock block(float* left, float* right) {
  zd::AudioBlock b;
  b.channels[0] = left;
  b.channels[1] = right;
  return b;
}

// |H(e^jw)| in dB of one section at hz.
inline double sectionDb(const zd::BiquadCoeffs& c, double hz, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
  return 20.0 * std::log10(std::abs(h));
}

// Gain in dB of a steady sine at hz between input and output, from their projections on
// sin and cos over the given stretch (a whole number of periods).
inline double toneGainDb(const std::vector<float>& in, const std::vector<float>& out, double hz, double rate,
                         std::size_t from, std::size_t to) {
  auto amplitude = [&](const std::vector<float>& x) {
    double s = 0.0, c = 0.0;
    for (std::size_t i = from; i < to; ++i) {
      s += x[i] * std::sin(2.0 * kPi * hz * i / rate);
      c += x[i] * std::cos(2.0 * kPi * hz * i / rate);
    }
    return std::hypot(s, c);
  };
  return 20.0 * std::log10(amplitude(out) / amplitude(in));
}

}  // namespace fronttest
