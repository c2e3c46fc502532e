#pragma once
// The saturator's transfer curves, single precision.
#include <cmath>

namespace zd {

// The [7/6] Pade approximant of tanh, exactly +-1 beyond +-4.97.
// Written as selects so that loops over it vectorise; the rational part of a
// clipped value is computed and dropped.
inline float saturateTube(float x) noexcept {
  const float x2 = x * x;
  const float num = x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)));
  const float den = 135135.0f + x2 * (62370.0f + x2 * (3150.0f + x2 * 28.0f));
  const float r = num / den;
  const float high = x > 4.97f ? 1.0f : r;
  return x < -4.97f ? -1.0f : high;
}

// Four lanes of saturateTube at once, the same operations lane by lane.
typedef float Float4 __attribute__((vector_size(16)));
inline Float4 saturateTube4(Float4 x) noexcept {
  const Float4 x2 = x * x;
  const Float4 num = x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)));
  const Float4 den = 135135.0f + x2 * (62370.0f + x2 * (3150.0f + x2 * 28.0f));
  const Float4 r = num / den;
  const Float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  const Float4 high = x > 4.97f ? one : r;
  return x < -4.97f ? -one : high;
}

// x / (1 + x^4)^(1/4). The inverse square root gets one Newton step, as an
// estimate-and-refine would, but starts from the exact float value so that
// every machine gives the same bits.
inline float saturateGrit(float x) noexcept {
  const float x2 = x * x;
  const float q = std::sqrt(1.0f + x2 * x2);
  float r = 1.0f / std::sqrt(q);
  r = r * (1.5f - 0.5f * q * r * r);
  return x * r;
}

}  // namespace zd
