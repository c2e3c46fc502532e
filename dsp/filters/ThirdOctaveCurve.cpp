/*
 * Scans for the two centres around a frequency and blends their curve values.
 */
#include "dsp/filters/ThirdOctaveCurve.hpp"

#include <cmath>

namespace zd {

float thirdOctaveCurveAt(const float* curve, float freqHz) noexcept {
  if (freqHz <= kThirdOctaveCentres[0]) return curve[0];
  if (freqHz >= kThirdOctaveCentres[kThirdOctavePoints - 1]) return curve[kThirdOctavePoints - 1];
  int i = 1;
  while (i < kThirdOctavePoints - 1 && !(freqHz <= kThirdOctaveCentres[i])) ++i;
  const float lo = std::log2(kThirdOctaveCentres[i - 1]);
  const float hi = std::log2(kThirdOctaveCentres[i]);
  // At 4472 Hz, the geometric mean of 4000 and 5000, this gives the midpoint of curve[16] and
  // curve[17].
  return curve[i - 1] + (curve[i] - curve[i - 1]) * (std::log2(freqHz) - lo) / (hi - lo);
}

}  // namespace zd
