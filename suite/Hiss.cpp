/*
 * Stores the rate and lookahead and derives the fade step from the rate; process advances the fade
 * and leaves the samples alone.
 */
#include "suite/Hiss.hpp"

namespace zd::suite {

void Hiss::prepare(double rate, int lookaheadSamples) noexcept {
  sampleRate = rate;
  lookahead = lookaheadSamples;
  fade.step = fadeStep(kFadeStep20ms, rate);
}

void Hiss::analyse(const float*, const float*, int) noexcept {}

void Hiss::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Hiss::reset() noexcept {}

}  // namespace zd::suite
