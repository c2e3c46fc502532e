#pragma once
// zd::xorshift32: the small random generator of the modulation modules. Advances the 32-bit
// state (which must not be 0) and returns the new value.
#include <cstdint>

namespace zd {

inline std::uint32_t xorshift32(std::uint32_t& state) noexcept {
  std::uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return x;
}

}  // namespace zd
