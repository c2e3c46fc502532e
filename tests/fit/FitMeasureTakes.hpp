#pragma once
// Small takes for the fit measure tests: a take analysis with every frame of
// one class, and plain test signals.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::test {

inline analysis::TakeAnalysis classedTake(std::size_t frames, analysis::FrameClass c, double rate = 48000.0) {
  analysis::TakeAnalysis take;
  take.sampleRate = rate;
  take.frameLength = 4096;
  take.hop = 2048;
  take.frameClasses.assign(frames, analysis::classByte(c));
  return take;
}

inline std::vector<float> sine(std::size_t n, double hz, double amplitude, double rate = 48000.0) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return x;
}

// Uniform white noise of the given peak, from a fixed seed.
inline std::vector<float> whiteNoise(std::size_t n, double peak, std::uint32_t seed = 11) {
  std::vector<float> x(n);
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(peak * (2.0 * ((seed >> 8) / 16777216.0) - 1.0));
  }
  return x;
}

}  // namespace zd::test
