#pragma once
// The one-pole peak follower of the dynamics stages: e = v + (e - v) * factor, with the rise
// factor while the level is above the envelope, else the fall factor. The factor is picked by
// a bit mask rather than a branch: on audio the comparison flips from sample to sample, where
// a branch would be mispredicted; the bits are those of the plain conditional.
#include <cstdint>
#include <cstring>

namespace zd {

// a when pick, else b, exactly.
inline float selectFloat(bool pick, float a, float b) noexcept {
  std::uint32_t ua, ub;
  std::memcpy(&ua, &a, sizeof ua);
  std::memcpy(&ub, &b, sizeof ub);
  const std::uint32_t mask = 0u - static_cast<std::uint32_t>(pick);
  const std::uint32_t u = (ua & mask) | (ub & ~mask);
  float r;
  std::memcpy(&r, &u, sizeof r);
  return r;
}

inline float followEnvelope(float envelope, float level, float rise, float fall) noexcept {
  return level + (envelope - level) * selectFloat(envelope < level, rise, fall);
}

}  // namespace zd
