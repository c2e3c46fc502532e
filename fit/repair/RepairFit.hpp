#pragma once
// The fit pipeline's repairs of what the recording brought in: the hum notch list the hum
// finder proposes, copied into the block, and the de-clip render of the working copy through
// the chain's own de-clip stage.
//
// Threads: functions on their arguments; the hum finder and the stage allocate per call.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"

namespace zd::fit {

// Hum base, count and the eight notch records (unused ones 0 Hz, 0 dB, Q 30) from the input
// samples, with the take's hop as the hum finder's block length.
void fitHumNotches(const analysis::TakeAnalysis& take, const float* samples, std::int64_t count,
                   chain::Settings& settings, double sampleRate);

// working through the block's hum and tone notches as the engine sets them (chain on, neutral
// controls), in blocks of blockLength; empty when the block holds none.
std::vector<float> humNotched(const std::vector<float>& working, const chain::Settings& settings, double sampleRate,
                              int blockLength);

// When the block holds a de-clip threshold: renders working through a one-channel de-clip stage
// set up as the engine sets it, in blocks of blockLength, and removes the stage's delay.
// Returns whether it rendered.
bool renderDeClip(std::vector<float>& working, const chain::Settings& settings, double sampleRate, int blockLength);

}  // namespace zd::fit
