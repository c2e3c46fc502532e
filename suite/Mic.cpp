/*
 * Derives the fade step from the sample rate; process advances the fade without touching the
 * audio.
 */
#include "suite/Mic.hpp"

namespace zd::suite {

void Mic::prepareFor(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep15ms, rate);
}

void Mic::design(bool) noexcept {}

void Mic::clearFilters() noexcept {}

void Mic::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

}  // namespace zd::suite
