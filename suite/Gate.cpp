/*
 * Supplies unity gains: detect writes 1 for the block's frames and clear for the whole array. The
 * fade is only aimed here; the rack's processPre advances it while applying the gains.
 */
#include "suite/Gate.hpp"

namespace zd::suite {

void Gate::prepare(double rate, int lookaheadSamples) noexcept {
  sampleRate = rate;
  lookahead = lookaheadSamples;
  fade.step = fadeStep(kFadeStep15ms, rate);
  clear();
}

void Gate::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Gate::detect(const float*, const float*, int frames) noexcept {
  if (!framesInContract(frames)) return;
  for (int i = 0; i < frames; ++i) gains[i] = 1.0f;
}

void Gate::clear() noexcept {
  for (float& g : gains) g = 1.0f;
}

}  // namespace zd::suite
