// The stages of a fit from the de-esser on: the de-esser and the sibilance bank, saturation,
// the output level and its calibrations, the breaths, and the space and FX sends.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "analysis/AnalyzerMeasures.hpp"
#include "analysis/VoiceModel.hpp"
#include "chain/StageSetup.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "fit/BreathSearch.hpp"
#include "fit/FitContext.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/PipelineRules.hpp"
#include "fit/bank/BankStages.hpp"
#include "fit/measure/FxSendMeasures.hpp"
#include "fit/measure/Predictions.hpp"
#include "fit/measure/StageRender.hpp"
#include "fit/output/FxSendLoudness.hpp"
#include "fit/output/OutputCalibration.hpp"
#include "fit/output/SpaceFit.hpp"
#include "fit/sibilance/DeEssFollowUp.hpp"
#include "fit/sibilance/DeEsserFit.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

// How far the intent's tone move shifts the esses' allowed level at frequency: its curve there,
// less what it moves the voice the esses are measured against (a tilt that lifts the highs
// takes the low mids, where a voice's level sits, the other way).
float essShiftAt(const FitContext& c, float frequency) {
  return thirdOctaveCurveAt(c.intentCurve, frequency) -
         intentVoiceMoveDb(c.intentCurve, c.take.bandCentres, c.take.longTermSpectrum);
}
float essShiftFor(const FitContext& c) { return essShiftAt(c, deEsserFrequencyFor(c.take, c.out)); }

}  // namespace

void deEsserStage(FitContext& c) {
  const float target = deEsserTarget(c.reference != nullptr, c.reference != nullptr ? (*c.reference)[50] : 0.0f,
                                     c.row.style.deEsserTarget);
  // The esses follow the intent's tone move at the de-esser's frequency; with a reference the
  // genre's allowance gives way to the reference's own level, which the excess target carries.
  EssAllowance allowance;
  allowance.genreAllowance = c.reference == nullptr;
  allowance.allowedShiftDb = essShiftFor(c);
  fitDeEsser(c.take, c.working, c.block, c.out, c.sampleRate, target, c.row.style.deEsserRange, allowance);
  trace(c, "de-esser");
}

void sibilanceBankStage(FitContext& c) {
  if (c.probing != nullptr) {
    c.probing->wait();
    c.probing = nullptr;
  }
  {
    HighBankEssGoal goal;
    goal.genreTargets = c.reference == nullptr;
    goal.leftoverDb = std::max(0.0f, c.out[idx::kDeEssExcessAfter] - c.out[idx::kDeEssExcessTarget]);
    for (int b = 0; b < idx::kHighBankBandCount; ++b) {
      goal.shiftDb[b] = essShiftAt(c, c.out[idx::bankField(idx::kFirstHighBankBand + b, idx::kBankFrequency)]);
    }
    const BankProbe& probe = c.keptProbe != nullptr ? *c.keptProbe : c.highBankProbe;
    fitHighBank(c.take, probe, c.working, c.block, c.out, c.genre, c.sampleRate, goal);
  }
  trace(c, "sibilance bank");
}

void saturationStage(FitContext& c) {
  chain::Settings& s = c.out;
  s[idx::kSaturationType] = 0.0f;
  s[idx::kSaturationDrive] = c.row.style.saturationDrive;
  s[idx::kSaturationMix] = c.row.style.saturationMix;
  s[idx::kSaturationAir] = saturationAir(c.take.upperLimit, c.row.style.saturationAir);
  s[idx::kSaturationTone] = saturationToneCorner(c.take.sibilanceFrequency);
  voiceLevelHistogram(c.take, c.working, s);
  {
    auto saturator = std::make_unique<Saturator>();
    saturator->prepare(1, c.sampleRate);
    chain::setSaturator(*saturator, s, chain::Controls{}, chain::Overrides{}, true);
    renderInBlocks(c.working, c.block,
                   [&](AudioBlock b, int frames, std::size_t) { saturator->process(b.channels, frames); });
  }
  removeDelay(c.working, static_cast<std::size_t>(Saturator::kLatency));
  trace(c, "saturation");
}

void outputLevelStage(FitContext& c) {
  chain::Settings& s = c.out;
  fitDeEssFollowUp(c.take, c.working, s, c.sampleRate);
  {
    BlockLevels output;
    BlockLevels filtered;
    prep::sideBySide([&] { measureBlockLevels(output, c.working, c.sampleRate); },
                     [&] { measureBlockLevels(filtered, c.frontEnd.filtered, c.sampleRate); });
    // The output is brought to its loudness as a meter reads it: BS.1770's gated integrated
    // loudness of the whole output through the output limiter, not the voice's active frames
    // alone, which read the voice louder than its pauses and soft words let it sound.
    s[idx::kOutputGain] = gainForLoudness(output, outputGainFor(analysis::activeLoudness(c.take, c.working, c.sampleRate)),
                                          kOutputLoudnessTarget, kOutputCeilingDb, kOutputGainReach);
    release(c.frontEnd.filtered);
    const OutputLevelContext limited{s, simulateLimiterLoudness(output, s[idx::kOutputGain], kOutputCeilingDb)};
    s[idx::kOutputCalibrationTonePath] = calibrateOutputLevel(limited, filtered);
    s[idx::kOutputCalibrationInput] = calibrateOutputLevel(limited, c.frontEnd.levels);
  }
  const auto type = static_cast<std::int32_t>(std::trunc(s[idx::kSaturationType]));
  s[idx::kSaturationLoudnessChange] =
      predictSaturationGain(s, type, s[idx::kSaturationDrive], s[idx::kSaturationMix]);
  applyGainDb(c.working, s[idx::kOutputGain]);
  s[idx::kOutputActiveLoudness] = analysis::activeLoudness(c.take, c.working, c.sampleRate);
  const std::vector<float> weighted = kWeight(c.working, c.sampleRate);
  s[idx::kOutputLoudnessSpread] =
      analysis::loudnessSpread(weighted.data(), static_cast<std::int64_t>(weighted.size()), c.take, c.sampleRate);
}

