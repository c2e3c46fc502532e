/*
 * Sizes and empties the ring that push walks; its size minus one is the mask that wraps indices.
 */
#include "chain/front/LookaheadRing.hpp"

#include <algorithm>

namespace zd::chain {

void LookaheadRing::allocate(int64_t atLeast) {
  uint32_t size = 16;
  while (static_cast<int64_t>(size) < atLeast) size <<= 1;
  data.assign(size, 0.0f);
  mask = size - 1;
  index = 0;
}

void LookaheadRing::clear() noexcept {
  std::fill(data.begin(), data.end(), 0.0f);
  index = 0;
}

}  // namespace zd::chain
