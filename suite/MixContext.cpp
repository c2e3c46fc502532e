/*
 * Derives the fade step from the sample rate; process advances the fade by the block's frames and
 * reads neither the audio nor the reference.
 */
#include "suite/MixContext.hpp"

namespace zd::suite {

void MixContext::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep40ms, rate);
}

void MixContext::feed(const float*, const float*, const float*, const float*, int) noexcept {}

void MixContext::process(AudioBlock&, const float*, const float*, int frames) noexcept {
  advanceUnlessOff(fade, frames);
}

void MixContext::reset() noexcept {}

}  // namespace zd::suite
