#pragma once
// Shared by the chain dynamics tests: generated signals, the cookbook section formulas written
// out independently of dsp/, and the closed-form magnitude of a section.
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/filters/Biquad.hpp"

namespace dyntest {

inline constexpr double kPi = std::numbers::pi;

// |H(e^jw)| of a section at hz.
inline double magnitude(const zd::BiquadCoeffs& c, double rate, double hz) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
  const std::complex<double> z2 = z1 * z1;
  return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

inline double magnitudeDb(const zd::BiquadCoeffs& c, double rate, double hz) {
  return 20.0 * std::log10(magnitude(c, rate, hz));
}

// Cookbook sections (bilinear, a0 normalised).
inline zd::BiquadCoeffs bandPass(double rate, double hz, double q) {
  const double w = 2.0 * kPi * hz / rate, alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
  return {alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha) / a0};
}
inline zd::BiquadCoeffs lowPass(double rate, double hz, double q) {
  const double w = 2.0 * kPi * hz / rate, alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha, c = std::cos(w);
  return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}
inline zd::BiquadCoeffs highPass(double rate, double hz, double q) {
  const double w = 2.0 * kPi * hz / rate, alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha, c = std::cos(w);
  return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

inline void expectCoeffsNear(const zd::BiquadCoeffs& got, const zd::BiquadCoeffs& want, double tol = 1e-12) {
  EXPECT_NEAR(got.b0, want.b0, tol);
  EXPECT_NEAR(got.b1, want.b1, tol);
  EXPECT_NEAR(got.b2, want.b2, tol);
  EXPECT_NEAR(got.a1, want.a1, tol);
  EXPECT_NEAR(got.a2, want.a2, tol);
}

inline bool sameCoeffs(const zd::BiquadCoeffs& a, const zd::BiquadCoeffs& b) {
  return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

inline std::vector<float> sine(double hz, double amplitude, std::size_t frames, double rate = 48000.0) {
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
  }
  return x;
}

// Something like a sung line: a harmonic series at about 180 Hz with vibrato and a 3 Hz
// syllable swell, hissy bursts every half second, short pauses. Seeded, so every run is alike.
inline std::vector<float> voiceLike(std::size_t frames, unsigned seed, double rate = 48000.0) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<float> x(frames);
  double phase = 0.0;
  float hiss = 0.0f;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += 2.0 * kPi * 180.0 * (1.0 + 0.01 * std::sin(2.0 * kPi * 5.0 * t)) / rate;
    double v = 0.0;
    for (int h = 1; h <= 24; ++h) v += std::sin(h * phase) / (h < 4 ? 1.0 : 0.25 * h * h);
    const double swell = 0.5 + 0.5 * std::sin(2.0 * kPi * 3.0 * t);
    const double tInHalf = std::fmod(t, 0.5);
    const bool burst = tInHalf > 0.40 && tInHalf < 0.46;
    const bool pause = tInHalf >= 0.46;
    const float n = noise(gen);
    hiss = n - hiss * 0.6f;  // a little brighter than white
    x[i] = pause ? 0.0f : static_cast<float>(burst ? 0.2 * hiss : 0.25 * swell * v);
  }
  return x;
}

}  // namespace dyntest
