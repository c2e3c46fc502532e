// The level side of a preset recipe: everything a recipe sets besides the tone, relative to what
// the fit measured on the take.
#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/measure/FxSendMeasures.hpp"
#include "fit/presets/PresetMakeup.hpp"
#include "fit/presets/PresetRecipes.hpp"
#include "fit/measure/Predictions.hpp"
#include "fit/presets/ThresholdForReduction.hpp"

namespace zd::fit {

namespace {

using namespace chain::idx;

// One bit per EQ band. These bands count in the level shift handed to the compressors; the higher
// bands enter only the overall EQ level change.
constexpr uint32_t kBandsLowAndMid = (1u << kLowCutBand) | (1u << kLowBand) | (1u << kMudBand) | (1u << kBoxBand);
constexpr uint32_t kAllBands = 0xFFu;
constexpr float kNoSend = -100.0f;
constexpr float kAbsentLevel = -99.0f;  // a recipe level at or below this has no such effect

// Learned values read from a damaged state may be any finite floats; a sum of them is kept
// within the float range so the block stays finite (the engine clamps every value it reads).
float stored(double v) {
  // Callers add up in double, so the sum itself cannot overflow; the clamp has to come before the
  // cast, because converting a double outside the float range is undefined.
  constexpr double kLargest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -kLargest, kLargest));
}

// A prediction over damaged band records or histograms may be undefined; it then moves nothing.
float definedOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

// Threshold offset per dB of wanted reduction is 1 / slope.
float reductionSlope(float ratio) { return std::max(1.0f - 1.0f / std::max(ratio, 1.0f), 0.1f); }

// Steeper ratios get a narrower knee; the limits belong to the steeper side, so a ratio of exactly
// 5 gives 4.
float compressorKnee(float ratio) {
  if (ratio >= 8.0f) return 3.0f;
  if (ratio >= 5.0f) return 4.0f;
  return 6.0f;
}

// The factors do not rise with the division number: 7 and 8 are the shortest. Division 1 does not
// arrive here, as fitEcho treats it as a slap with a free time, and an unknown number counts as 1.
float echoTimeFactor(long division) {
  switch (division) {
    case 2: return 0.5f;
    case 3: return 0.75f;
    case 4: return 1.0f;
    case 5: return 1.5f;
    case 6: return 2.0f;
    case 7: return 0.25f;
    case 8: return 1.0f / 3.0f;
    default: return 1.0f;
  }
}

// Stands in when the recipe names no high cut. Sizes of exactly 0.7 and 1.2 still get 8000 Hz.
float plateHighCutForSize(float size) {
  if (size < 0.7f) return 6500.0f;
  if (size > 1.2f) return 7500.0f;
  return 8000.0f;
}

float saturationPrediction(const chain::Settings& s) {
  return definedOr0(predictSaturationGain(s, static_cast<std::int32_t>(std::lroundf(s[kSaturationType])),
                                          s[kSaturationDrive], s[kSaturationMix]));
}

// The EQ change between the learned and the new band records, at a band's frequency against
// 1 kHz, where the fit measured the band's levels.
struct EqShift {
  // Both pointers look into the caller's settings, which must outlive this object. The new bands
  // must be final before it is built, since atReference is taken once while at() reads the bands
  // again on each call.
  const float* before;
  const float* after;
  double rate;
  float atReference;

  // Members are initialised in the order they are declared, and at() reads the first three, so
  // atReference must stay the last one.
  EqShift(const chain::Settings& learned, const chain::Settings& out, double fs)
      : before(learned.eqBand(0)), after(out.eqBand(0)), rate(fs), atReference(at(1000.0)) {}

  float at(double f) const { return definedOr0(eqSetDifferenceDb(before, after, rate, f)); }
  // The frequency is capped below half the sample rate, at 19845 Hz for 44.1 kHz. A change of 3 dB
  // at the band and 1 dB at 1 kHz gives 2 dB.
  float relative(float frequency) const {
    return definedOr0(at(std::min(0.45 * rate, static_cast<double>(frequency))) - atReference);
  }
};

