/*
 * Turns a learned chain's settings into the settings for a chosen style and FX preset.
 * applyPresetRecipes copies the learned block, records the preset numbers, lets
 * applyStylePresetTone move the equaliser, then hands one recipe to fitPresetLevels. The learned
 * block stays unchanged beside the copy as the reference for both steps. The tone step adds gains
 * to whatever the output holds, so it must start from a fresh copy.
 */
#include "fit/presets/PresetRecipes.hpp"

#include <algorithm>
#include <cmath>

namespace zd::fit {

namespace {

using namespace chain::idx;

// A middle band is worth running when it boosts or cuts, or carries dynamics.
void switchByContent(chain::Settings& s, int band) {
  // A learned +2 dB with a -2 dB offset ends at 0 dB, so the band goes off unless its dynamics
  // exceed 0.01.
  const bool active = std::fabs(s[eqField(band, kEqGain)]) > 0.05f || s[eqField(band, kEqDynamics)] > 0.01f;
  s[eqField(band, kEqOn)] = active ? 1.0f : 0.0f;
}

}  // namespace

void applyStylePresetTone(chain::Settings& out, const chain::Settings& learned, const StylePreset& style) {
  const StyleTone& t = style.tone;

  // Scaled from the learned frequency, then held to 30..600 Hz: a factor of 1.5 on 80 Hz gives 120
  // Hz, and 0.2 gives 30 Hz rather than 16.
  out[eqField(kLowCutBand, kEqFrequency)] =
      std::clamp(t.lowCutFactor * learned[eqField(kLowCutBand, kEqFrequency)], 30.0f, 600.0f);
  if (t.lowCutSlope > 0.0f) out[eqField(kLowCutBand, kEqSlope)] = t.lowCutSlope;
  out[eqField(kLowCutBand, kEqOn)] = 1.0f;

  const struct {
    int band;
    float offset;
  } gains[] = {{kLowBand, t.lowGain}, {kBodyBand, t.bodyGain},         {kMudBand, t.mudGain},
               {kBoxBand, t.boxGain}, {kPresenceBand, t.presenceGain}, {kAirBand, t.airGain}};
  for (const auto& [band, offset] : gains) {
    // A reference into out, so the clamped sum is already stored when switchByContent reads the
    // band.
    float& gain = out[eqField(band, kEqGain)];
    gain = std::clamp(gain + offset, -12.0f, 12.0f);
    switchByContent(out, band);
  }

  if (t.presenceFrequency > 0.0f) out[eqField(kPresenceBand, kEqFrequency)] = t.presenceFrequency;
  if (t.airFrequency > 0.0f) out[eqField(kAirBand, kEqFrequency)] = t.airFrequency;

  // A style that lifts the body without touching the mud still keeps the mud in check.
  const float mudGuard = -0.4f * t.bodyGain;
  // A body lift of 2.5 dB puts the guard at -1 dB: a mud gain of 0 drops to -1, while one already
  // at -3 stays. Running after the gain loop, it tests the final mud gain.
  if (t.bodyGain > 1.0f && t.mudGain >= 0.0f && out[eqField(kMudBand, kEqGain)] > mudGuard) {
    out[eqField(kMudBand, kEqGain)] = mudGuard;
    out[eqField(kMudBand, kEqOn)] = 1.0f;
  }

  for (int band : {kLowBand, kMudBand, kPresenceBand}) {
    float& dynamics = out[eqField(band, kEqDynamics)];
    dynamics = std::clamp(dynamics * t.dynamicsFactor, 0.0f, 9.0f);
    // Only ever switches a band on, so one running for its gain alone keeps running.
    if (dynamics > 0.01f) out[eqField(band, kEqOn)] = 1.0f;
  }

  // With a frequency of 0 the learned switch, frequency and slope all stay.
  if (t.highCutFrequency > 0.0f) {
    out[eqField(kHighCutBand, kEqOn)] = 1.0f;
    out[eqField(kHighCutBand, kEqFrequency)] = t.highCutFrequency;
    out[eqField(kHighCutBand, kEqSlope)] = t.highCutSlope > 0.0f ? t.highCutSlope : 24.0f;
  }
}

// Fields that a style lacks get constants here; the echo low cut and ADT width match what FxRecipe
// documents for 0. Designated initializers must keep the declaration order of FxRecipe.
FxRecipe recipeFromStylePreset(const StylePreset& style) {
  const StyleRecipe& s = style.recipe;
  return {
      .comp1Ratio = s.comp1Ratio,
      .comp1Attack = s.comp1Attack,
      .comp1Release = s.comp1Release,
      .comp1TargetReduction = s.comp1TargetReduction,
      .comp1Amount = s.comp1Amount,
      .comp2Ratio = s.comp2Ratio,
      .comp2TargetReduction = s.comp2TargetReduction,
      .riderRangeFactor = s.riderRangeFactor,
      .cleanupRangeFactor = 1.0f,
      .plosiveRangeFactor = 1.0f,
      .deEsserOffset = s.deEsserOffset,
      .deEsser2Range = 0.0f,
      .dynamicBand2Range = 0.0f,
      .dynamicBand1Range = 0.0f,
      .saturationAir = s.saturationAir,
      .saturationType = s.saturationType,
      .saturationDrive = s.saturationDrive,
      .saturationMix = s.saturationMix,
      .plateSize = s.plateSize,
      .plateDecay = s.plateDecay,
      .platePreDelay = s.platePreDelay,
      .plateLevel = s.plateLevel,
      .plateDamping = s.plateDamping,
      .plateLowCut = s.plateLowCut,
      .plateHighCut = 0.0f,  // by the plate's size
      .echoDivision = s.echoDivision,
      .slapTime = s.slapTime,
      .echoFeedback = s.echoFeedback,
      .echoLevel = s.echoLevel,
      .echoCrossFeed = s.echoCrossFeed,
      .echoLowCut = 350.0f,
      .echoHighCut = s.echoHighCut,
      .duckDepth = s.duckDepth,
      .adtSend = s.adtSend,
      .adtWidth = 1.0f,
      .outputTrim = s.outputTrim,
  };
}

void applyPresetRecipes(chain::Settings& out, const chain::Settings& learned, const StylePreset* style,
                        std::int32_t styleNumber, const FxPreset* fx, std::int32_t fxNumber, double sampleRate,
                        const analysis::VoiceModel& voice) {
  // Without either preset, the result is this copy with both preset numbers at 0.
  out = learned;
  out[kStylePreset] = style ? static_cast<float>(styleNumber) : 0.0f;
  out[kFxPreset] = fx ? static_cast<float>(fxNumber) : 0.0f;
  if (style) {
    applyStylePresetTone(out, learned, *style);
    // An FX preset replaces the style's recipe whole, with no blending, while the style's tone
    // still applies.
    const FxRecipe recipe = fx ? fx->recipe : recipeFromStylePreset(*style);
    fitPresetLevels(out, learned, recipe, voice, sampleRate);
  } else if (fx) {
    fitPresetLevels(out, learned, fx->recipe, voice, sampleRate);
  }
}

}  // namespace zd::fit
