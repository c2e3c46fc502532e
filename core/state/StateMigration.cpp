/*
 * Completes a settings block read from a shorter stored form by working the absent fields out from
 * the ones it had. rederiveChainSettings compares the stored length with the first field of each
 * group: fillDynamicBands places the added bands around the stored EQ and de-esser frequencies,
 * and fillCalibration estimates make-ups and output gains from the compressor and saturation
 * fields. All of it edits the caller's block in place, and a last pass puts defaults over results
 * that are not finite.
 */
#include "core/state/StateMigration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fit/presets/GenreProfiles.hpp"
#include "fit/measure/Predictions.hpp"
#include "fit/presets/SyntheticVoice.hpp"

namespace zd {

namespace {

using namespace chain::idx;

// The fraction of a compressor's make-up that its light setting keeps.
constexpr float kLightMakeupShare = 0.57434916f;

// Truncates toward zero; values no int32 holds go to the nearest end.
int32_t truncated(float x) noexcept {
  // Written as a negated test so that NaN lands here too; casting NaN or an out-of-range float to
  // an integer is undefined.
  if (!(x > -2147483648.0f)) return x != x ? 0 : INT32_MIN;
  if (x >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(x);
}

void fillDynamicBands(chain::Settings& p, double fs) {
  p[kDynBand2Frequency] = std::clamp(p[eqField(kPresenceBand, kEqFrequency)], 2500.0f, 4800.0f);

  // With the body band at 220 Hz and the mud band at 300, 1.75 * 220 = 385 Hz wins.
  const float a = std::max(p[eqField(kMudBand, kEqFrequency)], 1.75f * p[eqField(kBodyBand, kEqFrequency)]);
  p[kDynBand1Frequency] = a < 200.0f ? 200.0f : std::min(a, 650.0f);

  const double hi = std::min(0.42 * std::max(fs, 44100.0), 11500.0);
  const double lo = std::min(hi, 7000.0);
  // A first de-esser at 6000 Hz puts the second at 8700 and its split at 6525; one at 4000 would
  // give 5800 and is raised to 7000.
  const double wanted = 1.45 * static_cast<double>(p[kDeEsser1Frequency]);
  p[kDeEsser2Frequency] = static_cast<float>(wanted < lo ? lo : std::min(wanted, hi));
  p[kDeEsser2Split] = std::clamp(0.75f * p[kDeEsser2Frequency], 5000.0f, 9000.0f);

  p[kDynBand1Q] = 1.4f;
  p[kDynBand1Threshold] = -5.0f;
  p[kDynBand1Range] = 0.0f;
  p[kDynBand2Q] = 1.4f;
  p[kDynBand2Threshold] = -16.5f;
  p[kDynBand2Range] = 0.0f;
  p[kDeEsser2Threshold] = -6.0f;
  p[kDeEsser2Range] = 0.0f;
  // The fitted thresholds repeat the three thresholds set above, so change them in pairs.
  p[kDynBand1FittedThreshold] = -5.0f;
  p[kDynBand2FittedThreshold] = -16.5f;
  p[kDeEsser2FittedThreshold] = -6.0f;

  fit::gaussianKernel24(&p[kDynBand1Histogram], -0.9f, 3.5f);
  fit::gaussianKernel24(&p[kDynBand2Histogram], -2.9f, 3.5f);
  fit::gaussianKernel24(&p[kDeEssHistogram], 0.0f, 4.0f);

  p[kFxPreset] = 0.0f;
  p[kGatedEqCompensation] = 0.0f;
  p[kCompensationToTonePath] = 0.0f;
  p[kCompensationToInput] = 0.0f;
}

void fillCalibration(chain::Settings& p) {
  p[kComp1MakeupLight] = kLightMakeupShare * p[kComp1Makeup];
  const float u = std::max(10.0f, 2.0f * p[kComp1WantedReduction]);
  // The floor of 0.5 keeps the division below finite when no reduction was wanted. A wanted 4
  // gives u = 10 and a ratio of 2.5, so the heavy make-up is about 2.08 times the normal one.
  const float v = std::max(p[kComp1WantedReduction], 0.5f);
  p[kComp1HeavyReduction] = u;
  p[kComp1MakeupHeavy] = p[kComp1Makeup] * std::pow(u / v, 0.8f);
  p[kComp2MakeupLight] = kLightMakeupShare * p[kComp2Makeup];
  const float h = std::max(8.0f, 2.0f * p[kComp2MeanReduction]);
  p[kComp2HeavyReduction] = h;
  p[kComp2MakeupHeavy] = p[kComp2Makeup] * std::pow(h / std::max(p[kComp2MeanReduction], 0.5f), 0.8f);

  // The plan's eight EQ bands against the same bands switched off.
  float plan[fit::kEqSetBands * fit::kEqBandFields];
  float allOff[fit::kEqSetBands * fit::kEqBandFields];
  std::copy_n(&p[kEqBands], fit::kEqSetBands * fit::kEqBandFields, plan);
  std::copy_n(plan, fit::kEqSetBands * fit::kEqBandFields, allOff);
  for (int band = 0; band < fit::kEqSetBands; ++band) allOff[band * fit::kEqBandFields + kEqOn] = 0.0f;

  const float g = fit::predictSaturationGain(p, truncated(p[kSaturationType]), p[kSaturationDrive], p[kSaturationMix]);
  p[kOutputCalibrationTonePath] = g;
  p[kSaturationLoudnessChange] = g;
  // The two band sets differ only in their on switches, so this adds the loudness change the EQ
  // makes to that of the saturation.
  p[kOutputCalibrationInput] = g + fit::predictEqLoudness(genericVoiceModel(), allOff, plan, 255u, true, 48000.0);

  p[kRecipeDynamicsLevelChange] = 0.0f;
  p[kRecipeEqLevelChange] = 0.0f;
  p[kLevelMatchOffset] = 0.0f;
}

}  // namespace

analysis::VoiceModel genericVoiceModel() { return fit::syntheticVoiceModel(fit::kIndustryVoice); }

void rederiveChainSettings(chain::Settings& block, int storedLength, double sampleRate) {
  // A length equal to a field's index means that field was not stored. Blocks short enough for
  // this test pass the next one too, and the bands go first because the saturation prediction is
  // handed the whole block.
  if (storedLength <= kDynBand1Frequency) fillDynamicBands(block, sampleRate);
  if (storedLength <= kComp1MakeupLight) fillCalibration(block);
  // Stored fields are finite but may be absurd, and a prediction over them can overflow: a
  // value the rules cannot give keeps its default, as a field missing from the text would.
  const chain::Settings defaults;
  for (int i = 0; i < chain::Settings::kSize; ++i) {
    if (!std::isfinite(block[i])) block[i] = defaults[i];
  }
}

}  // namespace zd
