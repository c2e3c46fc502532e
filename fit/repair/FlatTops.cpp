/*
 * Looks for runs of nearly equal samples close to the take's peak and derives a de-clip threshold
 * from them. One pass collects the level of each run and the total samples covered. Both the
 * number of runs and their share of the sounding time must be high enough before anything is
 * stored.
 */
#include "fit/repair/FlatTops.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "fit/FitSwitches.hpp"

namespace zd::analysis {

void findFlatTops(const TakeAnalysis& take, const std::vector<float>& working, chain::Settings& settings,
                  double sampleRate) {
  namespace idx = chain::idx;
  // Cleared first, so every early return below leaves the de-clip off.
  settings[idx::kDeClipThreshold] = 0.0f;
  settings[idx::kFlatTopShare] = 0.0f;

  const auto n = static_cast<std::int64_t>(working.size());
  if (n == 0 || n < static_cast<std::int64_t>(sampleRate)) return;
  float peak = 0.0f;
  for (const float x : working) peak = std::max(peak, std::fabs(x));
  if (peak < 0.05f) return;

  // For a peak of 0.8, samples count from 0.788 up and may differ by 0.0048 within a run.
  const float top = 0.985f * peak;
  const float spread = 0.006f * peak;
  std::vector<float> levels;
  std::int64_t flatSamples = 0;
  for (std::int64_t i = 0; i < n;) {
    if (std::fabs(working[i]) < top) {
      ++i;
      continue;
    }
    const bool positive = working[i] >= 0.0f;
    float smallest = std::fabs(working[i]);
    float largest = smallest;
    std::int64_t j = i;
    while (j < n && std::fabs(working[j]) >= top && (working[j] >= 0.0f) == positive) {
      smallest = std::min(smallest, std::fabs(working[j]));
      largest = std::max(largest, std::fabs(working[j]));
      ++j;
    }
    if (j - i >= 2 && largest - smallest <= spread) {
      levels.push_back(0.5f * (smallest + largest));
      flatSamples += j - i;
    }
    // The run holds at least sample i, so the scan always advances, and a rejected run is skipped
    // whole.
    i = j;
  }
  if (levels.size() < 40) return;

  // In percent: 144 flat samples in 10 s at 48 kHz give 0.03. The floor of 1 avoids dividing by
  // zero sounding seconds.
  const double share = static_cast<double>(flatSamples) * 100.0 /
                       std::max(sampleRate * static_cast<double>(take.soundingSeconds), 1.0);
  if (share < 0.03) return;
  // The upper median: the level at index count/2 of the sorted list.
  const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
  std::nth_element(levels.begin(), middle, levels.end());
  const float threshold = *middle * 0.995f;
  settings[idx::kDeClipThreshold] = threshold;
  settings[idx::kFlatTopShare] = static_cast<float>(share);
  if constexpr (fit::kDebugSwitch) {
    std::fprintf(stderr, "    de-clip: %zu flat tops at %.3f (%.1f dBFS), %.2f %% of the voiced samples - redrawn\n",
                 levels.size(), static_cast<double>(threshold), 20.0 * std::log10(static_cast<double>(threshold)),
                 share);
  }
}

}  // namespace zd::analysis
