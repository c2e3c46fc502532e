#pragma once
// The Vora engine's percentile: the element at index floor(p/100 (n-1) + 0.5)
// of the ascending order, found by selection on the caller's copy. This is the
// rounded-index rule; the take analysis keeps its own truncating rule, and the
// two are not interchangeable.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zd::prep {

// Index of the p-th percentile (p in 0..100) of n >= 1 values, clamped to 0..n-1.
inline std::int64_t percentileRoundedIndex(std::int64_t n, float p) noexcept {
  const double k = std::floor(static_cast<double>(p) / 100.0 * static_cast<double>(n - 1) + 0.5);
  if (!(k > 0.0)) return 0;  // also NaN
  return k >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::int64_t>(k);
}

// values is taken by value and reordered; 0 for an empty list. percentileRounded(v, 50)
// is the median, the upper middle value for an even count.
inline float percentileRounded(std::vector<float> values, float p) {
  if (values.empty()) return 0.0f;
  const auto k = percentileRoundedIndex(static_cast<std::int64_t>(values.size()), p);
  const auto nth = values.begin() + k;
  std::nth_element(values.begin(), nth, values.end());
  return *nth;
}

}  // namespace zd::prep
