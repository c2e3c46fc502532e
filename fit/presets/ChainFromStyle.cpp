#include "fit/presets/ChainFromStyle.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/VoiceModel.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/measure/FxSendMeasures.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/measure/Predictions.hpp"
#include "fit/presets/SyntheticVoice.hpp"

namespace zd::fit {
namespace {

using namespace chain::idx;

// The assumed voice loudness the send calibration works from.
constexpr float kAssumedVoiceLoudness = -18.0f;
// dB below the excerpt loudness of a plate and an echo return, from their impulse measures.
constexpr float kPlateReturnOffset = -6.0f;
constexpr float kEchoReturnOffset = -14.0f;
// The share of a compressor's make-up its light setting keeps.
constexpr float kLightMakeupShare = 0.3446095f;

float clampf(float v, float lo, float hi) noexcept { return std::min(hi, std::max(lo, v)); }

// One EQ band record; the slope is left at the default 24 dB/oct.
struct BandPlacement {
  int band;
  float type;
  float frequency;
  float q;
  float dynamics;
  float extra;
};

void place(chain::Settings& s, const BandPlacement& b) noexcept {
  s[eqField(b.band, kEqOn)] = 0.0f;
  s[eqField(b.band, kEqType)] = b.type;
  s[eqField(b.band, kEqFrequency)] = b.frequency;
  s[eqField(b.band, kEqGain)] = 0.0f;
  s[eqField(b.band, kEqQ)] = b.q;
  s[eqField(b.band, kEqSlope)] = 24.0f;
  s[eqField(b.band, kEqDynamics)] = b.dynamics;
  s[eqField(b.band, kEqExtra)] = b.extra;
}

void setFrontEnd(chain::Settings& s, const float* g, float f) noexcept {
  s[kChainOn] = 1.0f;
  s[kBuiltFromStyle] = 1.0f;
  s[kInputTrim] = 0.0f;
  s[kCleanupThreshold] = -62.0f;
  s[kCleanupRatio] = 2.0f;
  s[kCleanupRange] = 0.6f * g[5];
  s[kRiderTarget] = -20.0f;
  s[kRiderRange] = g[6];
  s[kRiderGate] = -48.0f;
  s[kRiderSpeed] = g[7];
  s[kPlosiveFrequency] = clampf(1.4f * (0.78f * f), 120.0f, 220.0f);
  s[kPlosiveThreshold] = 0.0f;
  s[kPlosiveRange] = 8.0f;
}

void setEqBands(chain::Settings& s, const float* g, float f) noexcept {
  s[eqField(kLowCutBand, kEqOn)] = 1.0f;
  s[eqField(kLowCutBand, kEqType)] = static_cast<float>(kTypeLowCut);
  s[eqField(kLowCutBand, kEqFrequency)] = clampf(0.82f * f * g[1], g[2], g[3]);
  s[eqField(kLowCutBand, kEqQ)] = 0.7071f;
  s[eqField(kLowCutBand, kEqSlope)] = g[44];
  s[eqField(kHighCutBand, kEqOn)] = 0.0f;
  s[eqField(kHighCutBand, kEqType)] = static_cast<float>(kTypeHighCut);
  s[eqField(kHighCutBand, kEqFrequency)] = 20000.0f;
  s[eqField(kHighCutBand, kEqQ)] = 0.7071f;
  s[eqField(kHighCutBand, kEqSlope)] = 12.0f;
  // Placed but off, so that the presets and the user's EQ have frequencies to work on.
  const float bell = static_cast<float>(kTypeBell);
  place(s, {kLowBand, static_cast<float>(kTypeLowShelf), clampf(0.902f * f, 70.0f, 260.0f), 0.7f, 0.0f, 0.0f});
  place(s, {kBodyBand, bell, clampf(1.5f * f, 110.0f, 420.0f), 1.0f, 0.0f, 0.0f});
  place(s, {kMudBand, bell, clampf(2.7f * f, 220.0f, 700.0f), 1.4f, 3.0f * g[45], -5.0f});
  place(s, {kBoxBand, bell, clampf(6.5f * f, 650.0f, 1500.0f), 1.5f, 0.0f, 0.0f});
  place(s, {kPresenceBand, bell, 3500.0f, 0.9f, 2.0f * g[45], -14.0f});
  place(s, {kAirBand, static_cast<float>(kTypeHighShelf), 11000.0f, 0.7f, 0.0f, 0.0f});
}

void setCompressors(chain::Settings& s, const float* g) noexcept {
  s[kComp1Ratio] = g[8];
  s[kComp1Knee] = g[9];
  s[kComp1Attack] = g[10];
  s[kComp1Release] = g[11];
  s[kComp1Amount] = 1.0f;
  s[kComp1TypicalReduction] = s[kComp1WantedReduction] = s[kComp1TypicalReductionCopy] = g[12];
  s[kComp1MakeupPerDb] = 0.6f;
  s[kComp1Makeup] = 0.6f * g[12];
  s[kComp1Threshold] = -6.0f - g[12] / compressorReductionDivisor(g[8]);

  const float c = g[21] + g[22];
  s[kComp2Ratio] = g[15];
  s[kComp2Knee] = g[16];
  s[kComp2Attack] = g[17];
  s[kComp2Release] = g[18];
  s[kComp2SlowRelease] = g[19];
  s[kComp2MakeupPerDb] = 1.2f;
  s[kComp2TypicalReduction] = s[kComp2MeanReduction] = s[kComp2MeanReductionCopy] = 0.5f * c;
  s[kComp2Makeup] = 0.6f * c;
  s[kComp2Threshold] = -15.0f - 0.5f * c / compressorReductionDivisor(g[15]);

  // The make-up curves a fit measures, here set by rule.
  s[kComp1MakeupLight] = kLightMakeupShare * g[12];
  s[kComp1HeavyReduction] = std::max(10.0f, 2.0f * g[12]);
  s[kComp1MakeupHeavy] = s[kComp1Makeup] * std::pow(s[kComp1HeavyReduction] / std::max(g[12], 0.5f), 0.8f);
  s[kComp2MakeupLight] = kLightMakeupShare * c;
  s[kComp2HeavyReduction] = std::max(8.0f, c);
  s[kComp2MakeupHeavy] = s[kComp2Makeup] * std::pow(s[kComp2HeavyReduction] / std::max(0.5f * c, 0.5f), 0.8f);
}

void setDeEssers(chain::Settings& s, const float* g, float z) noexcept {
  s[kDeEsser1Frequency] = z;
  s[kDeEsser1Split] = clampf(2.0f / 3.0f * z, 3000.0f, 8000.0f);
  s[kDeEsser1Ratio] = 5.0f;
  s[kDeEsser1Range] = g[24];
  s[kDeEssExcessTarget] = g[23];
  s[kDeEsser1Threshold] = 0.8f * g[23] - 17.2f;
  s[kDeEsser1TypicalReduction] = 4.0f;

  const float body = s[eqField(kBodyBand, kEqFrequency)];
  const float mud = s[eqField(kMudBand, kEqFrequency)];
  s[kDynBand1Frequency] = clampf(std::max(1.75f * body, mud), 200.0f, 650.0f);
  s[kDynBand1Q] = 1.4f;
  s[kDynBand1Threshold] = -5.0f;
  s[kDynBand1Range] = 0.0f;
  s[kDynBand2Frequency] = 3500.0f;
  s[kDynBand2Q] = 1.4f;
  s[kDynBand2Threshold] = -16.5f;
  s[kDynBand2Range] = 0.0f;
  s[kDeEsser2Frequency] = clampf(1.45f * z, 7000.0f, 11500.0f);
  s[kDeEsser2Split] = clampf(0.75f * s[kDeEsser2Frequency], 5000.0f, 9000.0f);
  s[kDeEsser2Threshold] = -6.0f;
  s[kDeEsser2Range] = 0.0f;
  s[kDynBand1FittedThreshold] = -5.0f;
  s[kDynBand2FittedThreshold] = -16.5f;
  s[kDeEsser2FittedThreshold] = -6.0f;
  s[kFxPreset] = s[kGatedEqCompensation] = s[kCompensationToTonePath] = s[kCompensationToInput] = 0.0f;

  gaussianKernel24(&s[kDynBand1Histogram], -0.9f, 3.5f);
  gaussianKernel24(&s[kDynBand2Histogram], -2.9f, 3.5f);
  gaussianKernel24(&s[kDeEssHistogram], 0.0f, 4.0f);
}

void setSaturationAndOutput(chain::Settings& s, const float* g) noexcept {
  s[kSaturationType] = 0.0f;  // tube
  s[kSaturationDrive] = g[25];
  s[kSaturationMix] = g[26];
  s[kSaturationAir] = g[46];
  std::copy_n(kFixedVoiceLevelHistogram, kVoiceLevelBins, &s[kVoiceHistogram]);
  s[kSaturationTone] = 3400.0f;
  s[kOutputGain] = 3.0f;
}

// The saturation's loudness change, and the EQ's: the bands as placed against the same
// bands all switched off, over the synthetic voice.
void setPredictions(chain::Settings& s, const float* g, const analysis::VoiceModel& voice) {
  const float saturation = predictSaturationGain(s, 0, g[25], g[26]);
  s[kOutputCalibrationTonePath] = s[kSaturationLoudnessChange] = saturation;
  constexpr int kFloats = kEqSetBands * kEqBandFields;
  float before[kFloats];
  std::copy_n(&s[kEqBands], kFloats, before);
  for (int band = 0; band < kEqSetBands; ++band) before[band * kEqBandFields + kEqOn] = 0.0f;
  s[kOutputCalibrationInput] = saturation + predictEqLoudness(voice, before, &s[kEqBands], 255u, true, 48000.0);
  s[kRecipeDynamicsLevelChange] = s[kRecipeEqLevelChange] = s[kLevelMatchOffset] = 0.0f;
}

void setSpace(chain::Settings& s, const float* g) {
  s[kPlateSize] = g[47];
  s[kPlateDecay] = g[27];
  s[kPlatePreDelay] = g[28];
  s[kPlateLowCut] = g[29];
  s[kPlateHighCut] = g[30];
  s[kPlateDamping] = g[31];
  s[kPlateDuckDepth] = g[33];
  s[kEchoTimeLeft] = g[34];
  s[kEchoTimeRight] = g[35];
  s[kEchoFreeTime] = g[36];
  s[kEchoFeedback] = g[37];
  s[kEchoCrossFeed] = g[38];
  s[kEchoInputBalance] = g[39];
  s[kEchoLowCut] = g[40];
  s[kEchoHighCut] = g[41];
  s[kEchoDuckDepth] = g[43];

  // The return loudness of each send, estimated from its impulse measure.
  s[kFxExcerptLoudness] = kAssumedVoiceLoudness;
  s[kPlateResponse] = measurePlate(g[47], g[27], g[28], g[29], g[30], g[31]);
  s[kEchoResponse] = measureEcho(s[kEchoFeedback], s[kEchoCrossFeed], s[kEchoLowCut], s[kEchoHighCut]);
  s[kPlateReturnLoudness] = s[kFxExcerptLoudness] + kPlateReturnOffset + s[kPlateResponse];
  s[kEchoReturnLoudness] = s[kEchoResponse] + kEchoReturnOffset + s[kFxExcerptLoudness];

  const float plateLevel = g[32], echoLevel = g[42];
  s[kPlateSend] =
      plateLevel <= -99.0f ? -100.0f
                           : clampf(plateLevel + s[kFxExcerptLoudness] - s[kPlateReturnLoudness], -60.0f, 12.0f);
  s[kEchoSend] = echoLevel <= -99.0f
                     ? -100.0f
                     : clampf(echoLevel - (s[kEchoResponse] + kEchoReturnOffset), -60.0f, 12.0f);
}

}  // namespace

float compressorReductionDivisor(float ratio) noexcept { return std::max(1.0f - 1.0f / ratio, 0.1f); }

chain::Settings chainFromStyle(std::int32_t genre, std::int32_t category, double tempo) {
  const float* g = genreProfileFor(genre).style;
  const VoiceCategory voice = voiceCategoryFor(category);
  const float f = voice.f0Hz, z = voice.sibilanceHz;

  chain::Settings s;
  s[kGenre] = static_cast<float>(genre);
  s[kTempo] = static_cast<float>(tempo);
  s[kVoiceF0Median] = f;
  s[kInputActiveLoudness] = -20.0f;
  setFrontEnd(s, g, f);
  setEqBands(s, g, f);
  setCompressors(s, g);
  setDeEssers(s, g, z);
  setSaturationAndOutput(s, g);
  setPredictions(s, g, syntheticVoiceModel(voice));
  setSpace(s, g);
  s[kOutputActiveLoudness] = kAssumedVoiceLoudness;
  return s;
}

}  // namespace zd::fit
