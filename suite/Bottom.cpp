/*
 * Turns the enabled flag into a fade target that process approaches block by block.
 */
#include "suite/Bottom.hpp"

namespace zd::suite {

void Bottom::prepare(double rate) noexcept {
  sampleRate = rate;
  // The step is derived from the sample rate, so a new rate needs prepare again.
  fade.step = fadeStep(kFadeStep15ms, rate);
}

void Bottom::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Bottom::feed(float, float) noexcept {}

void Bottom::analyseBlock() noexcept {}

void Bottom::followPitch() noexcept {}

void Bottom::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Bottom::reset() noexcept {}

}  // namespace zd::suite
