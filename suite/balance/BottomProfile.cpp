/*
 * Keeps weighted histograms of level ratios and running means of two frequency logs, fading old
 * histogram weight so that percentile follows recent material.
 */
#include "suite/balance/BottomProfile.hpp"

#include <algorithm>
#include <cmath>

namespace zd::suite {

void BottomProfile::learn(const float values[kHistograms], float weight, float boom, float mud,
                          float forgetSeconds) noexcept {
  if (!valid) {
    boomLog = boom;
    mudLog = mud;
    valid = true;
  } else {
    // A weighted running mean; the cap on seconds keeps the share from shrinking towards zero.
    const float share = static_cast<float>(weight / (seconds + weight));
    boomLog += (boom - boomLog) * share;
    mudLog += (mud - mudLog) * share;
  }
  seconds = std::min(seconds + weight, kMaxSeconds);
  for (int h = 0; h < kHistograms; ++h) {
    // For example, −10.2 dB gives floor(69.6) = bin 69; values outside the range land in the end
    // bins.
    const int bin = std::clamp(static_cast<int>(std::floor(2.0f * values[h] + 90.0f)), 0, kBins - 1);
    histograms[h].bins[bin] += weight;
    histograms[h].total += weight;
  }
  if (seconds <= forgetSeconds) return;
  decayAccumulator += weight;
  if (decayAccumulator < 1.0f) return;
  // Decay waits for a full second of weight, then scales bins and total alike so percentiles keep
  // their proportions.
  const float keep = std::exp(-decayAccumulator / forgetSeconds);
  for (Histogram& hist : histograms) {
    for (float& b : hist.bins) b *= keep;
    hist.total *= keep;
  }
  decayAccumulator = 0.0f;
}

float BottomProfile::percentile(int h, float q) const noexcept {
  const Histogram& hist = histograms[h];
  if (hist.total == 0.0f) return 0.0f;
  const float target = q * hist.total;
  float running = 0.0f;
  for (int i = 0; i < kBins; ++i) {
    const float bin = hist.bins[i];
    if (running + bin >= target) {
      // Interpolates inside the bin: target 3 with 2 already passed and 4 in the bin gives 0.25.
      const float f = bin > 0.0f ? (target - running) / bin : 0.5f;
      return (static_cast<float>(i) + f) * 0.5f - 45.0f;
    }
    running += bin;
  }
  return 25.0f;
}

}  // namespace zd::suite
