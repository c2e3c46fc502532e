#pragma once
// How much room sound a vocal take carries: at the places where the voice
// stops and a pause follows, the level 100 ms after the stop and the rate at
// which the level decays into the pause, all in the 300 Hz .. 4 kHz band.
//
// Threads: a pure function without shared or static state, safe from any
// thread. It allocates its working vectors and frees them before returning;
// an allocation failure reaches the caller.
#include <cstdint>

#include "analysis/TakeAnalysis.hpp"

namespace zd::analysis {

// Four floats in this order. The default is what an estimate that cannot be
// made returns.
struct RoomEstimate {
  float t60 = 0.0f;       // s, median decay time; 0 under 3 fitted decays
  float tailDb = -99.0f;  // dB re the voice, median level 100 ms after a stop; -99 under 3 stops
  float offsets = 0.0f;   // voice stops measured (a count)
  float spread = 99.0f;   // (p75 - p25) / max(p50, 0.05) of the decay times; 99 under 3 decays
};
static_assert(sizeof(RoomEstimate) == 4 * sizeof(float));

// Reads the analysis's frameClasses, frameLength and hop; the samples are the
// mono take that was analysed.
RoomEstimate estimateRoom(const float* samples, std::int64_t count, const TakeAnalysis& analysis, double sampleRate);

}  // namespace zd::analysis
