#pragma once
// zd::suite::BottomProfile: the low-end module's learned picture of one singing register:
// histograms of how strong the low end, the body band and the four mud bands usually sit
// against the rest of the voice, weighted by seconds of voice, and the boom and mud frequency
// logs it was learned at. A plain value.
#include <cstdint>

namespace zd::suite {

struct BottomProfile {
  static constexpr int kHistograms = 6;  // low, body, mud 1..4
  static constexpr int kBins = 140;      // bin i: i/2 − 45 .. i/2 − 44.5 dB
  static constexpr double kMaxSeconds = 100000.0;

  struct Histogram {
    float bins[kBins] = {};
    float total = 0.0f;
  };

  Histogram histograms[kHistograms];
  double seconds = 0.0;
  float decayAccumulator = 0.0f;
  float boomLog = 0.0f;
  float mudLog = 0.0f;
  bool valid = false;

  void clear() noexcept { *this = BottomProfile{}; }

  // Adds `weight` seconds at the given ratios (dB) and logs; forgets with `forgetSeconds`
  // once more than that has been learned.
  void learn(const float values[kHistograms], float weight, float boom, float mud, float forgetSeconds) noexcept;

  // Percentile q (0..1) of histogram h in dB: 25 when the walk never reaches it, 0 for an
  // empty histogram.
  float percentile(int h, float q) const noexcept;
};

}  // namespace zd::suite
