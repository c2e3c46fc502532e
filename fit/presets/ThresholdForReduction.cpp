#include "fit/presets/ThresholdForReduction.hpp"

#include <algorithm>

namespace zd::fit {

namespace {

constexpr int kBins = 24;
constexpr int kSteps = 32;
constexpr float kSearchSpan = 30.0f;

struct Knee {
  float halfWidth;
  float curve;  // dB of cut per dB squared inside the knee
  float slope;  // dB of cut per dB above the knee
};

constexpr Knee kKnees[2] = {{3.0f, 0.0625f, 0.75f}, {2.0f, 0.1f, 0.8f}};

float kneeCut(const Knee& knee, float x) {
  if (x <= -knee.halfWidth) return 0.0f;
  if (x < knee.halfWidth) return (x + knee.halfWidth) * (x + knee.halfWidth) * knee.curve;
  return knee.slope * x;
}

}  // namespace

float solveThresholdForReduction(const float histogram[24], std::int32_t kneeMode, float reference, float range,
                                 float target) {
  double sum = 0.0;
  for (int j = 0; j < kBins; ++j) sum += histogram[j];
  if (!(range > 0.01f) || !(sum >= 0.5)) return reference;

  const Knee& knee = kKnees[kneeMode == 1 ? 1 : 0];
  float low = reference - kSearchSpan;
  float high = reference + kSearchSpan;
  for (int step = 0; step < kSteps; ++step) {
    const float t = 0.5f * (low + high);
    double reduction = 0.0;
    for (int j = 0; j < kBins; ++j) {
      const float h = histogram[j];
      if (!(h > 0.0f)) continue;
      const float x = reference - 11.5f + static_cast<float>(j) - t;
      reduction += h * std::min(range, kneeCut(knee, x));
    }
    // A deeper reduction than wanted means the threshold sits too low.
    if (reduction > target)
      low = t;
    else
      high = t;
  }
  return 0.5f * (low + high);
}

}  // namespace zd::fit
