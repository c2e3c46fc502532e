#pragma once
// The style and FX preset tables that the running chain layers on a learned chain.
//
// Constant data, read from any thread. Style preset parameter value v (1..300) selects
// kStylePresets[v - 1], FX preset value v selects kFxPresets[v - 1]; 0 selects none.
// The rows are written by tools/make_presets from per-family recipes and per-variant
// rules (fit/presets/StylePresets.cpp and fit/presets/FxPresets.cpp are its output; do not edit them).

#include <cstdint>

namespace zd::fit {

// The tone move of a style preset (dB unless marked otherwise; a frequency or a low-cut slope
// of 0 keeps the learned one).
struct StyleTone {
  float lowGain;  // gain offsets of the EQ bands low .. air
  float bodyGain;
  float mudGain;
  float boxGain;
  float presenceGain;
  float airGain;
  float presenceFrequency;  // Hz
  float airFrequency;       // Hz
  float lowCutFactor;       // times the learned low-cut frequency
  float lowCutSlope;        // dB per octave
  float highCutFrequency;   // Hz; 0 keeps the high cut as fitted
  float highCutSlope;       // dB per octave; 0: 24
  float dynamicsFactor;     // of the low, mud and presence bands' dynamics
};

// The FX recipe a style preset carries for use without an FX preset: the part of an FxRecipe
// a style sets, under the same names.
struct StyleRecipe {
  float comp1Ratio;
  float comp1Attack;   // ms
  float comp1Release;  // ms
  float comp1TargetReduction;
  float comp1Amount;  // 0..1
  float comp2Ratio;
  float comp2TargetReduction;
  float riderRangeFactor;
  float deEsserOffset;  // negative de-esses more
  float saturationAir;
  float saturationType;
  float saturationDrive;
  float saturationMix;
  float plateSize;
  float plateDecay;     // s
  float platePreDelay;  // ms
  float plateLevel;     // relative to the voice; -99 or less: no plate
  float plateDamping;
  float plateLowCut;   // Hz
  float echoDivision;  // index: 1 slap, 2 .. 8 note divisions
  float slapTime;      // ms
  float echoFeedback;
  float echoLevel;  // relative to the voice; -99 or less: no echo
  float echoCrossFeed;
  float echoHighCut;  // Hz
  float duckDepth;    // 0 keeps the learned depths
  float adtSend;      // -99 or less: off
  float outputTrim;
};

// name: "<family> - <variant>"; description: the family sentence, a blank and the variant
// sentence.
struct StylePreset {
  const char* name;
  const char* description;
  std::int32_t category;  // 0 Male, 1 Female, 2 Industry
  StyleTone tone;
  StyleRecipe recipe;
};

// A whole FX recipe of dynamics, de-essing, saturation and space, as the preset levels apply it
// (dB unless marked otherwise).
struct FxRecipe {
  float comp1Ratio;
  float comp1Attack;   // ms
  float comp1Release;  // ms
  float comp1TargetReduction;
  float comp1Amount;  // 0..1
  float comp2Ratio;
  float comp2TargetReduction;
  float riderRangeFactor;
  float cleanupRangeFactor;
  float plosiveRangeFactor;
  float deEsserOffset;  // negative de-esses more
  float deEsser2Range;
  float dynamicBand2Range;
  float dynamicBand1Range;
  float saturationAir;
  float saturationType;
  float saturationDrive;
  float saturationMix;
  float plateSize;
  float plateDecay;     // s
  float platePreDelay;  // ms
  float plateLevel;     // relative to the voice; -99 or less: no plate
  float plateDamping;
  float plateLowCut;   // Hz
  float plateHighCut;  // Hz; 0: by size
  float echoDivision;  // index: 1 slap, 2 .. 8 note divisions
  float slapTime;      // ms; 0: 100
  float echoFeedback;
  float echoLevel;  // relative to the voice; -99 or less: no echo
  float echoCrossFeed;
  float echoLowCut;   // Hz; 0: 350
  float echoHighCut;  // Hz
  float duckDepth;    // 0 keeps the learned depths
  float adtSend;      // -99 or less: off
  float adtWidth;     // 0: 1
  float outputTrim;
};

struct FxPreset {
  const char* name;
  const char* description;
  std::int32_t category;  // 0 FENO, 1 Lead, 2 Hook, 3 Dynamics, 4 Space, 5 Color
  FxRecipe recipe;
  float unused;  // 0 in every row; nothing reads it
};

inline constexpr int kStylePresetCount = 300;
inline constexpr int kFxPresetCount = 300;
// The values of a row: a style preset's tone and recipe; an FX preset's recipe and its unused value.
inline constexpr int kStyleValueCount = 41;
inline constexpr int kRecipeValueCount = 36;
inline constexpr int kFxValueCount = kRecipeValueCount + 1;
static_assert(sizeof(StyleTone) + sizeof(StyleRecipe) == kStyleValueCount * sizeof(float),
              "a style preset value is one float field");
static_assert(sizeof(FxRecipe) == kRecipeValueCount * sizeof(float), "a recipe value is one float field");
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
