/*
 * Builds one settings block by running a fixed list of stages over a shared FitContext. A stage
 * typically measures the working copy, writes its fields into the block, then renders the working
 * copy with them, so the order of the run calls at the end is part of the result. The front end
 * also leaves a filtered copy that passes through the two EQ renders alone, untouched by the
 * compressors, until the output level stage measures it. The high bank's probe is made beside the
 * early stages or taken from an earlier pass, and the opening stages can likewise be replaced by
 * results kept from one.
 */
#include "fit/FitChain.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "analysis/VoiceModel.hpp"
#include "chain/StageSetup.hpp"
#include "chain/TonePlan.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "fit/measure/CompFitMeasures.hpp"
#include "fit/dynamics/DynamicBandFit.hpp"
#include "fit/dynamics/MakeupTrials.hpp"
#include "fit/PipelineRules.hpp"
#include "fit/tone/IntentToneCurve.hpp"
#include "fit/tone/ToneHoldFit.hpp"
#include "fit/bank/BankLayout.hpp"
#include "fit/bank/BankProbe.hpp"
#include "fit/bank/BankStages.hpp"
#include "fit/FitContext.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/repair/FlatTops.hpp"
#include "fit/dynamics/FrontEndFit.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/repair/RepairFit.hpp"
#include "fit/repair/RepairStageRun.hpp"
#include "fit/measure/StageRender.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {

// The trace line after a labelled stage; only with the debug switch, which also pays for the
// extra loudness measure.
void trace(const FitContext& c, const char* label) {
  if constexpr (kDebugSwitch) {
    // The clock is read before the loudness measure, so a line's time leaves out its own measuring
    // but includes that of the trace lines before it. It counts from c.origin, which inputStage or
    // resumeFrom sets.
    const double ms = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now() - c.origin)
                                              .count()) *
                      1e-6;
    const float loudness = analysis::activeLoudness(c.take, c.working, c.sampleRate);
    std::fprintf(stderr, "    [%7.0f ms] %-22s active loudness %.1f LUFS\n", ms, label,
                 static_cast<double>(loudness));
  } else {
    (void)c;
    (void)label;
  }
}

// Every sample times the gain.
void applyGainDb(std::vector<float>& signal, float db) {
  // Amplitude decibels: 0 dB gives 1, -20 dB gives 0.1, +6 dB gives about 1.995.
  const auto g = static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
  for (float& x : signal) x *= g;
}

