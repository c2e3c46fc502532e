/*
 * Generators return fresh buffers and seed their own engine on each call, so they share no state
 * and equal arguments repeat the same samples within one build; rmsDb reads a buffer's level back
 * in dB.
 */
#pragma once
// Test signals for the master tests: seeded white and pink noise and sines, as float buffers.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace mastertest {

inline std::vector<float> sine(std::size_t frames, double hz, double amplitude, double fs) {
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / fs));
  }
  return x;
}

inline std::vector<float> whiteNoise(std::size_t frames, double amplitude, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<float> x(frames);
  for (float& v : x) v = static_cast<float>(amplitude * u(gen));
  return x;
}

// Pink (-3 dB per octave) noise scaled to the given RMS (Paul Kellet's refined filter).
inline std::vector<float> pinkNoise(std::size_t frames, double rms, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> n(0.0, 1.0);
  std::vector<double> y(frames);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, sum = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double w = n(gen);
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    y[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    // Set after y[i] is formed, so b6 carries the previous sample's noise; moving it up would
    // remove that one-sample delay.
    b6 = w * 0.115926;
    sum += y[i] * y[i];
  }
  // Scaling by the measured RMS makes the whole buffer hit the target for any seed, though shorter
  // stretches may differ.
  const double scale = rms / std::sqrt(sum / static_cast<double>(frames));
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) x[i] = static_cast<float>(y[i] * scale);
  return x;
}

inline double rmsDb(const float* x, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<double>(x[i]) * x[i];
  // The 1e-30 floor keeps silence finite, at -300 dB; n must be above 0.
  return 10.0 * std::log10(s / static_cast<double>(n) + 1e-30);
}

}  // namespace mastertest
