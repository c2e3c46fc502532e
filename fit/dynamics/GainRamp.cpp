/*
 * Applies a gain that glides toward its target in short slices. nextGain sets the gain each slice
 * ends on, the loop ramps linearly up to it, and the state carries over to the next slice and the
 * next call.
 */
#include "fit/dynamics/GainRamp.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zd::fit {
namespace {

constexpr std::size_t kSlice = 32;

// One glide step; a NaN on either side counts as a difference, so a broken
// state heads for the target instead of sticking.
float nextGain(const GainRamp& s) noexcept {
  if (!(s.current != s.target || std::isnan(s.current) || std::isnan(s.target))) return s.current;
  if (std::fabs(s.target - s.current) <= 1e-6f) return s.target;
  return s.current + (s.target - s.current) * s.coefficient;
}

}  // namespace

void applyGainRamp(std::vector<float>& take, int blockLength, GainRamp& state) noexcept {
  applyGainRamp(take.data(), take.size(), blockLength, state);
}

void applyGainRamp(float* take, std::size_t n, int blockLength, GainRamp& state) noexcept {
  if (n == 0 || blockLength < 1) return;
  const auto block = static_cast<std::size_t>(blockLength);
  for (std::size_t start = 0; start < n; start += block) {
    const std::size_t end = std::min(n, start + block);
    // Slices restart at each block, so a block of 100 runs as 32, 32, 32 and 4 with one glide step
    // each; blockLength therefore shapes the glide.
    for (std::size_t at = start; at < end; at += kSlice) {
      const std::size_t length = std::min(kSlice, end - at);
      const float next = nextGain(state);
      if (state.channels >= 1) {
        const float rise = next - state.current;
        const auto slice = static_cast<float>(length);
        for (std::size_t j = 0; j < length; ++j) {
          // Using j + 1 puts the slice's last sample on next, where the following slice starts.
          take[at + j] *= state.current + static_cast<float>(j + 1) * rise / slice;
        }
      }
      state.current = next;
    }
  }
}

}  // namespace zd::fit
