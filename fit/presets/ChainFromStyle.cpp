/*
 * Builds a complete settings block by rule from a genre's style and a voice category's F0 and
 * sibilance frequency, without measuring a take. chainFromStyle passes one block through a series
 * of setters, each filling its own group of fields. Their order matters: the de-essers read EQ
 * frequencies placed earlier, and the loudness predictions compare the finished EQ bands. Where a
 * fit would measure levels, fixed assumptions such as a voice at -18 are used, and the send gains
 * come from impulse measures of the plate and echo.
 */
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
// Added to the echo's impulse measure both for the stored return loudness and for the send gain,
// so both uses have to keep the same offset.
constexpr float kEchoReturnOffset = -14.0f;
// The share of a compressor's make-up its light setting keeps.
constexpr float kLightMakeupShare = 0.3446095f;

float clampf(float v, float lo, float hi) noexcept { return std::min(hi, std::max(lo, v)); }

// One EQ band record; the slope is left at the default 24 dB/oct.
struct BandPlacement {
  // Filled by position in setEqBands, and all fields but the first are floats, so swapped values
  // would compile without complaint.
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

void setFrontEnd(chain::Settings& s, const GenreStyle& g, float f) noexcept {
  s[kChainOn] = 1.0f;
  s[kBuiltFromStyle] = 1.0f;
  s[kInputTrim] = 0.0f;
  s[kCleanupThreshold] = -62.0f;
  s[kCleanupRatio] = 2.0f;
  // Only 60 % of the style's range is used: a style value of 10 dB gives 6 dB.
  s[kCleanupRange] = 0.6f * g.cleanupRange;
  s[kRiderTarget] = -20.0f;
  s[kRiderRange] = g.riderRangeScale;
  s[kRiderGate] = -48.0f;
  s[kRiderSpeed] = g.riderSpeed;
  // The factors multiply to 1.092, so a 150 Hz voice gives about 164 Hz. The bounds take over
  // below roughly 110 Hz and above roughly 201 Hz.
  s[kPlosiveFrequency] = clampf(1.4f * (0.78f * f), 120.0f, 220.0f);
  s[kPlosiveThreshold] = 0.0f;
  s[kPlosiveRange] = 8.0f;
}

void setEqBands(chain::Settings& s, const GenreStyle& g, float f) noexcept {
  s[eqField(kLowCutBand, kEqOn)] = 1.0f;
  s[eqField(kLowCutBand, kEqType)] = static_cast<float>(kTypeLowCut);
  // The bounds come from the style, so this clamp has to cope with whatever pair it holds; if they
  // cross, the upper one wins.
  s[eqField(kLowCutBand, kEqFrequency)] = clampf(0.82f * f * g.lowCutFactor, g.lowCutLowerBound, g.lowCutUpperBound);
  s[eqField(kLowCutBand, kEqQ)] = 0.7071f;
  s[eqField(kLowCutBand, kEqSlope)] = g.lowCutSlope;
  s[eqField(kHighCutBand, kEqOn)] = 0.0f;
  s[eqField(kHighCutBand, kEqType)] = static_cast<float>(kTypeHighCut);
  s[eqField(kHighCutBand, kEqFrequency)] = 20000.0f;
  s[eqField(kHighCutBand, kEqQ)] = 0.7071f;
  s[eqField(kHighCutBand, kEqSlope)] = 12.0f;
  // Placed but off, so that the presets and the user's EQ have frequencies to work on.
  const float bell = static_cast<float>(kTypeBell);
  // All these frequencies follow the voice's F0 except presence and air, which are fixed. A 120 Hz
  // voice puts the low shelf near 108 Hz, body at 180, mud at 324 and box at 780 Hz.
  place(s, {kLowBand, static_cast<float>(kTypeLowShelf), clampf(0.902f * f, 70.0f, 260.0f), 0.7f, 0.0f, 0.0f});
  place(s, {kBodyBand, bell, clampf(1.5f * f, 110.0f, 420.0f), 1.0f, 0.0f, 0.0f});
  place(s, {kMudBand, bell, clampf(2.7f * f, 220.0f, 700.0f), 1.4f, 3.0f * g.bandDynamicsScale, -5.0f});
  place(s, {kBoxBand, bell, clampf(6.5f * f, 650.0f, 1500.0f), 1.5f, 0.0f, 0.0f});
  place(s, {kPresenceBand, bell, 3500.0f, 0.9f, 2.0f * g.bandDynamicsScale, -14.0f});
  place(s, {kAirBand, static_cast<float>(kTypeHighShelf), 11000.0f, 0.7f, 0.0f, 0.0f});
}

void setCompressors(chain::Settings& s, const GenreStyle& g) noexcept {
  s[kComp1Ratio] = g.comp1Ratio;
  s[kComp1Knee] = g.comp1Knee;
  s[kComp1Attack] = g.comp1Attack;
  s[kComp1Release] = g.comp1Release;
  s[kComp1Amount] = 1.0f;
  s[kComp1TypicalReduction] = s[kComp1WantedReduction] = s[kComp1TypicalReductionCopy] = g.comp1ReductionBase;
  s[kComp1MakeupPerDb] = 0.6f;
  s[kComp1Makeup] = 0.6f * g.comp1ReductionBase;
  // Dividing by 1 - 1/ratio turns a wanted reduction into the overshoot that produces it. With 3
  // dB wanted at ratio 4, the overshoot is 3 / 0.75 = 4 dB and the threshold lands at -10, so a
  // level of -6 is reduced by 3 dB, knee aside.
  s[kComp1Threshold] = -6.0f - g.comp1ReductionBase / compressorReductionDivisor(g.comp1Ratio);

  // The sum of both bounds, not their mean, hence the 0.5 where a reduction is meant. Bounds of 2
  // and 4 dB give c = 6, a typical reduction of 3 dB and a make-up of 3.6 dB, which is 1.2 per dB
  // of reduction.
  const float c = g.comp2ReductionLowerBound + g.comp2ReductionUpperBound;
  s[kComp2Ratio] = g.comp2Ratio;
  s[kComp2Knee] = g.comp2Knee;
  s[kComp2Attack] = g.comp2Attack;
  s[kComp2Release] = g.comp2Release;
  s[kComp2SlowRelease] = g.comp2SlowRelease;
  s[kComp2MakeupPerDb] = 1.2f;
  s[kComp2TypicalReduction] = s[kComp2MeanReduction] = s[kComp2MeanReductionCopy] = 0.5f * c;
  s[kComp2Makeup] = 0.6f * c;
  s[kComp2Threshold] = -15.0f - 0.5f * c / compressorReductionDivisor(g.comp2Ratio);

  // The make-up curves a fit measures, here set by rule.
  s[kComp1MakeupLight] = kLightMakeupShare * g.comp1ReductionBase;
  s[kComp1HeavyReduction] = std::max(10.0f, 2.0f * g.comp1ReductionBase);
  // Make-up grows with the 0.8 power of the reduction, so more slowly than the reduction itself. A
  // base of 3 dB has 1.8 dB of make-up; at the heavy 10 dB it becomes about 4.7 dB rather than 6.
  // The 0.5 floor matters for a base of 0, where zero times infinity would store a NaN.
  s[kComp1MakeupHeavy] =
      s[kComp1Makeup] * std::pow(s[kComp1HeavyReduction] / std::max(g.comp1ReductionBase, 0.5f), 0.8f);
  // With c = 6 this is about 2.07 dB against the normal 3.6, or 57 %, which is what the 0.8 power
  // gives at half the typical reduction. A change to the make-up per dB or to the power therefore
  // calls for a new share.
  s[kComp2MakeupLight] = kLightMakeupShare * c;
  s[kComp2HeavyReduction] = std::max(8.0f, c);
  s[kComp2MakeupHeavy] = s[kComp2Makeup] * std::pow(s[kComp2HeavyReduction] / std::max(0.5f * c, 0.5f), 0.8f);
}

void setDeEssers(chain::Settings& s, const GenreStyle& g, float z) noexcept {
  s[kDeEsser1Frequency] = z;
  s[kDeEsser1Split] = clampf(2.0f / 3.0f * z, 3000.0f, 8000.0f);
  s[kDeEsser1Ratio] = 5.0f;
  s[kDeEsser1Range] = g.deEsserRange;
  s[kDeEssExcessTarget] = g.deEsserTarget;
  // Each dB of target moves the threshold by 0.8 dB; a target of 4 gives -14.
  s[kDeEsser1Threshold] = 0.8f * g.deEsserTarget - 17.2f;
  s[kDeEsser1TypicalReduction] = 4.0f;

  // Requires setEqBands to have run on this block, since both frequencies are read back from it.
  // For a 120 Hz voice 1.75 * 180 = 315 loses to the mud band's 324 Hz, which becomes the first
  // dynamic band's frequency.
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
  // Derived from the clamped frequency just stored, not from z: a sibilance of 6500 Hz gives 9425
  // Hz and a split near 7069 Hz.
  s[kDeEsser2Split] = clampf(0.75f * s[kDeEsser2Frequency], 5000.0f, 9000.0f);
  s[kDeEsser2Threshold] = -6.0f;
  s[kDeEsser2Range] = 0.0f;
  // These three repeat the working thresholds set above, so a change to one of those numbers has
  // to be made here as well.
  s[kDynBand1FittedThreshold] = -5.0f;
  s[kDynBand2FittedThreshold] = -16.5f;
  s[kDeEsser2FittedThreshold] = -6.0f;
  s[kFxPreset] = s[kGatedEqCompensation] = s[kCompensationToTonePath] = s[kCompensationToInput] = 0.0f;

  gaussianKernel24(&s[kDynBand1Histogram], -0.9f, 3.5f);
  gaussianKernel24(&s[kDynBand2Histogram], -2.9f, 3.5f);
  gaussianKernel24(&s[kDeEssHistogram], 0.0f, 4.0f);
}

void setSaturationAndOutput(chain::Settings& s, const GenreStyle& g) noexcept {
  s[kSaturationType] = 0.0f;  // tube
  s[kSaturationDrive] = g.saturationDrive;
  s[kSaturationMix] = g.saturationMix;
  s[kSaturationAir] = g.saturationAir;
  // Copies kVoiceLevelBins values into consecutive fields, so the block needs that many slots in a
  // row from kVoiceHistogram on.
  std::copy_n(kFixedVoiceLevelHistogram, kVoiceLevelBins, &s[kVoiceHistogram]);
  s[kSaturationTone] = 3400.0f;
  s[kOutputGain] = 3.0f;
}

// The saturation's loudness change, and the EQ's: the bands as placed against the same
// bands all switched off, over the synthetic voice.
void setPredictions(chain::Settings& s, const GenreStyle& g, const analysis::VoiceModel& voice) {
  const float saturation = predictSaturationGain(s, 0, g.saturationDrive, g.saturationMix);
  s[kOutputCalibrationTonePath] = s[kSaturationLoudnessChange] = saturation;
  constexpr int kFloats = kEqSetBands * kEqBandFields;
  float before[kFloats];
  std::copy_n(&s[kEqBands], kFloats, before);
  // Only the on flags are cleared in the copy, so the comparison isolates what switching the bands
  // on does. Of the bands setEqBands places, just the low cut is on, so the placed but inactive
  // ones have equal flags on both sides.
  for (int band = 0; band < kEqSetBands; ++band) before[band * kEqBandFields + kEqOn] = 0.0f;
  s[kOutputCalibrationInput] = saturation + predictEqLoudness(voice, before, &s[kEqBands], 255u, true, 48000.0);
  s[kRecipeDynamicsLevelChange] = s[kRecipeEqLevelChange] = s[kLevelMatchOffset] = 0.0f;
}

void setSpace(chain::Settings& s, const GenreStyle& g) {
  s[kPlateSize] = g.plateSize;
  s[kPlateDecay] = g.plateDecay;
  s[kPlatePreDelay] = g.platePreDelay;
  s[kPlateLowCut] = g.plateLowCut;
  s[kPlateHighCut] = g.plateHighCut;
  s[kPlateDamping] = g.plateDamping;
  s[kPlateDuckDepth] = g.plateDuckDepth;
  s[kEchoTimeLeft] = g.echoTimeLeft;
  s[kEchoTimeRight] = g.echoTimeRight;
  s[kEchoFreeTime] = g.freeEchoTime;
  s[kEchoFeedback] = g.echoFeedback;
  s[kEchoCrossFeed] = g.echoCrossFeed;
  s[kEchoInputBalance] = g.echoInputBalance;
  s[kEchoLowCut] = g.echoLowCut;
  s[kEchoHighCut] = g.echoHighCut;
  s[kEchoDuckDepth] = g.echoDuckDepth;

  // The return loudness of each send, estimated from its impulse measure.
  s[kFxExcerptLoudness] = kAssumedVoiceLoudness;
  s[kPlateResponse] =
      measurePlate(g.plateSize, g.plateDecay, g.platePreDelay, g.plateLowCut, g.plateHighCut, g.plateDamping);
  // Reads the echo values back from the block, so it has to follow their assignment above. The
  // echo times are not passed, so they have no influence on this response.
  s[kEchoResponse] = measureEcho(s[kEchoFeedback], s[kEchoCrossFeed], s[kEchoLowCut], s[kEchoHighCut]);
  s[kPlateReturnLoudness] = s[kFxExcerptLoudness] + kPlateReturnOffset + s[kPlateResponse];
  s[kEchoReturnLoudness] = s[kEchoResponse] + kEchoReturnOffset + s[kFxExcerptLoudness];

  const float plateLevel = g.plateSendLevel, echoLevel = g.echoSendLevel;
  // The excerpt loudness cancels out, leaving the wanted level minus the return's offset and
  // response. A level of -20 with a response of 2 gives a return of -22 and a send of -20 - 18 +
  // 22 = -16 dB. An absent send gets -100, well below the -60 floor of a real one, so the two
  // cannot be confused.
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
  const GenreStyle& g = genreProfileFor(genre).style;
  const VoiceCategory voice = voiceCategoryFor(category);
  const float f = voice.f0Hz, z = voice.sibilanceHz;

  chain::Settings s;
  s[kGenre] = static_cast<float>(genre);
  // The tempo is only recorded here: setSpace copies the style's echo times unchanged, whatever
  // the tempo.
  s[kTempo] = static_cast<float>(tempo);
  s[kVoiceF0Median] = f;
  // The same -20 that setFrontEnd gives the rider as its target, so the assumed input already sits
  // at that target.
  s[kInputActiveLoudness] = -20.0f;
  setFrontEnd(s, g, f);
  setEqBands(s, g, f);
  setCompressors(s, g);
  setDeEssers(s, g, z);
  setSaturationAndOutput(s, g);
  // Has to come after the EQ and saturation setters, whose fields it reads from the block.
  setPredictions(s, g, syntheticVoiceModel(voice));
  setSpace(s, g);
  s[kOutputActiveLoudness] = kAssumedVoiceLoudness;
  return s;
}

}  // namespace zd::fit
