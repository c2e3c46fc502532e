/*
 * Steps the saturate's on/off fade toward its target without touching the audio; prepare sets the
 * rate-dependent step, so it comes before process.
 */
#include "suite/Saturate.hpp"

namespace zd::suite {

void Saturate::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep15ms, rate);
}

void Saturate::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Saturate::autoDrive() noexcept { peak = 0.0f; }

void Saturate::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Saturate::clear() noexcept {}

}  // namespace zd::suite
