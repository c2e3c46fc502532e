/*
 * Steps the smoother's on/off fade by the frames of each block; the audio passes unchanged and
 * reset has nothing to clear.
 */
#include "suite/Smoother.hpp"

namespace zd::suite {

void Smoother::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep15ms, rate);
}

void Smoother::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Smoother::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Smoother::reset() noexcept {}

}  // namespace zd::suite