namespace {

namespace idx = chain::idx;
using analysis::FrameClass;

// The argument order matters for a NaN: under IEEE comparisons std::max keeps its first argument,
// so a NaN comes out as -1 instead of spreading through the fit.
float clampUnit(float v) noexcept { return std::min(1.0f, std::max(-1.0f, v)); }

// Sets the block to its start values and makes the working copy. The hum notches are fitted on the
// caller's samples, so they can come before the copy exists; the flat-top search and the de-clip
// render need it and come after.
void start(FitContext& c) {
  chain::Settings& s = c.out;
  // Clears whatever the caller's block held, so a field that no stage writes has its default and
  // not a value from an earlier fit.
  s = chain::Settings{};
  s[idx::kChainOn] = 1.0f;
  s[idx::kIntentTone] = c.intent.tone;
  s[idx::kIntentTone + 1] = c.intent.density;
  s[idx::kIntentTone + 2] = c.intent.distance;
  s[idx::kRefitWanted] = 0.0f;
  s[idx::kGenre] = static_cast<float>(c.genre);
  s[idx::kReferenceUsed] = c.reference != nullptr ? 1.0f : 0.0f;
  s[idx::kTempo] = static_cast<float>(c.tempo);
  s[idx::kVoiceF0Median] = c.take.f0Median;
  s[idx::kSoundingSeconds] = c.take.soundingSeconds;

  intentToneCurve(&c.intent, c.intentCurve);
  c.levels = setFrontEndStart(c.take, c.row, c.intent.density, c.sampleRate, s);
  fitHumNotches(c.take, c.samples, c.count, s, c.sampleRate);
  // The stages change this copy in place; the caller's samples stay as they came, which the bank
  // probe relies on while it reads them at the same time.
  c.working.assign(c.samples, c.samples + c.count);
  analysis::findFlatTops(c.take, c.working, s, c.sampleRate);
  renderDeClip(c.working, s, c.sampleRate, c.block);
}

void inputStage(FitContext& c) {
  c.origin = std::chrono::steady_clock::now();
  c.out[idx::kInputActiveLoudness] = analysis::activeLoudness(c.take, c.working, c.sampleRate);
  trace(c, "input");
}

// Gets both the caller's samples and the de-clipped working copy. Its wish for a new analysis is
// only noted here and acted on in the tone fit; with the cleanup switch off it stays false.
void spectralStage(FitContext& c) {
  if constexpr (kRunCleanupStages) {
    c.reanalyse = runSpectralStage(c.take, c.samples, c.count, c.genre, c.out, c.sampleRate, c.working)
                      .reanalysisWanted;
    trace(c, "spectral");
  }
}

// Copies instead of moving, because the running pass goes on with the same block and working copy.
// The kept flag is set last, so an allocation failure during the copies cannot leave a half-filled
// opening marked as usable.
void keepOpening(const FitContext& c, FitOpening& opening) {
  opening.block = c.out;
  opening.levels = c.levels;
  opening.working = c.working;
  opening.reanalyse = c.reanalyse;
  opening.kept = true;
}

// Puts back the state that the three opening stages would have left, again by copy, so the opening
// can serve further passes.
void resumeFrom(const FitOpening& opening, FitContext& c) {
  c.out = opening.block;
  c.levels = opening.levels;
  c.working = opening.working;
  c.reanalyse = opening.reanalyse;
  // The curve is not part of the opening, yet the de-esser and the sibilance bank read it later,
  // so it is worked out again from the intent.
  intentToneCurve(&c.intent, c.intentCurve);
  c.origin = std::chrono::steady_clock::now();
}

void toneFitStep(FitContext& c) {
  if (toneFitStage(c.take, c.working, c.reanalyse, c.row, c.reference, c.out, c.toneOffsets, c.sampleRate, c.block)) {
    trace(c, "tone fit on it");
  }
  // The flags must match the working copy's length and the render block, since the later detectors
  // and compressor searches take both together.
  c.voicedBlocks = voicedBlockFlags(c.take, static_cast<std::int64_t>(c.working.size()), c.block);
  // Kept for the breath step, which compares against the signal as it stood here. With cleanup off
  // it stays empty, and the breath step then does nothing.
  if constexpr (kRunCleanupStages) c.stageInput = c.working;
}

void frontEndStage(FitContext& c) {
  // Renders the working copy in place and fills c.frontEnd: the delayed dry copy for the plosive
  // guard, the filtered copy for the EQ stages, and the look-ahead still to be taken out.
  renderFrontEnd(c.working, c.out, c.sampleRate, c.block, c.makeupCarry, c.frontEnd);
  if constexpr (kDebugSwitch) {
    const chain::Settings& s = c.out;
    std::fprintf(stderr,
                 "    rider: target %.1f, range +/-%.1f, gate %.1f dBFS (voice %.1f, floor %.1f), lookahead %d; "
                 "moved up to %.1f dB\n",
                 static_cast<double>(s[idx::kRiderTarget]), static_cast<double>(s[idx::kRiderRange]),
                 static_cast<double>(s[idx::kRiderGate]), static_cast<double>(c.levels.voiceAfterTrim),
                 static_cast<double>(c.levels.noiseAfterTrim), c.frontEnd.riderLookahead,
                 static_cast<double>(c.frontEnd.riderMoved));
  }
  trace(c, "front end");
}

void plosiveStage(FitContext& c) {
  // The look-ahead removed below is floored at 0 before its cast to an unsigned size, where a
  // negative value would wrap to an enormous length.
  plosiveGuardStage(c.take, c.working, c.frontEnd.delayedDry, c.out, c.sampleRate, c.block, c.levels.lowPitch);
  // The cleanup expander's look-ahead is taken out only now: the guard above is keyed by the dry
  // copy delayed to match it.
  removeDelay(c.working, static_cast<std::size_t>(std::max(c.frontEnd.expanderLookahead, 0)));
  trace(c, "plosive guard");
}

// Both EQ stages of the tone plan, set as the engine's update sets them with neutral controls.
struct PlanStages {
  chain::SlopeFilter lowCut;
  chain::SlopeFilter highCut;
  chain::CorrectiveEq corrective;
  chain::ToneEq tone;
};

// Renders one of the two EQ stages, chosen by the template type. The plan comes from the settings
// as they stand, so a band's fields must be written before this runs.
template <typename Eq>
void renderEq(std::vector<float>& signal, const chain::Settings& s, double rate, int block) {
  // Fresh stages for each call: no filter memory carries over from another render, and two calls
  // side by side share no state.
  PlanStages stages;
  chain::TonePlan plan;
  chain::buildTonePlan(plan, s, chain::Controls{}, chain::EqAdjust{}, rate);
  // The choice has to be made at compile time, because the two members have different types and
  // the branch not taken could not bind to Eq&.
  Eq& eq = [&]() -> Eq& {
    if constexpr (std::is_same_v<Eq, chain::CorrectiveEq>) return stages.corrective;
    else return stages.tone;
  }();
  eq.prepare(1, rate);
  chain::setPlanStages(stages.lowCut, stages.highCut, stages.corrective, stages.tone, plan, chain::Controls{}, true);
  renderInBlocks(signal, block, [&](AudioBlock b, int frames, std::size_t) { eq.process(b, frames); });
}

// The working copy and the front end's filtered copy, each through its own EQ stage, side by
// side.
template <typename Eq>
void renderEqOnBoth(FitContext& c) {
  // The two renders can overlap because each changes only its own buffer and merely reads the
  // settings.
  prep::sideBySide([&] { renderEq<Eq>(c.working, c.out, c.sampleRate, c.block); },
                   [&] { renderEq<Eq>(c.frontEnd.filtered, c.out, c.sampleRate, c.block); });
}

// The working copy through the fitted compressor, its make-up trials beside the render; the
// loudness after.
float renderWithMakeupTrials(FitContext& c, FitCompressor which, float before, float reduction, float slope,
                             float threshold, int lightIndex, int heavyIndex) {
  // The render goes to a buffer of its own, because the trials still need the uncompressed working
  // copy as their input. The swap afterwards makes the compressed signal the working copy, as yet
  // without make-up gain; the caller works that out from the returned loudness and applies it.
  std::vector<float> rendered;
  const MakeupInput input{c.take, c.working, c.block, c.sampleRate, before};
  const MakeupRenders r = measureMakeupsBeside(which, input, c.out, reduction, slope, threshold, rendered);
  c.out[lightIndex] = r.light;
  c.out[heavyIndex] = r.heavy;
  c.working.swap(rendered);
  return r.loudnessAfter;
}

void correctiveEqStage(FitContext& c) {
  const float scale = c.row.style.bandDynamicsScale;
  // Each band's fit reads and writes only its own band's fields, and the mud band reads gains
  // neither writes, so the two detectors run side by side.
  prep::sideBySide(
      [&] { fitDynamicBand(c.take, c.working, c.block, c.voicedBlocks, idx::kLowBand, c.out, c.sampleRate, scale); },
      [&] { fitDynamicBand(c.take, c.working, c.block, c.voicedBlocks, idx::kMudBand, c.out, c.sampleRate, scale); });
  renderEqOnBoth<chain::CorrectiveEq>(c);
  trace(c, "corrective EQ");
}

void toneHoldStage(FitContext& c) {
  // The fit decides whether the stage acts at all: with a range of 0 the render is skipped and the
  // working copy passes on unchanged.
  fitToneHold(c.take, c.working, c.out, c.sampleRate);
  if (c.out[idx::kToneHoldRange] > 0.0f) {
    chain::ToneHold hold;
    hold.prepare(1, c.sampleRate);
    chain::setToneHold(hold, c.out, chain::Controls{});
    renderInBlocks(c.working, c.block, [&](AudioBlock b, int frames, std::size_t) { hold.process(b, frames); });
  }
  trace(c, "tone hold");
}

void lowMidBankStage(FitContext& c) {
  // The layout is written before the low bank is fitted, as the fit works from the same block. The
  // banks' switch is set to 1 whatever the low bank's fit returns; that result only decides
  // whether a trace line is printed.
  layoutBanks(c.out, c.sampleRate);
  c.out[idx::kBanksOn] = 1.0f;
  if (fitLowBank(c.take, c.working, c.block, c.out, c.genre, c.sampleRate)) trace(c, "low-mid bank");
}

// Places both dynamic bands from the EQ bands' frequencies, but measures only the first here, on
// the signal entering the first compressor. The second is measured in toneEqStage, after both
// compressors.
void dynamicBandStart(FitContext& c) {
  chain::Settings& s = c.out;
  s[idx::kDynBand1Frequency] = dynamicBand1Frequency(s.eqBand(idx::kBodyBand)[idx::kEqFrequency],
                                                     s.eqBand(idx::kMudBand)[idx::kEqFrequency]);
  s[idx::kDynBand1Q] = 1.4f;
  s[idx::kDynBand2Frequency] = dynamicBand2Frequency(s.eqBand(idx::kPresenceBand)[idx::kEqFrequency]);
  s[idx::kDynBand2Q] = 1.4f;
  // The Q is passed as a literal equal to the one stored in kDynBand1Q; change both together, or
  // the threshold is measured at another width than the block states.
  const float t1 = bandLevelHistogram(c.take, c.working, c.block, c.voicedBlocks, &s[idx::kDynBand1Histogram],
                                      c.sampleRate, s[idx::kDynBand1Frequency], 1.4f, 60.0f, -5.0f);
  s[idx::kDynBand1Threshold] = s[idx::kDynBand1FittedThreshold] = t1;
  s[idx::kDynBand1Range] = 0.0f;
}

// Picks a wanted reduction from the take's crest and the density, searches the threshold that
// yields it, then renders and restores the lost loudness, so the second compressor is fitted on a
// level-matched signal.
void comp1Stage(FitContext& c) {
  dynamicBandStart(c);
  chain::Settings& s = c.out;
  const GenreStyle& style = c.row.style;
  s[idx::kComp1Ratio] = style.comp1Ratio;
  s[idx::kComp1Knee] = style.comp1Knee;
  s[idx::kComp1Attack] = style.comp1Attack;
  s[idx::kComp1Release] = style.comp1Release;
  s[idx::kComp1Amount] = 1.0f;
  const float k = compressionIntensity(c.intent.density);
  const float wanted = comp1WantedReduction(style.comp1ReductionBase, style.comp1ReductionLowerBound,
                                            style.comp1ReductionUpperBound, c.take.crest, k);
  s[idx::kComp1WantedReduction] = wanted;

  // The statistics are gathered once and reused by every trial threshold, which spares a pass over
  // the samples for each. The null argument means no separate side signal is given.
  blockPeakPower(c.stats, c.working, nullptr, c.sampleRate);
  // The test is true while a threshold still compresses more than wanted. Each trial builds its
  // own compressor and result variables, so trials have only the inputs in common.
  s[idx::kComp1Threshold] = bisectThreshold([&](float t) {
    CompressorCore comp = fitCompressor(s, FitCompressor::comp1, c.stats.rate, t);
    float p95 = 0.0f;
    float mean = 0.0f;
    simulateGainComputer(c.stats, c.block, c.voicedBlocks, comp, p95, mean);
    return p95 > wanted;
  }, lanesHere(kSearchLanes));
  {
    // The search ran on block statistics at their own rate; the reduction that is stored comes
    // from one more run over the actual samples at the full rate, with the threshold found.
    CompressorCore comp = fitCompressor(s, FitCompressor::comp1, c.sampleRate, s[idx::kComp1Threshold]);
    float p95 = 0.0f;
    float mean = 0.0f;
    simulateGainComputerSamples(c.working, c.block, c.voicedBlocks, comp, p95, mean);
    s[idx::kComp1TypicalReduction] = s[idx::kComp1TypicalReductionCopy] = p95;
  }
  const float before = analysis::activeLoudness(c.take, c.working, c.sampleRate);
  // A ratio of 4 gives 0.75. The floor takes over for ratios near 1: 1.1 would give about 0.09 and
  // is raised to 0.1, so the slope never reaches zero.
  const float slope = std::max(1.0f - 1.0f / s[idx::kComp1Ratio], 0.1f);
  // Twice the wanted reduction, but at least 10 dB: 4 dB wanted gives 10, 6 dB gives 12.
  s[idx::kComp1HeavyReduction] = std::max(10.0f, 2.0f * wanted);
  const float after = renderWithMakeupTrials(c, FitCompressor::comp1, before, wanted, slope, s[idx::kComp1Threshold],
                                             idx::kComp1MakeupLight, idx::kComp1MakeupHeavy);
  s[idx::kComp1Makeup] = makeupFromLoss(before, after);
  // Divided over the reduction measured on the samples, not the wanted one that the search aimed
  // at.
  s[idx::kComp1MakeupPerDb] = makeupPerDb(s[idx::kComp1Makeup], s[idx::kComp1TypicalReduction]);
  applyGainDb(c.working, s[idx::kComp1Makeup]);
  trace(c, "comp 1");
}

// One trial of the second compressor: the mean reduction and the loudness spread it would leave at
// this threshold. The ratio, knee and times come from the block and the levels from c.stats, so
// comp2Stage must fill both before the first call.
Comp2Point comp2At(const FitContext& c, float threshold) {
  CompressorCore comp = fitCompressor(c.out, FitCompressor::comp2, c.stats.rate, threshold);
  Comp2Point p;
  blockLoudnessUnderGain(c.take, c.stats, c.block, c.voicedBlocks, comp, p.reduction, c.sampleRate, p.spread);
  return p;
}

// Unlike the first compressor, this one is steered by loudness spread: it looks for the threshold
// that narrows the spread to its target while the mean reduction is held against two bounds.
void comp2Stage(FitContext& c) {
  chain::Settings& s = c.out;
  const GenreStyle& style = c.row.style;
  s[idx::kComp2Ratio] = style.comp2Ratio;
  s[idx::kComp2Knee] = style.comp2Knee;
  s[idx::kComp2Attack] = style.comp2Attack;
  s[idx::kComp2Release] = style.comp2Release;
  s[idx::kComp2SlowRelease] = style.comp2SlowRelease;
  // The reference is only read when there is one; the 0 merely fills the argument otherwise.
  const float target = comp2SpreadTarget(c.reference != nullptr, c.reference != nullptr ? (*c.reference)[49] : 0.0f,
                                         style.comp2LoudnessSpreadTarget);
  const float density = comp2DensityFactor(c.intent.density);
  {
    std::vector<float> side = kWeight(c.working, c.sampleRate);
    // Replaces the first compressor's statistics, now with a K-weighted copy as the side signal.
    // The inner scope releases that copy before the search begins.
    blockPeakPower(c.stats, c.working, &side, c.sampleRate);
  }
  // A threshold of 100 dB lies far above the signal, so the compressor stays idle and this is the
  // spread before compression.
  s[idx::kComp2SpreadIn] = comp2At(c, 100.0f).spread;
  // A positive density factor asks for a narrower spread: a target of 6 with a factor of 0.25
  // becomes 4.5.
  const float wantedSpread = target * (1.0f - density);

  const float k = compressionIntensity(c.intent.density);
  // The intensity can only widen the range: at 0.5 the lower bound halves and the upper one keeps
  // its style value, at 1.5 the lower one stays and the upper one grows by half. The take's spread
  // factor then scales the upper bound alone.
  const float boundLo = style.comp2ReductionLowerBound * std::min(k, 1.0f);
  const float boundHi = style.comp2ReductionUpperBound * std::max(k, 1.0f) * c.levels.spreadFactor;
  // The search returns the measured point along with the threshold, so the reduction needs no
  // further run.
  const Comp2Search found =
      searchComp2Threshold([&](float t) { return comp2At(c, t); }, wantedSpread, boundLo, boundHi,
                           lanesHere(kSearchLanes));
  const float threshold = found.threshold;
  const Comp2Point at = found.at;
  const float reduction = at.reduction;
  s[idx::kComp2Threshold] = threshold;
  s[idx::kComp2TypicalReduction] = s[idx::kComp2MeanReduction] = s[idx::kComp2MeanReductionCopy] = reduction;
  if constexpr (kDebugSwitch) {
    std::fprintf(stderr,
                 "    comp 2: spread %.1f in, target %.1f -> %.1f at threshold %.1f dB, mean reduction %.1f "
                 "(bounds %.1f - %.1f, wild x%.2f)\n",
                 static_cast<double>(s[idx::kComp2SpreadIn]), static_cast<double>(wantedSpread),
                 static_cast<double>(at.spread), static_cast<double>(threshold), static_cast<double>(reduction),
                 static_cast<double>(boundLo), static_cast<double>(boundHi),
                 static_cast<double>(c.levels.spreadFactor));
  }
  const float before = analysis::activeLoudness(c.take, c.working, c.sampleRate);
  const float slope = std::max(1.0f - 1.0f / s[idx::kComp2Ratio], 0.1f);
  // Same rule as in the first compressor with a lower floor: 3 dB gives 8, 5 dB gives 10.
  s[idx::kComp2HeavyReduction] = std::max(8.0f, 2.0f * reduction);
  const float after = renderWithMakeupTrials(c, FitCompressor::comp2, before, reduction, slope, threshold,
                                             idx::kComp2MakeupLight, idx::kComp2MakeupHeavy);
  s[idx::kComp2Makeup] = makeupFromLoss(before, after);
  s[idx::kComp2MakeupPerDb] = makeupPerDb(s[idx::kComp2Makeup], reduction);
  applyGainDb(c.working, s[idx::kComp2Makeup]);
  trace(c, "comp 2");
}

void toneEqStage(FitContext& c) {
  chain::Settings& s = c.out;
  // The second dynamic band's histogram and the presence band's fit write fields of their own.
  float t2 = 0.0f;
  // Both values are read before the work splits, so the histogram does not read these fields while
  // the other task writes to the same block.
  const float frequency = s[idx::kDynBand2Frequency];
  const float q = s[idx::kDynBand2Q];
  prep::sideBySide(
      [&] {
        t2 = bandLevelHistogram(c.take, c.working, c.block, c.voicedBlocks, &s[idx::kDynBand2Histogram], c.sampleRate,
                                frequency, q, 80.0f, -16.5f);
      },
      [&] {
        fitDynamicBand(c.take, c.working, c.block, c.voicedBlocks, idx::kPresenceBand, s, c.sampleRate,
                       c.row.style.bandDynamicsScale);
      });
  // Stored only after both tasks have ended; until then the threshold lives in a local that just
  // one of them writes.
  s[idx::kDynBand2Threshold] = s[idx::kDynBand2FittedThreshold] = t2;
  s[idx::kDynBand2Range] = 0.0f;
  renderEqOnBoth<chain::ToneEq>(c);
  trace(c, "tone EQ");
}

}  // namespace

