#pragma once
// The loudness a chain block gives a mono take, rendered offline through an engine of its own
// with the three sends off (the level match compares the dry chain only).
//
// Threads: runs on the caller's thread; allocates the engine and two copies of the samples
// (std::bad_alloc propagates).
#include <cstdint>

#include "chain/Controls.hpp"
#include "chain/Settings.hpp"

namespace zd::fit {

// Integrated loudness (LUFS) of the rendered left channel; controls and adjust may be null
// (the engine's defaults then stay).
float renderLoudness(const chain::Settings& block, const float* samples, std::int64_t count,
                     const chain::Controls* controls, const chain::EqAdjust* adjust, double sampleRate);

}  // namespace zd::fit
