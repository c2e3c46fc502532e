/*
 * Steps the softener's on/off fade by the frames of each block; setParameters moves only the
 * target, so switching never jumps.
 */
#include "suite/Softener.hpp"

namespace zd::suite {

void Softener::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep15ms, rate);
}

void Softener::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Softener::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Softener::clear() noexcept {}

}  // namespace zd::suite
