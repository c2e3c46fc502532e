/*
 * Describes a voice's low end from a take's band spectrum. The levels are made relative to the mid
 * bands, then a band scaled from the median pitch is compared with the tone target. Every early
 * return hands back the default profile; valid is set last, once the other fields are filled.
 */
#include "zuzo/LowEnd.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/ThirdOctaveCurve.hpp"
#include "zuzo/ToneEq.hpp"

namespace zd::prep {

LowEndProfile lowEndProfile(const analysis::TakeAnalysis& analysis) {
  LowEndProfile p;
  if (!analysis.valid || analysis.bandCentres.empty()) return p;
  const std::size_t bands = std::min(analysis.bandCentres.size(), analysis.toneSpectrum.size());
  double sum = 0.0;
  int count = 0;
  for (std::size_t i = 0; i < bands; ++i) {
    const float f = analysis.bandCentres[i];
    if (f >= 630.0f && f <= 2500.0f) {
      sum += analysis.toneSpectrum[i];
      ++count;
    }
  }
  if (count == 0) return p;
  const double mid = sum / count;

  p.bandFreqs.assign(analysis.bandCentres.begin(), analysis.bandCentres.begin() + static_cast<std::ptrdiff_t>(bands));
  p.relLevelsDb.resize(bands);
  // Subtracting the 630 to 2500 Hz mean cancels the take's overall level, so the comparison with
  // kToneTarget concerns shape.
  for (std::size_t i = 0; i < bands; ++i) p.relLevelsDb[i] = static_cast<float>(analysis.toneSpectrum[i] - mid);

  p.f0 = analysis.f0Median > 50.0f ? analysis.f0Median : 150.0f;
  p.lowF0 = std::max(0.92f * (analysis.f0P10 > 50.0f ? analysis.f0P10 : p.f0), 70.0f);
  p.upperLimit = analysis.upperLimit;
  p.bandLoHz = std::max(1.9f * p.f0, 170.0f);
  // A pitch of 100 Hz gives 190 to 480 Hz, which is wide enough; 300 Hz gives 570 to 760 Hz, under
  // the 1.45 ratio, so no band is found.
  p.bandHiHz = std::max(std::min(3.4f * p.f0, 760.0f), 480.0f);
  p.bandFound = p.bandHiHz >= 1.45f * p.bandLoHz;
  if (p.bandFound) {
    double excess = 0.0;
    int inBand = 0;
    for (std::size_t i = 0; i < bands; ++i) {
      const float f = p.bandFreqs[i];
      if (f >= p.bandLoHz && f <= p.bandHiHz) {
        excess += p.relLevelsDb[i] - thirdOctaveCurveAt(kToneTarget, f);
        ++inBand;
      }
    }
    p.bandExcessDb = inBand > 0 ? static_cast<float>(excess / inBand) : 0.0f;
  }
  p.valid = true;
  return p;
}

}  // namespace zd::prep
