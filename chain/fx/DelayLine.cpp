/*
 * Sizes the buffer to a power of two so that mask, size minus one, wraps indices with a bit-and;
 * after release, allocate must run before reads or writes.
 */
#include "chain/fx/DelayLine.hpp"

#include <algorithm>

namespace zd::chain {

void DelayLine::allocate(int64_t atLeast) {
  uint32_t size = 16;
  while (static_cast<int64_t>(size) < atLeast) size <<= 1;
  data.assign(size, 0.0f);
  mask = size - 1;
  index = 0;
}

void DelayLine::clear() noexcept {
  std::fill(data.begin(), data.end(), 0.0f);
  index = 0;
}

void DelayLine::release() noexcept {
  std::vector<float>().swap(data);
  mask = 0;
  index = 0;
}

}  // namespace zd::chain
