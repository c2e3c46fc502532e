/*
 * Takes the fade's step from the sample rate and its target from the enabled flag; process only
 * advances that fade.
 */
#include "suite/Doubler.hpp"

namespace zd::suite {

void Doubler::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
}

void Doubler::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Doubler::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Doubler::clear() noexcept {}

}  // namespace zd::suite
