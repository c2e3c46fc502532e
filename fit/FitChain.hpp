#pragma once
// zd::fit::fitChain: one analysed take to one complete chain settings block, the vocal chain
// fitted for one genre and one tone target. The stages are fitted in the order of the chain;
// after each one the mono working copy is rendered through the chain's own stage classes, so
// that every later stage is fitted on what the chain before it really produces.
//
// Threads: runs on the caller's thread and touches only its arguments; no locks, no state
// between calls. The renders and trials that do not wait on each other run side by side in the
// oneTBB arena the caller is in (one thread there: one after another), always with the same
// result; so does the high bank's probe of the take, beside the stages before the bank. Allocates its working copies and stage objects per call; an allocation
// failure propagates as std::bad_alloc with everything made so far released, and out must then
// not be used.
#include <atomic>
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/BreathSearch.hpp"
#include "fit/bank/BankProbe.hpp"
#include "fit/dynamics/FrontEndFit.hpp"
#include "fit/measure/ReferenceProfile.hpp"
#include "fit/tone/IntentToneCurve.hpp"

namespace zd::fit {

// Where a fit spends its time: the start values, then the seventeen stages in chain order.
// Only the benchmark and the learn tool ask for it.
struct FitStageTimes {
  static constexpr int kSteps = 18;
  static constexpr const char* kNames[kSteps] = {
      "start",   "input",   "spectral", "tone fit",    "front end", "plosive guard",
      "corrective EQ", "tone hold", "low-mid bank", "comp 1", "comp 2", "tone EQ",
      "de-esser", "sibilance bank", "saturation", "output level", "breaths", "space and FX"};
  double seconds[kSteps] = {};
};

// The first stages of a fit (the start values, the input's loudness, the spectral stage) read
// neither the make-up carry nor the tone offsets, so every pass of a tone loop gives them the
// same: the first pass keeps what they left here and the later passes start from it. So with
// the high bank's probe, which reads the take alone.
struct FitOpening {
  bool kept = false;
  chain::Settings block{};
  FrontEndLevels levels{};
  std::vector<float> working;
  bool reanalyse = false;
  // The high bank's probe of the take, kept once the first pass's bank stage has it.
  bool probeKept = false;
  BankProbe highBankProbe{};
};

// samples, count: the take, mono, at sampleRate, as analysed in take. genre: the genre index
// (stored as given, clamped to 0..4 for the tables). reference: null, or a captured profile
// (counts only when valid). makeupCarry: the previous pass's compressor make-up sum (dB), 0 on a
// first pass. toneOffsets: null or 24 dB offsets of the tone target (the tone loop's corrections;
// the intent's tone curve is not among them, the tone fit takes it from intent). rendered:
// null, or receives the final working copy (its old content is released). intent: null or the
// offsets.
// times: null, or receives each step's time (added to what it holds). stop: null, or a flag
// read before each stage; once raised, the stages still to come are skipped, rendered is left
// as it was, and out must be dropped by the caller. opening: null, or the first stages' results
// shared by the calls of one loop (same take, genre, reference and intent): an empty one is
// filled, a kept one stands in for those stages. breathLater: null, or receives the breath
// stage's search instead of running it (left unprepared when the stage does not run); out
// then lacks the two breath fields until applyBreathTrim writes them.
chain::Settings& fitChain(chain::Settings& out, const analysis::TakeAnalysis& take, const float* samples,
                          std::int64_t count, std::int32_t genre, const ReferenceProfile* reference, double sampleRate,
                          double tempo, float makeupCarry, const float* toneOffsets, std::vector<float>* rendered,
                          const IntentOffsets* intent, FitStageTimes* times = nullptr,
                          const std::atomic<bool>* stop = nullptr, FitOpening* opening = nullptr,
                          BreathSearch* breathLater = nullptr);

// One byte per block of blockLength samples of a working copy of `length` samples (one more
// than the full blocks): 1 where the take's class at the block's centre is Voiced, Sibilant or
// Unvoiced.
std::vector<std::uint8_t> voicedBlockFlags(const analysis::TakeAnalysis& take, std::int64_t length, int blockLength);

}  // namespace zd::fit
