/*
 * Packs the three intent parameters into one integer and fingerprints the learned block's bytes,
 * so both can be compared as plain numbers.
 */
#include "fit/running/ChainCacheKey.hpp"

#include <algorithm>
#include <cmath>

#include "fit/running/Fnv1a.hpp"

namespace zd::fit {

namespace {

constexpr std::int32_t kDigits = 201;            // -100..100
constexpr std::int32_t kKeyOffset = 4060301;     // 100 * (201^2 + 201 + 1) + 1

// NaN and the infinities become 0, not the nearest limit.
std::int32_t rounded(float v) noexcept {
  // Parameters arrive within -100..100; anything else is held there.
  const float held = std::isfinite(v) ? std::clamp(v, -100.0f, 100.0f) : 0.0f;
  return static_cast<std::int32_t>(std::lroundf(held));
}

}  // namespace

std::int32_t intentKey(float tone, float density, float distance) noexcept {
  // All three at -100 give -4060300 + 4060301 = 1; all at 100 give 8120601, well inside int32.
  return rounded(tone) * kDigits * kDigits + rounded(density) * kDigits + rounded(distance) + kKeyOffset;
}

std::uint32_t learnedHash(const chain::Settings& learned) noexcept {
  return fnv1a(learned.data(), sizeof(float) * chain::Settings::kSize) | 1u;
}

}  // namespace zd::fit
