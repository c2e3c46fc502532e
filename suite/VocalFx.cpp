/*
 * Steps the lane's fade by each block's frames; nothing here sets the fade's target.
 */
#include "suite/VocalFx.hpp"

namespace zd::suite {

void VocalFx::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
}

void VocalFx::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void VocalFx::reset() noexcept {}

}  // namespace zd::suite
