#pragma once
// Synthetic takes for the noise, pause, hum and noise-reduction tests: tone
// bursts standing for the voice, over backgrounds whose level and spectrum are
// known by construction.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zd::test {

class NoiseRng {
 public:
  explicit NoiseRng(std::uint32_t seed) : state_(seed) {}
  // Uniform in -1..1, RMS 1/sqrt(3).
  double next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }
  // White noise of the given RMS in dBFS.
  double noise(double rmsDb) { return next() * std::sqrt(3.0) * std::pow(10.0, rmsDb / 20.0); }

 private:
  std::uint32_t state_;
};

inline double dbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }

// A "voice" of a few harmonics of 220 Hz with the given RMS level.
inline double voiceSample(std::int64_t n, double rate, double rmsDb) {
  const double f = 220.0;
  double x = 0.0;
  for (int h = 1; h <= 5; ++h) x += std::sin(2.0 * std::numbers::pi * h * f * static_cast<double>(n) / rate + h) / h;
  return x * dbToAmplitude(rmsDb) / std::sqrt(0.5 * (1.0 + 0.25 + 1.0 / 9 + 1.0 / 16 + 1.0 / 25));
}

// Amplitude of the frequency-f component of x[from, to) by correlation with a
// sine and a cosine (exact for whole cycles).
inline double toneAmplitude(const std::vector<float>& x, std::int64_t from, std::int64_t to, double f, double rate) {
  double re = 0.0, im = 0.0;
  for (std::int64_t n = from; n < to; ++n) {
    const double p = 2.0 * std::numbers::pi * f * static_cast<double>(n) / rate;
    re += x[static_cast<std::size_t>(n)] * std::cos(p);
    im += x[static_cast<std::size_t>(n)] * std::sin(p);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(to - from);
}

}  // namespace zd::test
