#include "fit/FitChain.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "analysis/VoiceModel.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/FlatTops.hpp"
#include "fit/FrontEndFit.hpp"
#include "fit/GenreProfiles.hpp"
#include "fit/RepairFit.hpp"
#include "fit/SpectralStageRun.hpp"
#include "fit/StageRender.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;
using analysis::FrameClass;

float clampUnit(float v) noexcept { return std::min(1.0f, std::max(-1.0f, v)); }

// Everything one call works on; owned by the call and released with it.
struct FitContext {
  chain::Settings& out;
  const analysis::TakeAnalysis& take;
  const float* samples;
  std::int64_t count;
  std::int32_t genre;
  const GenreProfile& row;
  const ReferenceProfile* reference;  // null unless valid
  double sampleRate;
  double tempo;
  float makeupCarry;
  const float* toneOffsets;
  IntentOffsets intent;  // clamped
  int block;             // the render block B

  FrontEndLevels levels;
  std::vector<float> working;             // W
  std::vector<std::uint8_t> voicedBlocks;  // after the tone fit
  std::vector<float> stageInput;          // W after the tone fit, for the breath trials
  FrontEndCopies frontEnd;                // levels, delayed dry copy, filtered copy
  std::chrono::steady_clock::time_point origin;
};

// The trace line after a labelled stage; only with the debug switch, which also pays for the
// extra loudness measure.
void trace(const FitContext& c, const char* label) {
  if constexpr (kDebugSwitch) {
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

void start(FitContext& c) {
  chain::Settings& s = c.out;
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

  c.levels = setFrontEndStart(c.take, c.row, c.intent.density, c.sampleRate, s);
  fitHumNotches(c.take, c.samples, c.count, s, c.sampleRate);
  c.working.assign(c.samples, c.samples + c.count);
  analysis::findFlatTops(c.take, c.working, s, c.sampleRate);
  renderDeClip(c.working, s, c.sampleRate, c.block);
}

void inputStage(FitContext& c) {
  c.origin = std::chrono::steady_clock::now();
  c.out[idx::kInputActiveLoudness] = analysis::activeLoudness(c.take, c.working, c.sampleRate);
  trace(c, "input");
}

void spectralAndToneStages(FitContext& c) {
  bool reanalyse = false;
  if constexpr (kRunCleanupStages) {
    reanalyse = runSpectralStage(c.take, c.samples, c.count, c.genre, c.out, c.sampleRate, c.working)
                    .reanalysisWanted;
    trace(c, "spectral");
  }
  toneFitStage(c.take, c.working, reanalyse, c.row, c.reference, c.out, c.toneOffsets, c.sampleRate);
  if (reanalyse) trace(c, "tone fit on it");
  c.voicedBlocks = voicedBlockFlags(c.take, static_cast<std::int64_t>(c.working.size()), c.block);
  if constexpr (kRunCleanupStages) c.stageInput = c.working;
}

void frontEndStage(FitContext& c) {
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
  plosiveGuardStage(c.take, c.working, c.frontEnd.delayedDry, c.out, c.sampleRate, c.block, c.levels.lowPitch);
  trace(c, "plosive guard");
}

// The later stages, in chain order. Until they are fitted, their settings keep the block's
// defaults and the working copy passes them unchanged.
void correctiveEqStage(FitContext& c) { trace(c, "corrective EQ"); }
void toneHoldStage(FitContext& c) { trace(c, "tone hold"); }
void lowMidBankStage(FitContext&) {}  // labelled only when the low bank fit runs
void comp1Stage(FitContext& c) { trace(c, "comp 1"); }
void comp2Stage(FitContext& c) { trace(c, "comp 2"); }
void toneEqStage(FitContext& c) { trace(c, "tone EQ"); }
void deEsserStage(FitContext& c) { trace(c, "de-esser"); }
void sibilanceBankStage(FitContext& c) { trace(c, "sibilance bank"); }
void saturationStage(FitContext& c) { trace(c, "saturation"); }
void outputLevelStage(FitContext&) {}
void breathStage(FitContext&) {}
void spaceStage(FitContext& c) { trace(c, "fx calibrated"); }

}  // namespace

std::vector<std::uint8_t> voicedBlockFlags(const analysis::TakeAnalysis& take, std::int64_t length, int blockLength) {
  const std::int64_t b = std::max(blockLength, 1);
  const std::int64_t blocks = std::max<std::int64_t>(length, 0) / b + 1;
  std::vector<std::uint8_t> flags(static_cast<std::size_t>(blocks), 0);
  const auto frames = static_cast<std::int64_t>(take.frameClasses.size());
  const std::int64_t hop = std::max(take.hop, 1);
  if (frames == 0) return flags;
  for (std::int64_t j = 0; j < blocks; ++j) {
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
                          const IntentOffsets* intent) {
  const bool referenceValid = reference != nullptr && reference->values[0] > 0.5f;
  IntentOffsets clamped;
  if (intent != nullptr) clamped = {clampUnit(intent->tone), clampUnit(intent->density), clampUnit(intent->distance)};
  FitContext c{out,
               take,
               samples,
               std::max<std::int64_t>(count, 0),
               genre,
               genreProfileFor(genre),
               referenceValid ? reference : nullptr,
               sampleRate,
               tempo,
               makeupCarry,
               toneOffsets,
               clamped,
               renderBlockLength(sampleRate),
               {},
               {},
               {},
               {},
               {},
               {}};

  start(c);
  inputStage(c);
  spectralAndToneStages(c);
  frontEndStage(c);
  plosiveStage(c);
  correctiveEqStage(c);
  toneHoldStage(c);
  lowMidBankStage(c);
  comp1Stage(c);
  comp2Stage(c);
  toneEqStage(c);
  deEsserStage(c);
  sibilanceBankStage(c);
  saturationStage(c);
  outputLevelStage(c);
  if constexpr (kRunCleanupStages) {
    if (!c.stageInput.empty()) breathStage(c);
  }
  spaceStage(c);

  if (rendered != nullptr) rendered->swap(c.working);
  return out;
}

}  // namespace zd::fit
