#include "suite/Rack.hpp"

namespace zd::suite {

void Rack::prepare(double sampleRate, int32_t fixedDelay, int32_t limiterLatency) {
  sampleRate_ = sampleRate > 0.0 ? sampleRate : 48000.0;
  fixedDelay_ = fixedDelay;
  limiterLatency_ = limiterLatency;
}

// No module is built into the rack yet, so it never asks the chain to keep rendering.
bool Rack::isActive() const { return false; }

void Rack::reset() {}

}  // namespace zd::suite
