/*
 * Chooses the band count from the parameter block and keeps the module's fade; the audio is left
 * as it is.
 */
#include "suite/Multiband.hpp"

#include <algorithm>
#include <cmath>

namespace zd::suite {

void Multiband::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep15ms, rate);
}

int Multiband::bandCountFor(float value) noexcept {
  static constexpr int kCounts[5] = {3, 4, 6, 8, 16};
  // The first clamp keeps lroundf within the range of long, the second keeps the index inside the
  // table: 2.6 rounds to 3 and gives 8 bands, 40 ends at 4 and gives 16, and NaN gives 3.
  const long i = std::isfinite(value) ? std::lroundf(std::clamp(value, -1.0f, 5.0f)) : 0L;
  return kCounts[std::clamp(i, 0L, 4L)];
}

void Multiband::setParameters(const ParamBlock& block, bool enabled) noexcept {
  fade.target = enabled ? 1.0f : 0.0f;
  bandCount = bandCountFor(block[idx::mbBands]);
}

void Multiband::feed(const float*, const float*, int) noexcept {}

void Multiband::process(AudioBlock&, int frames) noexcept { advanceUnlessOff(fade, frames); }

void Multiband::clear() noexcept {}

}  // namespace zd::suite
