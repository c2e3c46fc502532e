#pragma once
// The input trim of the fit pipeline, applied to the mono working take with the
// chain's own 32-sample gain glide, so that the later fits measure the trimmed
// signal with the chain's bits.
//
// Threads: plain value and a pure function on the caller's buffer; no allocation.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zd::fit {

struct GainRamp {
  std::int32_t channels = 1;  // the take is gained when at least 1
  float coefficient = 1.0f;   // one glide step per 32-sample slice
  float current = 1.0f;       // linear gain
  float target = 1.0f;        // linear gain
};

// Multiplies take in place, block by block (blockLength samples, the last
// shorter), each block in slices of up to 32 samples, and advances the state.
void applyGainRamp(std::vector<float>& take, int blockLength, GainRamp& state) noexcept;
// The same on count samples at take: a signal given a piece at a time, each piece a whole
// number of blocks but the last, gets the bits of one call on the whole.
void applyGainRamp(float* take, std::size_t count, int blockLength, GainRamp& state) noexcept;

}  // namespace zd::fit
