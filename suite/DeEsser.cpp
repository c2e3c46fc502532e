/*
 * Keeps the de-esser's fade step and detector matched to the sample rate and turns the enabled
 * flag into the fade's target; the audio passes unchanged.
 */
#include "suite/DeEsser.hpp"

namespace zd::suite {

void DeEsser::prepare(double rate) {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep10ms, rate);
  detector.prepare(1, rate, 0.0);
}

void DeEsser::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void DeEsser::autoFrequency(float, float, float) noexcept {}

void DeEsser::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void DeEsser::clear() noexcept {}

}  // namespace zd::suite