// Each range is clamped first, because the wanted reduction is a share of it: 55 % for band 1, 30
// % for band 2 and half for de-esser 2. A band 1 range of 6 dB thus aims at 3.3 dB. The threshold
// is solved on the learned histogram and then moved with the EQ change at the band's new
// frequency, which must already be set in o.
void fitBandThresholds(chain::Settings& o, const chain::Settings& l, const FxRecipe& r, const EqShift& eq) {
  o[kDynBand1Range] = std::clamp(r.dynamicBand1Range, 0.0f, 12.0f);
  o[kDynBand1Threshold] = solveThresholdForReduction(&l[kDynBand1Histogram], 0, l[kDynBand1FittedThreshold],
                                                     o[kDynBand1Range], 0.55f * o[kDynBand1Range]) +
                          eq.relative(o[kDynBand1Frequency]);
  o[kDynBand2Range] = std::clamp(r.dynamicBand2Range, 0.0f, 10.0f);
  o[kDynBand2Threshold] = solveThresholdForReduction(&l[kDynBand2Histogram], 0, l[kDynBand2FittedThreshold],
                                                     o[kDynBand2Range], 0.3f * o[kDynBand2Range]) +
                          eq.relative(o[kDynBand2Frequency]);
  o[kDeEsser2Range] = std::clamp(r.deEsser2Range, 0.0f, 14.0f);
  o[kDeEsser2Threshold] = solveThresholdForReduction(&l[kDeEssHistogram], 1, l[kDeEsser2FittedThreshold],
                                                     o[kDeEsser2Range], 0.5f * o[kDeEsser2Range]) +
                          eq.relative(o[kDeEsser2Frequency]);
}

// Compressor 1; returns the level change of its parallel mix.
float fitCompressor1(chain::Settings& o, const chain::Settings& l, const FxRecipe& r, float loudnessShift) {
  o[kComp1Ratio] = r.comp1Ratio;
  o[kComp1Attack] = r.comp1Attack;
  o[kComp1Release] = r.comp1Release;
  const float amount = std::clamp(r.comp1Amount, 0.0f, 1.0f);
  o[kComp1Amount] = amount;
  o[kComp1Knee] = compressorKnee(r.comp1Ratio);
  o[kComp1WantedReduction] = o[kComp1TypicalReduction] = o[kComp1TypicalReductionCopy] = r.comp1TargetReduction;
  // Takes the learned reduction's offset out and puts the new one in. With a learned threshold of
  // -20, 4 dB at ratio 4 (slope 0.75), a shift of 1 and a wanted 6 dB at ratio 3 (slope 0.667),
  // this gives -20 + 1 + 5.33 - 9 = -22.67.
  o[kComp1Threshold] = stored(static_cast<double>(l[kComp1Threshold]) + loudnessShift +
                              l[kComp1WantedReduction] / static_cast<double>(reductionSlope(l[kComp1Ratio])) -
                              r.comp1TargetReduction / reductionSlope(r.comp1Ratio));

  const MakeupCurve curve{l[kComp1Makeup], l[kComp1WantedReduction], l[kComp1MakeupLight], l[kComp1HeavyReduction],
                          l[kComp1MakeupHeavy]};
  const double w = makeupForReduction(curve, r.comp1TargetReduction);
  // The make-up shrinks with the amount but keeps a floor of 35 %: an amount of 0.5 applies 0.675
  // of it.
  o[kComp1Makeup] = static_cast<float>(std::clamp((0.65 * amount + 0.35) * w, 0.0, 18.0));
  // At full amount there is no dry share, so the mix changes no level.
  if (!(amount < 0.999f)) return 0.0f;
  return static_cast<float>(10.0 * std::log10(1.0 - amount + amount * std::pow(10.0, (o[kComp1Makeup] - w) / 20.0)));
}

// Moves the threshold as fitCompressor1 does, but has no parallel amount and leaves attack,
// release and knee as they stand in o. At ratio 2 the slope is 0.5, so each dB of wanted reduction
// lowers the threshold by 2 dB.
void fitCompressor2(chain::Settings& o, const chain::Settings& l, const FxRecipe& r, float loudnessShift) {
  o[kComp2Ratio] = r.comp2Ratio;
  o[kComp2MeanReduction] = o[kComp2TypicalReduction] = o[kComp2MeanReductionCopy] = r.comp2TargetReduction;
  o[kComp2Threshold] = stored(static_cast<double>(l[kComp2Threshold]) + loudnessShift +
                              l[kComp2MeanReduction] / static_cast<double>(reductionSlope(l[kComp2Ratio])) -
                              r.comp2TargetReduction / reductionSlope(r.comp2Ratio));
  const MakeupCurve curve{l[kComp2Makeup], l[kComp2MeanReduction], l[kComp2MakeupLight], l[kComp2HeavyReduction],
                          l[kComp2MakeupHeavy]};
  o[kComp2Makeup] = static_cast<float>(std::clamp(makeupForReduction(curve, r.comp2TargetReduction), 0.0, 18.0));
}

