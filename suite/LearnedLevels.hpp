#pragma once
// The suite learned-level block: 213 floats that the rack's in-the-mix context learns and the
// plug-in state carries (two copies, "suite" key). A plain value record.
#include <type_traits>

namespace zd::suite {

struct LearnedLevels {
  static constexpr int kSize = 213;
  float values[kSize];

  // 0: 0; 1, 2: -100; 3: -120; 4..9: 0; 10: -120; 11, 12: -100; 13..115: 0;
  // 116..123: -120; 124..139: -200; 140: 0; 141..143: -200; 144..212: 0.
  constexpr LearnedLevels() noexcept : values{} {
    values[1] = values[2] = -100.0f;
    values[3] = -120.0f;
    values[10] = -120.0f;
    values[11] = values[12] = -100.0f;
    for (int i = 116; i <= 123; ++i) values[i] = -120.0f;
    for (int i = 124; i <= 139; ++i) values[i] = -200.0f;
    for (int i = 141; i <= 143; ++i) values[i] = -200.0f;
  }

  constexpr float& operator[](int i) noexcept { return values[i]; }
  constexpr const float& operator[](int i) const noexcept { return values[i]; }
};

static_assert(sizeof(LearnedLevels) == LearnedLevels::kSize * sizeof(float));
static_assert(std::is_trivially_copyable_v<LearnedLevels>);

}  // namespace zd::suite
