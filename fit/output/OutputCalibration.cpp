#include "fit/output/OutputCalibration.hpp"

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

  // The limiter sees the next block coming, so a loud block is already held down before it.
  const auto lookPeak = [&](std::size_t j) {
    return std::max<double>(levels.peaks[j], j + 1 < n ? levels.peaks[j + 1] : 0.0f) * g;
  };
  std::vector<double> powers(n / group);
  double d = 1.0;
  for (std::size_t k = 0, j = 0; k < powers.size(); ++k) {
    double sum = 0.0;
    for (const std::size_t end = j + group; j < end; ++j) {
      const double p = lookPeak(j);
      const double wanted = p > c ? c / p : 1.0;
      d = wanted < d ? wanted : d + (wanted - d) * release;
      const double applied = d * g;
      sum += applied * applied * levels.powers[j];
    }
    powers[k] = sum / static_cast<double>(group);
  }
  return gatedLoudness(powers);
}

// The limiter holds loud passages down, so each step moves the gain by what the replay still
// misses; ten steps settle it well inside 0.1 dB.
float gainForLoudness(const BlockLevels& levels, float startGain, float targetLoudness, float ceilingDb, float reach) {
  constexpr float kNothingGated = -99.0f;
  float gain = startGain;
  for (int k = 0; k < 10; ++k) {
    const float loudness = simulateLimiterLoudness(levels, gain, ceilingDb);
    if (!(loudness > kNothingGated)) return startGain;
    gain = std::clamp(targetLoudness - loudness + gain, -reach, reach);
  }
  return gain;
}

float calibrateOutputLevel(const OutputLevelContext& context, const BlockLevels& levels) {
  constexpr float kReachDb = 12.0f;
  const float base = context.settings[chain::idx::kOutputGain];
  const auto step = [&](float gain) {
    const float loudness = simulateLimiterLoudness(levels, gain, kOutputCeilingDb);
    return std::clamp(context.targetLoudness - loudness + gain, base - kReachDb, base + kReachDb);
  };
  float gain = base;
  for (int k = 0; k < 9; ++k) gain = step(gain);
  return step(gain) - base;
}

}  // namespace zd::fit
