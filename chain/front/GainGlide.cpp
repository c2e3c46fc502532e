/*
 * Scales audio in place by a gain: set moves the target, and process closes a fraction of the
 * remaining distance in each chunk, keeping the reached gain between calls.
 */
#include "chain/front/GainGlide.hpp"

#include <algorithm>
#include <cmath>

namespace zd::chain {

void GainGlide::prepare(double fs) noexcept {
  channels = 2;
  // 32 frames over a 30 ms time constant, about 0.022 per chunk at 48 kHz.
  coefficient = static_cast<float>(1.0 - std::exp(-1066.6666666666667 / fs));
  current = target = 1.0f;
}

void GainGlide::set(float gain, bool force) noexcept {
  target = gain;
  if (force) current = gain;
}

void GainGlide::process(AudioBlock block, int frames) noexcept {
  for (int start = 0; start < frames; start += 32) {
    const int m = std::min(32, frames - start);
    if (current == target) {
      for (int c = 0; c < channels; ++c) {
        float* x = block.channels[c] + start;
        for (int k = 0; k < m; ++k) x[k] *= current;
      }
      continue;
    }
    // Landing on the target lets the exact comparison above hold, which ends the ramping.
    const float next = std::fabs(target - current) <= 1e-6f ? target : current + (target - current) * coefficient;
    const float step = (next - current) / static_cast<float>(m);
    for (int c = 0; c < channels; ++c) {
      float* x = block.channels[c] + start;
      for (int k = 0; k < m; ++k) x[k] *= current + static_cast<float>(k + 1) * step;
    }
    current = next;
  }
}

}  // namespace zd::chain
