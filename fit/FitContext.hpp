#pragma once
// What the stages of one fitChain call share: the call's inputs, the state the stages build up,
// and the helpers more than one stage file uses. Owned by the call and released with it.
#include <chrono>
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "fit/bank/BankProbe.hpp"
#include "fit/dynamics/FrontEndFit.hpp"
#include "fit/measure/CompFitMeasures.hpp"
#include "fit/measure/ReferenceProfile.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/tone/IntentToneCurve.hpp"

namespace zd::prep {
class WorkBeside;
}

namespace zd::fit {

struct BreathSearch;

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

  // What the stages build up: empty (or at its defaults) until a stage sets it.
  FrontEndLevels levels{};
  std::vector<float> working{};              // W
  std::vector<std::uint8_t> voicedBlocks{};  // after the tone fit
  std::vector<float> stageInput{};           // W after the tone fit, for the breath trials
  FrontEndCopies frontEnd{};                 // levels, delayed dry copy, filtered copy
  BlockStats stats{};                        // the compressor searches' block statistics
  std::chrono::steady_clock::time_point origin{};
  bool reanalyse = false;  // the spectral stage asked for a new analysis
  float intentCurve[kThirdOctavePoints] = {};  // the intent's tone curve; all 0 for a neutral intent
  BreathSearch* breathLater = nullptr;          // set: the breath search is handed back, not run
  BankProbe highBankProbe{};                     // the high bank's probe of the take
  const BankProbe* keptProbe = nullptr;          // set: an earlier fit's, in place of highBankProbe
  prep::WorkBeside* probing = nullptr;           // set: highBankProbe is being prepared beside the stages
};

// The trace line after a labelled stage; only with the debug switch, which also pays for the
// extra loudness measure.
void trace(const FitContext& c, const char* label);

// Every sample of signal times the gain.
void applyGainDb(std::vector<float>& signal, float db);

// The stages from the de-esser on, in chain order (fit/FitOutputStages.cpp).
void deEsserStage(FitContext& c);
void sibilanceBankStage(FitContext& c);
void saturationStage(FitContext& c);
void outputLevelStage(FitContext& c);
void breathStage(FitContext& c);
void spaceStage(FitContext& c);

}  // namespace zd::fit
