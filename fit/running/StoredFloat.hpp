#pragma once
// A sum worked out in double and stored as a float: finite inputs can add up beyond the float
// range, and a block value of +-inf would reach every later step that reads it.
#include <algorithm>
#include <limits>

namespace zd::fit {

inline float storedFloat(double value) noexcept {
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(value, -kMax, kMax));
}

}  // namespace zd::fit
