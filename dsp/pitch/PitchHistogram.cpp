/*
 * Each pitch adds its weight to a logarithmic bin, and the median is found by walking the bins up
 * to half the total weight.
 */
#include "dsp/pitch/PitchHistogram.hpp"

#include <cmath>

namespace zd {
namespace {

constexpr float kLowestHz = 50.0f;
constexpr float kFadeWeight = 4000.0f;
constexpr float kMedianWeight = 8.0f;
constexpr int kMedianInterval = 16;

}  // namespace

void PitchHistogram::add(float f0, float weight) noexcept {
  if (!(f0 > 50.0f && f0 < 1600.0f) || !(weight > 0.0f)) return;
  // The factor 0.02 is 1 / kLowestHz, so both change together: 200 Hz gives 4 * log2(4) = bin 8.
  int k = static_cast<int>(std::trunc(4.0f * std::log2(f0 * 0.02f)));
  k = k < 0 ? 0 : (k > kBins - 1 ? kBins - 1 : k);
  bins[static_cast<std::size_t>(k)] += weight;
  totalWeight += weight;
  if (totalWeight > kFadeWeight) {
    // Halving bins and total alike leaves the median where it was.
    for (float& b : bins) b *= 0.5f;
    totalWeight *= 0.5f;
  }
  if (++addCount == kMedianInterval) {
    addCount = 0;
    medianHz = median();
  }
}

float PitchHistogram::median() const noexcept {
  if (totalWeight < kMedianWeight) return medianHz;
  const float half = totalWeight / 2.0f;
  float before = 0.0f;
  for (int k = 0; k < kBins; ++k) {
    const float w = bins[static_cast<std::size_t>(k)];
    if (before + w >= half) {
      // The position inside the bin is interpolated in the exponent, hence on a logarithmic pitch
      // scale.
      const float fraction = w > 0.0f ? (half - before) / w : 0.5f;
      return kLowestHz * std::exp2((static_cast<float>(k) + fraction) / 4.0f);
    }
    before += w;
  }
  return medianHz;
}

}  // namespace zd
