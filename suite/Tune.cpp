/*
 * Steps the tune's on/off fade and reports the latency its tracking setting implies, leaving the
 * audio unchanged.
 */
#include "suite/Tune.hpp"

#include <cmath>

namespace zd::suite {

void Tune::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
}

void Tune::setParameters(const ParamBlock& block, bool enabled) noexcept {
  fade.target = enabled ? 1.0f : 0.0f;
  tracking = block.on(idx::tracking);
}

void Tune::feed(const float*, const float*, int) noexcept {}

int Tune::latencySamples() const noexcept {
  // At 48 kHz this is 1920 samples; it follows tracking alone, whatever the fade.
  return tracking ? 0 : static_cast<int>(std::lround(0.04 * sampleRate));
}

void Tune::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Tune::reset() noexcept {}

}  // namespace zd::suite
