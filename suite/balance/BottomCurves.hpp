#pragma once
// Two shaping rules of the low-end analysis, kept apart so that they can be checked alone: the
// 3 dB soft knee that turns "how far past its usual range" into a cut or a withheld boost, and
// the limit on the four overlapping mud bells' combined cut.
#include <algorithm>
#include <cstdlib>

namespace zd::suite {

// 0 below −1.5 dB, x above +1.5 dB, (x + 1.5)² / 6 between.
inline float lowEndKnee(float x) noexcept {
  if (2.0f * x <= -3.0f) return 0.0f;
  if (2.0f * x >= 3.0f) return x;
  return (x + 1.5f) * (x + 1.5f) / 6.0f;
}

// The combined cut at the four band centres and the three midpoints, with `spread` the
// response of one mud bell at 0 .. 6 half band steps; all four cuts are scaled down together
// when the largest combined value passes `limit`.
inline void limitMudSpread(const float cut[4], float limit, const float spread[7], float applied[4]) noexcept {
  float largest = 0.0f;
  for (int halfSteps = 0; halfSteps <= 6; ++halfSteps) {
    float combined = 0.0f;
    for (int i = 0; i < 4; ++i) combined += spread[std::abs(halfSteps - 2 * i)] * cut[i];
    largest = std::max(largest, combined);
  }
  const float scale = (largest > limit && largest > 1e-6f) ? limit / largest : 1.0f;
  for (int i = 0; i < 4; ++i) applied[i] = scale * cut[i];
}

}  // namespace zd::suite
