#pragma once
// The fit's renders through the chain's spectral repair, and the resonance make-up map learned
// from the processor's own bookkeeping.
//
// Threads: functions on their arguments. renderCompensated allocates its tail per call.
#include <cstdint>
#include <vector>

#include "chain/repair/Repair.hpp"

namespace zd::analysis {

// Renders signal in place through a prepared one-channel processor in blocks of 256, then a
// block of latency zeros as the tail, and removes the processor's delay so that the signal
// keeps its length and its timing.
void renderCompensated(chain::Spectral& processor, std::vector<float>& signal);

// The make-up map from the processor's 52 per-band cut sums over `frames` frames: the mean per
// band, then the median of each seven-point window (fewer at the ends; the upper median of an
// even count), held to 3 dB and zeroed under 0.3 dB.
void smoothBandMakeup(const double* sums, std::int64_t frames, float* out) noexcept;

}  // namespace zd::analysis
