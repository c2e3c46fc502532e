/*
 * Drives the on/off fade from the enabled flag, at a step prepare derives from the rate.
 */
#include "suite/Comp.hpp"

namespace zd::suite {

void Comp::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep15ms, rate);
}

// Switching leaves the fade's position where it is; process does the moving.
void Comp::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Comp::feedKey(const float*, const float*, int) noexcept {}

void Comp::autoMakeup() noexcept {}

void Comp::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Comp::clear() noexcept {}

}  // namespace zd::suite
