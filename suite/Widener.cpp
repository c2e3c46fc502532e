/*
 * Steps the widener's on/off fade over 20 ms steps scaled to the rate, and passes the audio
 * through as it came.
 */
#include "suite/Widener.hpp"

namespace zd::suite {

void Widener::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
}

void Widener::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Widener::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Widener::clear() noexcept {}

}  // namespace zd::suite
