/*
 * Steps the room's on/off fade toward the target set by setParameters; process reads neither the
 * send inputs nor the block.
 */
#include "suite/Room.hpp"

namespace zd::suite {

void Room::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep25ms, rate);
}

void Room::setParameters(const ParamBlock&, bool enabled) noexcept { fade.target = enabled ? 1.0f : 0.0f; }

void Room::process(const float*, const float*, AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Room::reset() noexcept {}

}  // namespace zd::suite
