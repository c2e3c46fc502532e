#pragma once
// Rendering a take along a warp path by synchronised overlap-add: 20 ms Hann grains of
// the take as loaded, one every 10 ms of output, each taken from where the shift says,
// moved by up to 8 ms (plus a few samples) towards the position that continues the
// previous grain most smoothly. Two such windows at half overlap sum to one, so a
// constant shift gives the take moved by that shift, sample for sample.
//
// Threads: a plain function on the Vora worker; it allocates the output and its working
// copies once and polls the progress view every 256 grains. Allocation failures
// propagate as std::bad_alloc.
#include <vector>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/VoraSettings.hpp"

namespace zd::prep {

// shift: one value per 10 ms lead frame (take frame i + s(i) plays at lead frame i).
// The output has the take's rate and channels and ceil(max(take samples / H - s(last),
// shift count) x H) samples, H the 10 ms hop. False (output emptied) for a hop of 7
// samples or fewer, an empty take or shift vector, an output length out of bounds, or
// when asked to stop.
bool renderAlignedTake(const AudioBuffer& take, const std::vector<float>& shift, AudioBuffer& output,
                       const Progress& progress);

}  // namespace zd::prep
