#pragma once
// Table builders shared by the radix-2 transforms.
#include <vector>

namespace zd::detail {

// Entry j is j with its lowest B bits reversed, B the smallest integer with
// 2^B >= n.
inline void buildBitReverse(std::vector<int>& out, int n) {
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  out.assign(static_cast<std::size_t>(n), 0);
  for (int j = 0; j < n; ++j) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((j >> b) & 1) << (bits - 1 - b);
    out[static_cast<std::size_t>(j)] = r;
  }
}

}  // namespace zd::detail
