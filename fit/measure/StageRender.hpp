#pragma once
// How the fit pipeline drives a chain stage over its mono working copy: in place, in consecutive
// blocks of the render block length (the last one shorter), each handed over as an AudioBlock
// whose two channel pointers both sit on the block's first sample. Every stage object is
// prepared for one channel, so only the first pointer is read.
//
// Threads: the caller's; no allocation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "dsp/AudioBlock.hpp"

namespace zd::fit {

// The pipeline's render block: 10 ms, at least 64 samples.
inline int renderBlockLength(double sampleRate) noexcept {
  return std::max(64, static_cast<int>(std::trunc(0.01 * sampleRate)));
}

// Calls process(AudioBlock, frames, firstSample) for each block of signal.
template <typename Process>
void renderInBlocks(std::vector<float>& signal, int blockLength, Process&& process) {
  const std::size_t n = signal.size();
  const auto step = static_cast<std::size_t>(std::max(blockLength, 1));
  for (std::size_t start = 0; start < n; start += step) {
    float* first = signal.data() + start;
    process(AudioBlock{{first, first}}, static_cast<int>(std::min(step, n - start)), start);
  }
}

// Removes a stage's delay of `delay` samples: the signal moves earlier by min(n, delay) and as
// many zeros fill its end, so it keeps its length. Every stage the fit renders in place with a
// look-ahead or a latency calls it right after its render, so that the working copy always
// lines up with the take's frame classes, as the engine's delay-compensated output does: each
// later stage measures its frames where they are, and the copy handed back for scoring is in
// step with the take.
inline void removeDelay(std::vector<float>& signal, std::size_t delay) {
  const std::size_t shift = std::min(signal.size(), delay);
  std::copy(signal.begin() + static_cast<std::ptrdiff_t>(shift), signal.end(), signal.begin());
  std::fill(signal.end() - static_cast<std::ptrdiff_t>(shift), signal.end(), 0.0f);
}

// Frees a working copy's storage at the point its stage no longer needs it.
inline void release(std::vector<float>& signal) noexcept { std::vector<float>().swap(signal); }

}  // namespace zd::fit