std::vector<std::uint8_t> voicedBlockFlags(const analysis::TakeAnalysis& take, std::int64_t length, int blockLength) {
  const std::int64_t b = std::max(blockLength, 1);
  // One block more than the full ones, to cover a partial tail: 1000 samples in blocks of 256 give
  // 4 flags. An exact multiple gets a spare flag too, 1024 samples giving 5.
  const std::int64_t blocks = std::max<std::int64_t>(length, 0) / b + 1;
  std::vector<std::uint8_t> flags(static_cast<std::size_t>(blocks), 0);
  const auto frames = static_cast<std::int64_t>(take.frameClasses.size());
  const std::int64_t hop = std::max(take.hop, 1);
  // Without analysed frames no block counts as voice, and the clamp below would have no valid
  // index.
  if (frames == 0) return flags;
  for (std::int64_t j = 0; j < blocks; ++j) {
    // Finds the frame whose centre is nearest the block's centre; half a hop is added so that the
    // division rounds. With blocks of 512, a hop of 480 and frames of 2048, block 10 gives (5120 +
    // 256 + 240 - 1024) / 480 = 9. The first blocks can come out negative and the last ones past
    // the end, hence the clamp.
    std::int64_t frame = (j * b + b / 2 + hop / 2 - take.frameLength / 2) / hop;
    frame = std::min(std::max<std::int64_t>(frame, 0), frames - 1);
    const auto cls = static_cast<FrameClass>(take.frameClasses[static_cast<std::size_t>(frame)]);
    flags[static_cast<std::size_t>(j)] =
        cls == FrameClass::Voiced || cls == FrameClass::Sibilant || cls == FrameClass::Unvoiced ? 1 : 0;
  }
  return flags;
}