// Without a plate only the send is written and the other plate values stay as they were. Otherwise
// the steps build on each other: settings, response, return loudness, send. The new duck depth
// must already be in o.
void fitPlate(chain::Settings& o, const chain::Settings& l, const FxRecipe& r) {
  if (!(r.plateLevel > kAbsentLevel)) {
    o[kPlateSend] = kNoSend;
    return;
  }
  o[kPlateSize] = r.plateSize;
  o[kPlateDecay] = r.plateDecay;
  o[kPlatePreDelay] = r.platePreDelay;
  o[kPlateDamping] = r.plateDamping;
  o[kPlateLowCut] = r.plateLowCut;
  o[kPlateHighCut] = r.plateHighCut > 0.0f ? r.plateHighCut : plateHighCutForSize(r.plateSize);
  o[kPlateResponse] = measurePlate(o[kPlateSize], o[kPlateDecay], o[kPlatePreDelay], o[kPlateLowCut],
                                   o[kPlateHighCut], o[kPlateDamping]);
  // The return keeps its fitted balance against the voice: it moves with the plate's own
  // response, and a deeper duck lowers the heard return by about half its change.
  o[kPlateReturnLoudness] =
      stored(static_cast<double>(o[kPlateResponse]) + l[kPlateReturnLoudness] - l[kPlateResponse] -
             0.5 * (static_cast<double>(o[kPlateDuckDepth]) - l[kPlateDuckDepth]));
  // The send makes up what the return lacks: a level of -20 against an excerpt at -18 and a return
  // at -25 gives -13 dB.
  o[kPlateSend] = std::clamp(r.plateLevel + l[kFxExcerptLoudness] - o[kPlateReturnLoudness], -60.0f, 12.0f);
}

void fitEcho(chain::Settings& o, const chain::Settings& l, const FxRecipe& r) {
  if (!(r.echoLevel > kAbsentLevel)) {
    o[kEchoSend] = kNoSend;
    return;
  }
  // The recipe holds the division as a float, hence the rounding. Division 1 sets a free time (100
  // if none is given) and leaves the factor at 1; the others clear the free time and use the
  // factor.
  const long division = std::lroundf(r.echoDivision);
  float timeFactor = 1.0f;
  if (division == 1) {
    o[kEchoFreeTime] = r.slapTime > 0.0f ? r.slapTime : 100.0f;
  } else {
    o[kEchoFreeTime] = 0.0f;
    timeFactor = echoTimeFactor(division);
  }
  o[kEchoTimeLeft] = o[kEchoTimeRight] = timeFactor;
  o[kEchoFeedback] = r.echoFeedback;
  o[kEchoCrossFeed] = r.echoCrossFeed;
  o[kEchoInputBalance] = r.echoCrossFeed > 0.3f ? 0.75f : 0.5f;
  o[kEchoLowCut] = r.echoLowCut > 0.0f ? r.echoLowCut : 350.0f;
  o[kEchoHighCut] = r.echoHighCut;
  // The echo time is no input here, so slap and divided echoes with equal feedback, cross feed and
  // cuts measure alike.
  o[kEchoResponse] = measureEcho(o[kEchoFeedback], o[kEchoCrossFeed], o[kEchoLowCut], o[kEchoHighCut]);
  o[kEchoReturnLoudness] =
      stored(static_cast<double>(o[kEchoResponse]) + l[kEchoReturnLoudness] - l[kEchoResponse] -
             0.5 * (static_cast<double>(o[kEchoDuckDepth]) - l[kEchoDuckDepth]));
  o[kEchoSend] = std::clamp(r.echoLevel + l[kFxExcerptLoudness] - o[kEchoReturnLoudness], -60.0f, 12.0f);
}

}  // namespace

