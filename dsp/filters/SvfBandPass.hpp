#pragma once
// zd::SvfBandPass: the trapezoidal state-variable band-pass of the analysing modules, unity
// gain at its centre. Its user clamps the frequency (most keep it within 5 Hz .. 0.49 fs).
// A plain value; step never allocates.
#include <cmath>

namespace zd {

struct SvfBandPass {
  float g = 0.0f;
  float k = 0.0f;
  float a1 = 0.0f;
  float a2 = 0.0f;
  float a3 = 0.0f;
  float ic1eq = 0.0f;
  float ic2eq = 0.0f;

  void setup(double frequencyHz, double q, double sampleRate) noexcept {
    const double gd = std::tan(3.14159265358979323846 * frequencyHz / sampleRate);
    const double kd = 1.0 / q;
    const double a1d = 1.0 / (1.0 + gd * (gd + kd));
    g = static_cast<float>(gd);
    k = static_cast<float>(kd);
    a1 = static_cast<float>(a1d);
    a2 = static_cast<float>(gd * a1d);
    a3 = static_cast<float>(gd * gd * a1d);
  }

  void clear() noexcept { ic1eq = ic2eq = 0.0f; }

  // The band-pass output k × band for one input sample.
  float step(float x) noexcept {
    const float e = x - ic2eq;
    const float band = a1 * ic1eq + a2 * e;
    const float low = ic2eq + a2 * ic1eq + a3 * e;
    ic1eq = 2.0f * band - ic1eq;
    ic2eq = 2.0f * low - ic2eq;
    return k * band;
  }
};

}  // namespace zd
