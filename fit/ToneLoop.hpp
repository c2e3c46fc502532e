#pragma once
// zd::fit::fitWithToneLoop: fits one learned chain. It runs the fit pipeline, listens to what
// the fitted chain made of the take, fits again with per-point corrections where the output
// misses the target curve, keeps the best pass and stores a before/after scorecard.
//
// Threads: runs on the caller's thread (a build's fit thread, several side by side on one take,
// or the service thread) and touches only its arguments, the read-only genre tables and the
// environment; it writes only `out` and `times`. Each fit's breath search runs beside the loop
// on a thread of the arena the caller is in, and has ended when the call returns.
#include <atomic>
#include <cstdint>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/FitChain.hpp"
#include "fit/ToneLoopRules.hpp"
#include "fit/measure/ReferenceProfile.hpp"

namespace zd::fit {

// Where a loop spends its time; only the learn tool and the benchmark ask for it.
struct ToneLoopTimes {
  static constexpr int kMaxPasses = 16;
  int fits = 0;
  double fitSeconds[kMaxPasses] = {};
  double checkSeconds[kMaxPasses] = {};
  double scorecardSeconds = 0.0;
};

// out: receives the fitted block. take, samples, count: the analysed take at sampleRate.
// genre: 0..4. reference: null or a captured profile. passes: 0 for kToneLoopPasses.
// intent: null or the intent offsets. stop: null, or a flag that, once raised, ends the loop
// between its fits and stages; out must then be dropped by the caller. times: null or filled.
chain::Settings& fitWithToneLoop(chain::Settings& out, const analysis::TakeAnalysis& take, const float* samples,
                                 std::uint64_t count, int genre, const ReferenceProfile* reference, double sampleRate,
                                 double tempo, int passes, const IntentOffsets* intent,
                                 const std::atomic<bool>* stop = nullptr, ToneLoopTimes* times = nullptr);

}  // namespace zd::fit
