#pragma once
// What a captured reference vocal taught: 54 floats, float 0 > 0.5 meaning valid.
#include <type_traits>

namespace zd::fit {

struct ReferenceProfile {
  static constexpr int kSize = 54;
  static constexpr int kCurve = 1;  // 24 dB points on the third-octave centres
  static constexpr int kMask = 25;  // 24 flags: the curve point may serve as a target
  static constexpr int kF0 = 51;    // the reference voice's f0 median (Hz)
  float values[kSize];

  // All 0 except floats 49..52 = 4.5, 13, 150, 9.
  constexpr ReferenceProfile() noexcept : values{} {
    values[49] = 4.5f;
    values[50] = 13.0f;
    values[51] = 150.0f;
    values[52] = 9.0f;
  }

  constexpr float& operator[](int i) noexcept { return values[i]; }
  constexpr const float& operator[](int i) const noexcept { return values[i]; }
  constexpr bool valid() const noexcept { return values[0] > 0.5f; }
};

static_assert(sizeof(ReferenceProfile) == ReferenceProfile::kSize * sizeof(float));
static_assert(std::is_trivially_copyable_v<ReferenceProfile>);

}  // namespace zd::fit