// Needs out with its new EQ bands and dynamic band and de-esser frequencies already set, as they
// are read here and not written. learned must be a different object: its old values are still read
// after their counterparts in out are overwritten.
void fitPresetLevels(chain::Settings& out, const chain::Settings& learned, const FxRecipe& recipe,
                     const analysis::VoiceModel& voice, double sampleRate) {
  const double fs = std::max(sampleRate, 44100.0);
  const FxRecipe& r = recipe;
  chain::Settings& o = out;
  const chain::Settings& l = learned;
  const EqShift eq(l, o, fs);

  fitBandThresholds(o, l, r, eq);

  // The same share of the range that fitBandThresholds aims at, so it must follow that call.
  const float band1Depth = 0.55f * o[kDynBand1Range];
  const float loudnessShift =
      definedOr0(predictEqLoudness(voice, l.eqBand(0), o.eqBand(0), kBandsLowAndMid, false, fs)) +
      definedOr0(predictBandLoudness(voice, false, fs, o[kDynBand1Frequency], o[kDynBand1Q], band1Depth));

  const float parallelChange = fitCompressor1(o, l, r, loudnessShift);
  fitCompressor2(o, l, r, loudnessShift);

  o[kRiderRange] = std::clamp(r.riderRangeFactor * l[kRiderRange], 0.0f, 12.0f);
  o[kCleanupRange] = std::clamp(r.cleanupRangeFactor * l[kCleanupRange], 0.0f, 20.0f);
  o[kPlosiveRange] = std::clamp(r.plosiveRangeFactor * l[kPlosiveRange], 0.0f, 18.0f);

  // Only a negative offset asks for more de-essing. An offset of -2 lowers the threshold by 2.5 dB
  // and widens the range by 2 dB; +2 raises the threshold by 2.5 dB and adds nothing to the range.
  const float deEssMore = std::max(-r.deEsserOffset, 0.0f);
  o[kDeEssExcessTarget] = stored(static_cast<double>(l[kDeEssExcessTarget]) + r.deEsserOffset);
  o[kDeEsser1Threshold] =
      stored(static_cast<double>(l[kDeEsser1Threshold]) + eq.relative(o[kDeEsser1Frequency]) + 1.25 * r.deEsserOffset);
  o[kDeEsser1Range] = std::clamp(l[kDeEsser1Range] + deEssMore, 4.0f, 16.0f);

  o[kSaturationType] = r.saturationType;
  o[kSaturationDrive] = r.saturationDrive;
  o[kSaturationMix] = r.saturationMix;
  // A voice with little above 9 kHz gets half the air: there is little there to lift.
  using analysis::VoiceModel;
  // Without a valid voice model the recipe's air is kept in full.
  const bool dullVoice = voice[VoiceModel::kValid] > 0.5f && voice[VoiceModel::kUpperLimit] < 9000.0f;
  o[kSaturationAir] = dullVoice ? 0.5f * r.saturationAir : r.saturationAir;

  o[kRecipeDynamicsLevelChange] =
      parallelChange +
      definedOr0(predictBandLoudness(voice, true, fs, o[kDynBand2Frequency], o[kDynBand2Q], 0.3f * o[kDynBand2Range])) -
      0.02f * o[kDeEsser2Range] - 0.045f * deEssMore +
      0.8f * definedOr0(predictBandLoudness(voice, true, fs, o[kDynBand1Frequency], o[kDynBand1Q], band1Depth));
  o[kRecipeEqLevelChange] = definedOr0(predictEqLoudness(voice, l.eqBand(0), o.eqBand(0), kAllBands, true, fs));
  o[kLevelMatchOffset] = 0.0f;

  // Cancels the predicted level changes, so it must follow the saturation and both level change
  // values. Saturation going from 1 to 2 dB, EQ +1.5 and dynamics -0.5 give 1 - 3 = -2 dB on top
  // of the learned gain and the trim.
  o[kOutputGain] = std::clamp(saturationPrediction(l) -
                                  (saturationPrediction(o) + o[kRecipeEqLevelChange] + o[kRecipeDynamicsLevelChange]) +
                                  l[kOutputGain] + r.outputTrim,
                              -24.0f, 24.0f);

  // Must come before fitPlate and fitEcho, whose return loudness depends on the duck depths. A
  // depth of 0 keeps those already in out.
  if (r.duckDepth > 0.0f) {
    o[kPlateDuckDepth] = r.duckDepth;
    o[kEchoDuckDepth] = r.duckDepth + 2.0f;
  }
  fitPlate(o, l, r);
  fitEcho(o, l, r);

  o[kAdtSend] = r.adtSend > kAbsentLevel ? r.adtSend : kNoSend;
  o[kAdtWidth] = r.adtWidth > 0.0f ? r.adtWidth : 1.0f;
}

}  // namespace zd::fit
