#include "fit/running/UserControls.hpp"

#include <algorithm>
#include <cmath>

#include "chain/TonePlan.hpp"
#include "fit/measure/Predictions.hpp"

namespace zd::fit {

namespace {

using namespace chain::idx;

// The tone EQ bands and the high cut: what the tone amount and the user's EQ add on top.
constexpr uint32_t kToneBands = (1u << kBodyBand) | (1u << kPresenceBand) | (1u << kAirBand) | (1u << kHighCutBand);
constexpr uint32_t kAllBands = 0xFFu;

// A prediction over damaged band records or histograms may be undefined; it then moves nothing.
float definedOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

float compensation(double db) { return static_cast<float>(std::clamp(db, -12.0, 12.0)); }

}  // namespace

void applyControls(chain::Settings& block, const chain::Controls& controls, const chain::EqAdjust& adjust,
                   const analysis::VoiceModel& voice, double sampleRate) {
  const double fs = std::max(sampleRate, 44100.0);
  chain::TonePlan plan;
  chain::buildTonePlan(plan, block, controls, adjust, fs);
  const float* planned = plan.band[0];

  float bypassed[kUserEqBandCount * kRecordStride];
  std::copy(planned, planned + kUserEqBandCount * kRecordStride, bypassed);
  for (int band = 0; band < kUserEqBandCount; ++band) bypassed[band * kRecordStride + kEqOn] = 0.0f;
  const double toneEq = definedOr0(predictEqLoudness(voice, bypassed, planned, kToneBands, true, fs));

  const float mix = std::clamp(controls.saturationFactor, 0.0f, 2.0f) * block[kSaturationMix];
  const double saturation =
      static_cast<double>(definedOr0(predictSaturationGain(
          block, static_cast<std::int32_t>(std::lroundf(block[kSaturationType])), block[kSaturationDrive], mix))) -
      block[kSaturationLoudnessChange];

  const double eqChange = definedOr0(predictEqLoudness(voice, block.eqBand(0), planned, kAllBands, true, fs));

  // The sums run in double so that damaged figures in the block cannot overflow them.
  const double matchOffset = block[kLevelMatchOffset];
  const double dynamics = block[kRecipeDynamicsLevelChange];
  block[kGatedEqCompensation] = compensation(0.8 * toneEq - 0.6 * matchOffset - 0.4);
  block[kCompensationToTonePath] = compensation(saturation + dynamics + block[kOutputCalibrationTonePath]);
  block[kCompensationToInput] = compensation(saturation + dynamics + eqChange - matchOffset +
                                             block[kOutputCalibrationInput] + block[kRecipeEqLevelChange]);
}

}  // namespace zd::fit
