#pragma once
// How loud the louder breaths of a signal sit against its voice: the breath
// stretches are found in the take's frame classes (or taken from marks a first
// measurement left), each stretch is summed up by the mean of its louder half,
// and the loudest few stretches are set against the median voiced frame.
//
// Threads: a pure function apart from the marks it may fill; allocates its
// level lists per call.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::fit {

// One byte per analysis frame, 1 on the frames of the breath stretches kept.
using BreathMarks = std::vector<std::uint8_t>;

// Returns the breath level minus the voice level in dB, or -99 when fewer than
// 20 voiced frames or fewer than two breath frames count. The outputs are set
// to -99, -99 and 0 first. marks: null reads and writes none; an empty vector is
// sized to the take's frames and filled with the stretches kept; one holding
// values selects the breath frames.
float measureBreaths(const analysis::TakeAnalysis& take, const std::vector<float>& samples, float& voiceLevel,
                     float& breathLevel, std::size_t& frameCount, BreathMarks* marks);

}  // namespace zd::fit
