#pragma once
// The linear gain of every point of a dB curve, shared by the broadband and
// the band appliers.
#include <vector>

#include "dsp/FastMath.hpp"

namespace zd::prep {

// dB to linear gain for every point, once: the loop vectorises, and the
// appliers then only ramp between neighbours.
inline void pointGains(const std::vector<float>& curve, std::vector<float>& gains) {
  gains.resize(curve.size());
  const float* c = curve.data();
  float* g = gains.data();
  for (std::size_t j = 0; j < curve.size(); ++j) g[j] = fastPow2CurveOrder(c[j] * kDbToLog2);
}

}  // namespace zd::prep
