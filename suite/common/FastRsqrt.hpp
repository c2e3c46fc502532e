#pragma once
// zd::suite::rsqrtNewton: 1/√x from the float bit estimate refined by one Newton step
// (relative error under 0.2 %), for positive finite x. The low-end module's shelf design and
// its warmth curve share it so that both round alike.
#include <cstdint>
#include <cstring>

namespace zd::suite {

inline float rsqrtNewton(float x) noexcept {
  std::uint32_t i;
  std::memcpy(&i, &x, sizeof i);
  i = 0x5f3759dfu - (i >> 1);
  float y;
  std::memcpy(&y, &i, sizeof y);
  return y * (1.5f - 0.5f * x * y * y);
}

}  // namespace zd::suite
