/*
 * Runs the on/off fade alone: setParameters chooses its target, and process moves it by the frame
 * count, touching no sample.
 */
#include "suite/Chorus.hpp"

namespace zd::suite {

void Chorus::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
}

void Chorus::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Chorus::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Chorus::clear() noexcept {}

}  // namespace zd::suite
