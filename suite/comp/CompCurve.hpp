#pragma once
// zd::suite::CompCurve: the static gain computer of the compressor and of every multiband band:
// the reduction (dB, >= 0) for a detector level above the threshold, with the model's knee,
// the Vari-Mu curve and the soft range limit. A plain value built once per parameter change.
#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"
#include "suite/comp/CompModel.hpp"

namespace zd::suite {

struct CompCurve {
  float slope = 0.75f;           // 1 - 1 / ratio
  float knee = 0.0f;             // dB
  float fetBoost = 0.0f;         // dB added to the detector level
  bool variMu = false;
  float variMuInvScale = 0.0f;   // log2(e) / variMuScale
  float variMuScale = 8.0f;      // dB

  // The ratio at which the control means "all buttons in" (100:1, or the FET's own mode).
  static constexpr float kLimitRatio = 19.95f;

  // FET 76 at its top ratio: ratio 14, more knee, a lower effective threshold, more colour.
  static bool fetAllButtons(int row, float ratio) noexcept { return row == kModelFet && ratio >= kLimitRatio; }

  // row: the clamped model index; ratio and kneeDb as the controls give them.
  static CompCurve build(int row, float ratio, float kneeDb) noexcept {
    CompCurve c;
    float r = ratio >= kLimitRatio ? 100.0f : std::max(1.0f, ratio);
    const float kneeControl = std::max(0.0f, kneeDb);
    c.knee = kCompModels[row].kneeAddDb + kneeControl;
    if (row == kModelDistress) {
      c.knee += 24.0f * std::pow(r, -0.7f);
    } else if (row == kModelVariMu) {
      c.variMu = true;
      c.variMuScale = 8.0f + 0.5f * kneeControl;
      c.variMuInvScale = 1.44269502f / c.variMuScale;
    } else if (fetAllButtons(row, ratio)) {
      c.knee += 8.0f;
      r = 14.0f;
      c.fetBoost = 3.0f;
    }
    c.slope = 1.0f - 1.0f / r;
    return c;
  }

  // The reduction for x = detector level - threshold + fetBoost (dB); rangeDb >= 39.5 is no limit.
  float reduction(float x, float rangeDb) const noexcept {
    float y;
    if (variMu) {
      y = x <= 0.0f ? 0.0f : (x + variMuScale * (fastPow2(-x * variMuInvScale) - 1.0f)) * slope;
    } else if (knee <= 0.0f) {
      y = std::max(x, 0.0f) * slope;
    } else if (2.0f * x <= -knee) {
      y = 0.0f;
    } else if (2.0f * x >= knee) {
      y = x * slope;
    } else {
      const float t = knee * 0.5f + x;
      y = t * t / (2.0f * knee) * slope;
    }
    if (rangeDb < 39.5f) {
      const float o = 0.7f * rangeDb;
      if (y > o) y = o + 0.3f * rangeDb * (1.0f - fastPow2((o - y) / (0.20794417f * rangeDb)));
    }
    return y;
  }
};

}  // namespace zd::suite