void breathStage(FitContext& c) {
  BreathSearch search;
  prepareBreathSearch(search, c.take, c.out, c.working, c.stageInput, c.genre, c.sampleRate, c.block);
  if (c.breathLater != nullptr) {
    *c.breathLater = std::move(search);
    return;
  }
  applyBreathTrim(runBreathSearch(search), c.out);
}

void spaceStage(FitContext& c) {
  chain::Settings& s = c.out;
  const GenreStyle& style = c.row.style;
  s[idx::kPlateSize] = style.plateSize;
  s[idx::kPlateDecay] = style.plateDecay;
  s[idx::kPlatePreDelay] = style.platePreDelay;
  s[idx::kPlateLowCut] = style.plateLowCut;
  s[idx::kPlateHighCut] = style.plateHighCut;
  s[idx::kPlateDamping] = style.plateDamping;
  s[idx::kPlateDuckDepth] = style.plateDuckDepth;
  s[idx::kEchoTimeLeft] = style.echoTimeLeft;
  s[idx::kEchoTimeRight] = style.echoTimeRight;
  s[idx::kEchoFreeTime] = style.freeEchoTime;
  s[idx::kEchoFeedback] = style.echoFeedback;
  s[idx::kEchoCrossFeed] = style.echoCrossFeed;
  s[idx::kEchoInputBalance] = style.echoInputBalance;
  s[idx::kEchoLowCut] = style.echoLowCut;
  s[idx::kEchoHighCut] = style.echoHighCut;
  s[idx::kEchoDuckDepth] = style.echoDuckDepth;
  s[idx::kAdtSend] = -100.0f;
  s[idx::kAdtWidth] = 1.0f;
  float plate = style.plateSendLevel;
  float echo = style.echoSendLevel;
  fitSpace(c.take, c.row, s, plate, echo, c.tempo);
  plate = movedSend(plate, c.intent.distance, 3.0f);
  echo = movedSend(echo, c.intent.distance, 2.0f);
  {
    const auto limit = static_cast<std::int64_t>(std::trunc(25.0 * c.sampleRate));
    const auto n = std::min(static_cast<std::int64_t>(c.working.size()), limit);
    const std::vector<float> excerpt(c.working.begin(), c.working.begin() + n);
    // Five renders of their own, side by side; each reads the block as it stands and its
    // figure is written once all are done.
    float dry = 0.0f, plateReturn = 0.0f, echoReturn = 0.0f, plateResponse = 0.0f, echoResponse = 0.0f;
    const chain::Settings& fx = s;
    prep::sideBySide([&] { dry = measureIntegratedLoudness(excerpt.data(), nullptr, n, c.sampleRate); },
                     [&] { plateReturn = measureFxSend(fx, excerpt, FxSend::plate, c.sampleRate, c.tempo); },
                     [&] { echoReturn = measureFxSend(fx, excerpt, FxSend::echo, c.sampleRate, c.tempo); },
                     [&] {
                       plateResponse = measurePlate(fx[idx::kPlateSize], fx[idx::kPlateDecay],
                                                    fx[idx::kPlatePreDelay], fx[idx::kPlateLowCut],
                                                    fx[idx::kPlateHighCut], fx[idx::kPlateDamping]);
                     },
                     [&] {
                       echoResponse = measureEcho(fx[idx::kEchoFeedback], fx[idx::kEchoCrossFeed],
                                                  fx[idx::kEchoLowCut], fx[idx::kEchoHighCut]);
                     });
    s[idx::kFxExcerptLoudness] = dry;
    s[idx::kPlateReturnLoudness] = plateReturn;
    s[idx::kEchoReturnLoudness] = echoReturn;
    s[idx::kPlateResponse] = plateResponse;
    s[idx::kEchoResponse] = echoResponse;
  }
  s[idx::kPlateSend] = calibratedSend(plate, s[idx::kFxExcerptLoudness], s[idx::kPlateReturnLoudness]);
  s[idx::kEchoSend] = calibratedSend(echo, s[idx::kFxExcerptLoudness], s[idx::kEchoReturnLoudness]);
  s[idx::kFxOn] = s[idx::kPlateSend] > -99.0f || s[idx::kEchoSend] > -99.0f ? 1.0f : 0.0f;
  trace(c, "fx calibrated");
}

}  // namespace zd::fit
