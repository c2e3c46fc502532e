#pragma once
// zd::chain::LookaheadRing: the delay line of a stage whose detector runs ahead of its audio
// (the cleanup expander, the level rider): one channel, a power-of-two length and a mask.
#include <cstdint>
#include <vector>

namespace zd::chain {

struct LookaheadRing {
  std::vector<float> data;
  uint32_t mask = 0;
  uint32_t index = 0;

  // Allocates the smallest power of two that is at least 16 and at least atLeast, zeroed.
  void allocate(int64_t atLeast);
  void clear() noexcept;

  // Writes x and returns the sample written lookahead samples earlier (x itself for 0).
  float push(float x, int32_t lookahead) noexcept {
    data[index] = x;
    index = (index + 1u) & mask;
    return data[(index - 1u - static_cast<uint32_t>(lookahead)) & mask];
  }
};

}  // namespace zd::chain
