/*
 * Estimates the loudness a limiter leaves at a given output gain, from block peaks and powers
 * alone, then searches for the gain change that reaches the target loudness. The search runs the
 * simulation repeatedly, because a working limiter breaks the one-to-one link between gain and
 * loudness.
 */
#include "fit/OutputCalibration.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zd::fit {

float simulateLimiterLoudness(const BlockLevels& levels, float gainDb, float ceilingDb) {
  const double g = std::pow(10.0, gainDb / 20.0);
  const double c = std::pow(10.0, ceilingDb / 20.0);
  const double release = 1.0 - std::exp(-12.5 * levels.blockSeconds);
  const std::size_t n = std::min(levels.peaks.size(), levels.powers.size());
  const std::size_t group = static_cast<std::size_t>(std::max(1, levels.blocksPer100ms));

  std::vector<double> powers;
  powers.reserve(n / group);
  double d = 1.0;
  double sum = 0.0;
  std::size_t inGroup = 0;
  for (std::size_t j = 0; j < n; ++j) {
    // The limiter sees the next block coming, so a loud block is already held down before it.
    const double next = j + 1 < n ? levels.peaks[j + 1] : 0.0;
    const double p = std::max<double>(levels.peaks[j], next) * g;
    const double wanted = p > c ? c / p : 1.0;
    // Reduction is taken at once but let go gradually: with 10 ms blocks release is about 0.118,
    // so d moves that share of the way back to wanted each block.
    d = wanted < d ? wanted : d + (wanted - d) * release;
    const double applied = d * g;
    sum += applied * applied * levels.powers[j];
    if (++inGroup == group) {
      powers.push_back(sum / static_cast<double>(group));
      sum = 0.0;
      inGroup = 0;
    }
  }
  return gatedLoudness(powers);
}

float calibrateOutputLevel(const OutputLevelContext& context, const BlockLevels& levels) {
  constexpr float kCeilingDb = -1.0f;
  constexpr float kReachDb = 12.0f;
  const float base = context.settings[chain::idx::kOutputGain];
  const auto step = [&](float gain) {
    const float loudness = simulateLimiterLoudness(levels, gain, kCeilingDb);
    return std::clamp(context.targetLoudness - loudness + gain, base - kReachDb, base + kReachDb);
  };
  float gain = base;
  // Each pass adds the loudness still missing to the gain; without limiting one pass is normally
  // enough.
  for (int k = 0; k < 9; ++k) gain = step(gain);
  return step(gain) - base;
}

}  // namespace zd::fit
