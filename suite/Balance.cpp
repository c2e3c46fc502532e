/*
 * Moves an on/off fade and leaves the samples alone: setParameters picks the target, process
 * advances towards it by the block's frame count.
 */
#include "suite/Balance.hpp"

namespace zd::suite {

void Balance::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
}

void Balance::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Balance::feed(const float*, const float*, int) noexcept {}

void Balance::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Balance::clear() noexcept {}

}  // namespace zd::suite
