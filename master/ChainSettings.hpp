#pragma once
// The one description of a master: 94 floats addressed through
// ChainSettingsLayout.hpp, and the user's master choices. Plain values; every
// reader sanitises its copy before using it.
#include <array>
#include <cstddef>
#include <type_traits>

#include "master/ChainSettingsLayout.hpp"

namespace zd::master {

struct ChainSettings {
  std::array<float, settings::kCount> values;

  // The defaults the master engine starts from (on 0, −14 LUFS, −1 dBTP, every stage on).
  ChainSettings();

  float& operator[](int i) { return values[static_cast<std::size_t>(i)]; }
  float operator[](int i) const { return values[static_cast<std::size_t>(i)]; }
  float* data() { return values.data(); }
  const float* data() const { return values.data(); }
  static constexpr int size() { return settings::kCount; }

  // Limits every value to its range: switches to 0/1, band types and the glue
  // mode rounded (halves away from zero), NaN to each value's substitute.
  void sanitize();
  // The same for the one value at `index`.
  void sanitize(int index);

  // The range sanitize limits value `index` to; false for an index outside the layout.
  static bool range(int index, float& lo, float& hi) noexcept;
};

static_assert(sizeof(ChainSettings) == sizeof(float) * settings::kCount);
static_assert(std::is_trivially_copyable_v<ChainSettings>);

}  // namespace zd::master
