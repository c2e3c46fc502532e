#include "fit/measure/KWeightingCurve.hpp"

#include <cmath>
#include <numbers>

namespace zd::fit {
namespace {

constexpr double kRate = 48000.0;

constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfBandExponent = 0.4996667741545416;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

const KWeighting48k& record48k() noexcept {
  // A function-local static: the first caller builds it, concurrent callers wait.
  static const KWeighting48k record = [] {
    KWeighting48k r;
    initKWeighting48k(r);
    return r;
  }();
  return record;
}

}  // namespace

void initKWeighting48k(KWeighting48k& record) noexcept {
  {
    const double k = std::tan(std::numbers::pi * kShelfHz / kRate);
    const double vh = std::pow(10.0, kShelfGainDb / 20.0);
    const double vb = std::pow(vh, kShelfBandExponent);
    const double a0 = 1.0 + k / kShelfQ + k * k;
    record.shelf.b0 = (vh + vb * k / kShelfQ + k * k) / a0;
    record.shelf.b1 = 2.0 * (k * k - vh) / a0;
    record.shelf.b2 = (vh - vb * k / kShelfQ + k * k) / a0;
    record.shelf.a1 = 2.0 * (k * k - 1.0) / a0;
    record.shelf.a2 = (1.0 - k / kShelfQ + k * k) / a0;
  }
  {
    const double k = std::tan(std::numbers::pi * kHighPassHz / kRate);
    const double a0 = 1.0 + k / kHighPassQ + k * k;
    record.highPass.b0 = 1.0;
    record.highPass.b1 = -2.0;
    record.highPass.b2 = 1.0;
    record.highPass.a1 = 2.0 * (k * k - 1.0) / a0;
    record.highPass.a2 = (1.0 - k / kHighPassQ + k * k) / a0;
  }
}

double sectionPower(const BiquadCoeffs& c, double cosW, double sinW, double cos2W, double sin2W) noexcept {
  const double br = c.b0 + c.b1 * cosW + c.b2 * cos2W;
  const double bi = c.b1 * sinW + c.b2 * sin2W;
  const double ar = 1.0 + c.a1 * cosW + c.a2 * cos2W;
  const double ai = c.a1 * sinW + c.a2 * sin2W;
  const double num = br * br + bi * bi;
  const double den = ar * ar + ai * ai;
  return num / std::fmax(den, 1e-300) + 1e-300;
}

double sectionDb(const BiquadCoeffs& c, double cosW, double sinW, double cos2W, double sin2W) noexcept {
  return 10.0 * std::log10(sectionPower(c, cosW, sinW, cos2W, sin2W));
}

double kWeightingDb(double f) noexcept {
  const KWeighting48k& k = record48k();
  const double w = 2.0 * std::numbers::pi * f / kRate;
  const double c1 = std::cos(w);
  const double s1 = std::sin(w);
  const double c2 = std::cos(2.0 * w);
  const double s2 = std::sin(2.0 * w);
  return sectionDb(k.shelf, c1, s1, c2, s2) + sectionDb(k.highPass, c1, s1, c2, s2);
}

}  // namespace zd::fit
