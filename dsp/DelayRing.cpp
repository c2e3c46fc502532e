/*
 * Sizes, clears and frees the ring; a length of 1000 gives 1024 slots and a mask of 1023.
 */
#include "dsp/DelayRing.hpp"

#include <algorithm>

namespace zd {

void DelayRing::prepare(std::int64_t length) {
  std::uint32_t slots = 1;
  while (static_cast<std::int64_t>(slots) < length) slots <<= 1;
  data_.assign(slots, 0.0f);
  mask_ = slots - 1;
  index_ = 0;
}

void DelayRing::clear() noexcept {
  std::fill(data_.begin(), data_.end(), 0.0f);
  index_ = 0;
}

void DelayRing::release() noexcept {
  // Swapping with an empty vector drops the capacity too.
  std::vector<float>().swap(data_);
  mask_ = 0;
  index_ = 0;
}

}  // namespace zd
