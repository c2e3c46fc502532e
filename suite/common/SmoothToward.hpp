#pragma once
// zd::suite::smoothToward: one step of a setting's one-pole glide toward its target, landing
// on the target once within `snap` of it.
#include <cmath>

namespace zd::suite {

inline void smoothToward(float& current, float target, float coeff, float snap) noexcept {
  if (current == target) return;
  if (std::fabs(target - current) <= snap) {
    current = target;
  } else {
    current += (target - current) * coeff;
  }
}

}  // namespace zd::suite