chain::Settings& fitChain(chain::Settings& out, const analysis::TakeAnalysis& take, const float* samples,
                          std::int64_t count, std::int32_t genre, const ReferenceProfile* reference, double sampleRate,
                          double tempo, float makeupCarry, const float* toneOffsets, std::vector<float>* rendered,
                          const IntentOffsets* intent, FitStageTimes* times, const std::atomic<bool>* stop,
                          FitOpening* opening, BreathSearch* breathLater) {
  const bool referenceValid = reference != nullptr && reference->valid();
  IntentOffsets clamped;
  if (intent != nullptr) clamped = {clampUnit(intent->tone), clampUnit(intent->density), clampUnit(intent->distance)};
  // The context refers to the caller's block, take and samples instead of owning them, so stages
  // write straight into out. An invalid reference becomes null here, which lets the stages test
  // the pointer alone.
  FitContext c{.out = out,
               .take = take,
               .samples = samples,
               .count = std::max<std::int64_t>(count, 0),
               .genre = genre,
               .row = genreProfileFor(genre),
               .reference = referenceValid ? reference : nullptr,
               .sampleRate = sampleRate,
               .tempo = tempo,
               .makeupCarry = makeupCarry,
               .toneOffsets = toneOffsets,
               .intent = clamped,
               .block = renderBlockLength(sampleRate)};
  c.breathLater = breathLater;
  // Emptied before any stage runs, so a pass that is stopped early does not hand back the search
  // of a previous call.
  if (breathLater != nullptr) *breathLater = BreathSearch{};
  // The high bank's probe reads the take alone: an earlier pass's, or made beside the stages
  // before the bank stage, which waits for it.
  prep::WorkBeside probing;
  if (opening != nullptr && opening->probeKept) {
    // With a kept probe c.probing stays null, so the bank stage has nothing to wait for.
    c.keptProbe = &opening->highBankProbe;
  } else {
    // The work object is declared after the context and is therefore destroyed first, while the
    // context its task refers to still exists.
    c.probing = &probing;
    probing.start([&c] {
      // The task makes its own copy of the take, because the stages change c.working at the same
      // time. It may write only highBankProbe and read only fields that no stage changes.
      const std::vector<float> input(c.samples, c.samples + c.count);
      prepareBankProbe(c.highBankProbe, c.take, input, c.sampleRate);
    });
  }

  int step = 0;
  bool stopped = false;
  const auto run = [&](void (*stage)(FitContext&)) {
    // A raised stop flag skips every stage still to come; the caller drops the block.
    if (stopped || (stop != nullptr && stop->load(std::memory_order_relaxed))) {
      // The stop is remembered, so lowering the flag again does not let later stages run on a
      // signal that missed some in between.
      stopped = true;
      return;
    }
    if (times == nullptr) {
      stage(c);
    } else {
      const auto begin = std::chrono::steady_clock::now();
      stage(c);
      // The step number is the index into FitStageTimes::kNames, so the run calls below must match
      // that list in number and order. Times are added up, which lets several passes share one
      // record.
      times->seconds[step] += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    ++step;
  };
  if (opening != nullptr && opening->kept) {
    resumeFrom(*opening, c);
    // Skips the three opening steps' places, so the later stages still write their times under
    // their own names.
    step += 3;
  } else {
    run(start);
    run(inputStage);
    run(spectralStage);
    // Not kept after a stop, since one of the three stages may have been skipped and later passes
    // would start from incomplete results.
    if (opening != nullptr && !stopped) keepOpening(c, *opening);
  }
  run(toneFitStep);
  run(frontEndStage);
  run(plosiveStage);
  run(correctiveEqStage);
  run(toneHoldStage);
  run(lowMidBankStage);
  run(comp1Stage);
  run(comp2Stage);
  run(toneEqStage);
  run(deEsserStage);
  run(sibilanceBankStage);
  run(saturationStage);
  run(outputLevelStage);
  // The wrapper runs even when the breath stage does not, so the step count stays in line with the
  // names.
  run([](FitContext& x) {
    if constexpr (kRunCleanupStages) {
      if (!x.stageInput.empty()) breathStage(x);
    }
  });
  run(spaceStage);

  // A null c.probing shows that the bank stage has waited for the probe, and a null keptProbe that
  // it was made in this call. Only then is it complete and moved out; no later stage reads it.
  if (opening != nullptr && !opening->probeKept && c.probing == nullptr && c.keptProbe == nullptr && !stopped) {
    opening->highBankProbe = std::move(c.highBankProbe);
    opening->probeKept = true;
  }
  // The swap hands over the final signal without copying; the caller's old buffer is released with
  // the context.
  if (rendered != nullptr && !stopped) rendered->swap(c.working);
  return out;
}

}  // namespace zd::fit
