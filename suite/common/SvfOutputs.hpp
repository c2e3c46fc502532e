#pragma once
// The low-pass and unscaled band outputs of a zd::SvfBandPass step, and its set-up from a
// frequency and a damping k (the low-end module gives k, not Q, and clamps the frequency to
// 5 Hz .. 0.49 fs).
#include <algorithm>
#include <cmath>

#include "dsp/filters/SvfBandPass.hpp"

namespace zd::suite {

struct SvfOutputs {
  float band;  // before scaling by k
  float low;
};

inline SvfOutputs svfRun(SvfBandPass& f, float x) noexcept {
  const float e = x - f.ic2eq;
  const float band = f.a1 * f.ic1eq + f.a2 * e;
  const float low = f.ic2eq + f.a2 * f.ic1eq + f.a3 * e;
  f.ic1eq = 2.0f * band - f.ic1eq;
  f.ic2eq = 2.0f * low - f.ic2eq;
  return {band, low};
}

inline float svfLowPass(SvfBandPass& f, float x) noexcept { return svfRun(f, x).low; }

inline float svfHighPass(SvfBandPass& f, float x) noexcept {
  const SvfOutputs o = svfRun(f, x);
  return x - f.k * o.band - o.low;
}

// tan(π f / fs) with f held to 5 Hz .. 0.49 fs.
inline double prewarp(double hz, double sampleRate) noexcept {
  const double f = std::min(std::max(hz, 5.0), 0.49 * sampleRate);
  return std::tan(3.14159265358979323846 * f / sampleRate);
}

// New coefficients; the states are kept.
inline void svfDesign(SvfBandPass& f, double hz, float k, double sampleRate) noexcept {
  const double g = prewarp(hz, sampleRate);
  const double a1 = 1.0 / (1.0 + g * (g + k));
  f.g = static_cast<float>(g);
  f.k = k;
  f.a1 = static_cast<float>(a1);
  f.a2 = static_cast<float>(g * a1);
  f.a3 = static_cast<float>(g * g * a1);
}

}  // namespace zd::suite
