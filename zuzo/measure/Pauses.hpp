#pragma once
// Pause marks: the 10 ms blocks that hold background only.
//
// Threads: a plain function without state, run on the Vora worker.
#include <cstdint>
#include <vector>

#include "zuzo/measure/Noise.hpp"

namespace zd::prep {

// One mark per level: 1 for a block inside a background run (above -105 dB,
// from noiseDb - 6 to noiseDb + marginDb) of at least 8 blocks, the first and
// last block of each run left out; all 0 when the estimate was not measured.
void markPauses(const std::vector<float>& levels, const NoiseEstimate& estimate, std::vector<std::uint8_t>& marks);

}  // namespace zd::prep
