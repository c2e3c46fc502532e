/*
 * Reads a compressor's make-up off a power curve set by the fitted point and a lighter or heavier
 * one, measured or assumed.
 */
#include "fit/presets/PresetMakeup.hpp"

#include <algorithm>
#include <cmath>

namespace zd::fit {

namespace {

// With no measured point, the curve is assumed to follow the law with exponent 0.8:
// 0.574 = 0.5^0.8 and 1.741 = 2^0.8.
constexpr double kAssumedLightShare = 0.574;
constexpr double kAssumedHeavyShare = 1.741;

// Callers keep the reduction ratio above 1, since its logarithm is the divisor. The positive
// limits keep the curve rising.
double exponentBetween(double makeupRatio, double reductionRatio) {
  return std::clamp(std::log(makeupRatio) / std::log(reductionRatio), 0.3, 1.6);
}

}  // namespace

// No reduction or next to no fitted make-up gives 0. With 3 dB fitted at 4 dB of reduction and no
// light point, 2 dB gives 0.574 * 3 = 1.72 dB.
double makeupForReduction(const MakeupCurve& curve, float reduction) {
  const double m = curve.makeup;
  if (!(reduction > 0.0f) || !(curve.makeup > 0.05f)) return 0.0;
  const double fitted = curve.fittedReduction;
  const double r = std::max(0.5, fitted);
  const double n = reduction;
  if (n <= r) {
    const double halfFitted = 0.5 * fitted;
    const bool measured = curve.lightMakeup > 0.02f && halfFitted > 0.1 && r > halfFitted;
    const double ra = measured ? halfFitted : 0.5 * r;
    const double ma = measured ? static_cast<double>(curve.lightMakeup) : kAssumedLightShare * m;
    return ma * std::pow(n / ra, exponentBetween(m / ma, r / ra));
  }
  const bool measured = m < curve.heavyMakeup && r < curve.heavyReduction;
  const double rb = measured ? static_cast<double>(curve.heavyReduction) : 2.0 * r;
  const double mb = measured ? static_cast<double>(curve.heavyMakeup) : kAssumedHeavyShare * m;
  return m * std::pow(n / r, exponentBetween(mb / m, rb / r));
}

}  // namespace zd::fit
