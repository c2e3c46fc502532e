#pragma once
// The style and FX preset tables that the running chain layers on a learned chain.
//
// Constant data, read from any thread. Style preset parameter value v (1..300) selects
// kStylePresets[v - 1], FX preset value v selects kFxPresets[v - 1]; 0 selects none.
// The rows are written by tools/make_presets from per-family recipes and per-variant
// rules (fit/presets/StylePresets.cpp and fit/presets/FxPresets.cpp are its output; do not edit them).

#include <cstdint>

namespace zd::fit {

// name: "<family> - <variant>"; description: the family sentence, a blank and the variant
// sentence. s[0..5] EQ band 1..6 gain offsets (dB), s[6], s[7] band 5 and 6 frequencies
// (Hz, 0 = keep), s[8] low-cut frequency factor, s[9] low-cut slope (0 = keep), s[10]
// high-cut frequency (Hz, 0 = keep), s[11] high-cut slope, s[12] dynamics factor of bands
// 1, 3, 5, s[13..40] the FX recipe used when no FX preset is selected.
struct StylePreset {
  const char* name;
  const char* description;
  std::int32_t category;  // 0 Male, 1 Female, 2 Industry
  float s[41];
};

// values[0..35] the recipe in the order the preset levels read it; values[36] is 0 and unread.
struct FxPreset {
  const char* name;
  const char* description;
  std::int32_t category;  // 0 FENO, 1 Lead, 2 Hook, 3 Dynamics, 4 Space, 5 Color
  float values[37];
};

inline constexpr int kStylePresetCount = 300;
inline constexpr int kFxPresetCount = 300;
inline constexpr int kStyleValueCount = 41;
inline constexpr int kFxValueCount = 37;
inline constexpr int kStyleCategoryCount = 3;
inline constexpr int kFxCategoryCount = 6;

inline constexpr const char* kStyleCategoryNames[kStyleCategoryCount] = {"Male", "Female", "Industry"};
inline constexpr const char* kFxCategoryNames[kFxCategoryCount] = {"FENO", "Lead", "Hook",
                                                                   "Dynamics", "Space", "Color"};

extern const StylePreset kStylePresets[kStylePresetCount];
extern const FxPreset kFxPresets[kFxPresetCount];

// The row a preset parameter value selects, or null for 0 (values are clamped to 0..300).
inline const StylePreset* stylePresetForValue(int value) noexcept {
  if (value <= 0) return nullptr;
  return &kStylePresets[(value > kStylePresetCount ? kStylePresetCount : value) - 1];
}

inline const FxPreset* fxPresetForValue(int value) noexcept {
  if (value <= 0) return nullptr;
  return &kFxPresets[(value > kFxPresetCount ? kFxPresetCount : value) - 1];
}

}  // namespace zd::fit
