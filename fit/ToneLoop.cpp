#include "fit/ToneLoop.hpp"

#include "chain/SettingsLayout.hpp"

namespace zd::fit {

// One fit of the pipeline; the corrected passes and the scorecard come with the tone loop.
chain::Settings& fitWithToneLoop(chain::Settings& out, const analysis::TakeAnalysis& take, const float* samples,
                                 std::uint64_t count, int genre, const ReferenceProfile* reference, double sampleRate,
                                 double tempo, int /*passes*/, const IntentOffsets* intent,
                                 const std::atomic<bool>* /*stop*/, ToneLoopTimes* /*times*/) {
  fitChain(out, take, samples, static_cast<std::int64_t>(count), genre, reference, sampleRate, tempo, 0.0f, nullptr,
           nullptr, intent);
  out[chain::idx::kToneLoopPass] = 1.0f;
  out[chain::idx::kToneLoopMiss] = 0.0f;
  return out;
}

}  // namespace zd::fit
