#include "fit/presets/PresetRecipes.hpp"

#include <algorithm>
#include <cmath>

namespace zd::fit {

namespace {

using namespace chain::idx;

// A middle band is worth running when it boosts or cuts, or carries dynamics.
void switchByContent(chain::Settings& s, int band) {
  const bool active = std::fabs(s[eqField(band, kEqGain)]) > 0.05f || s[eqField(band, kEqDynamics)] > 0.01f;
  s[eqField(band, kEqOn)] = active ? 1.0f : 0.0f;
}

}  // namespace

void applyStylePresetTone(chain::Settings& out, const chain::Settings& learned, const StylePreset& style) {
  const float* s = style.s;

  out[eqField(kLowCutBand, kEqFrequency)] =
      std::clamp(s[8] * learned[eqField(kLowCutBand, kEqFrequency)], 30.0f, 600.0f);
  if (s[9] > 0.0f) out[eqField(kLowCutBand, kEqSlope)] = s[9];
  out[eqField(kLowCutBand, kEqOn)] = 1.0f;

  for (int band = kLowBand; band <= kAirBand; ++band) {
    float& gain = out[eqField(band, kEqGain)];
    gain = std::clamp(gain + s[band - kLowBand], -12.0f, 12.0f);
    switchByContent(out, band);
  }

  if (s[6] > 0.0f) out[eqField(kPresenceBand, kEqFrequency)] = s[6];
  if (s[7] > 0.0f) out[eqField(kAirBand, kEqFrequency)] = s[7];

  // A style that lifts the body without touching the mud still keeps the mud in check.
  const float mudGuard = -0.4f * s[1];
  if (s[1] > 1.0f && s[2] >= 0.0f && out[eqField(kMudBand, kEqGain)] > mudGuard) {
    out[eqField(kMudBand, kEqGain)] = mudGuard;
    out[eqField(kMudBand, kEqOn)] = 1.0f;
  }

  for (int band : {kLowBand, kMudBand, kPresenceBand}) {
    float& dynamics = out[eqField(band, kEqDynamics)];
    dynamics = std::clamp(dynamics * s[12], 0.0f, 9.0f);
    if (dynamics > 0.01f) out[eqField(band, kEqOn)] = 1.0f;
  }

  if (s[10] > 0.0f) {
    out[eqField(kHighCutBand, kEqOn)] = 1.0f;
    out[eqField(kHighCutBand, kEqFrequency)] = s[10];
    out[eqField(kHighCutBand, kEqSlope)] = s[11] > 0.0f ? s[11] : 24.0f;
  }
}

void recipeFromStylePreset(const StylePreset& style, float recipe[kRecipeValueCount]) {
  const float* s = style.s;
  float* r = recipe;
  std::copy(s + 13, s + 21, r);  // compressors and rider
  r[8] = 1.0f;
  r[9] = 1.0f;
  r[10] = s[21];
  r[11] = 0.0f;
  r[12] = 0.0f;
  r[13] = 0.0f;
  std::copy(s + 22, s + 30, r + 14);  // saturation and plate
  r[22] = s[30];
  r[23] = s[31];
  r[24] = 0.0f;
  std::copy(s + 32, s + 36, r + 25);  // echo
  r[29] = s[36];
  r[30] = 350.0f;
  r[31] = s[37];
  r[32] = s[38];
  r[33] = s[39];
  r[34] = 1.0f;
  r[35] = s[40];
}

void applyPresetRecipes(chain::Settings& out, const chain::Settings& learned, const StylePreset* style,
                        std::int32_t styleNumber, const FxPreset* fx, std::int32_t fxNumber, double sampleRate,
                        const analysis::VoiceModel& voice) {
  out = learned;
  out[kStylePreset] = style ? static_cast<float>(styleNumber) : 0.0f;
  out[kFxPreset] = fx ? static_cast<float>(fxNumber) : 0.0f;
  if (style) {
    applyStylePresetTone(out, learned, *style);
    float recipe[kRecipeValueCount];
    if (fx)
      std::copy(fx->values, fx->values + kRecipeValueCount, recipe);
    else
      recipeFromStylePreset(*style, recipe);
    fitPresetLevels(out, learned, recipe, voice, sampleRate);
  } else if (fx) {
    fitPresetLevels(out, learned, fx->values, voice, sampleRate);
  }
}

}  // namespace zd::fit
