#include "suite/Rack.hpp"

namespace zd::suite {

void Rack::prepare(double sampleRate, int32_t fixedDelay, int32_t limiterLatency) {
  sampleRate_ = sampleRate > 0.0 ? sampleRate : 48000.0;
  fixedDelay_ = fixedDelay;
  limiterLatency_ = limiterLatency;
}

// No module is built into the rack yet, so it never asks the chain to keep rendering.
bool Rack::isActive() const { return false; }

// Without modules the rack has nothing to analyse, delay or limit: the engine keeps the audio
// as it is and runs its own output stage.
void Rack::analyse(const float*, const float*, int) {}
void Rack::listen(const float*, const float*, int) {}
void Rack::setSend(float) {}
int Rack::latency() const { return 0; }
void Rack::processPre(AudioBlock&, int) {}
void Rack::processPost(AudioBlock&, int) {}
bool Rack::limit(AudioBlock&, int, PeakMeter&) { return false; }

void Rack::reset() {}

}  // namespace zd::suite
