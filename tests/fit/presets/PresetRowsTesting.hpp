#pragma once
// Helpers of the preset table tests: a row by its parameter value (1-based, as the preset
// parameters count) and a style's six band gain offsets as one list.
#include <array>

#include "fit/presets/PresetTables.hpp"

namespace zd::fit::test {

inline const StylePreset& style(int row) { return kStylePresets[row - 1]; }
inline const FxPreset& effect(int row) { return kFxPresets[row - 1]; }

// The six EQ band gain offsets of a style's tone, low to air.
inline std::array<float, 6> gains(const StyleTone& t) {
  return {t.lowGain, t.bodyGain, t.mudGain, t.boxGain, t.presenceGain, t.airGain};
}

}  // namespace zd::fit::test
