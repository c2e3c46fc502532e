/*
 * Condenses a take's analysis and samples into the fixed array of a reference profile. The tone
 * curve is interpolated from the analysed spectrum and flagged point by point, while the spread
 * and ess figures are measured on the samples with the help of the analysis. The remaining values
 * are copied across. The profile is first reset to its defaults and marked valid at the very end.
 */
#include "fit/measure/ReferenceProfileBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/AnalyzerMeasures.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "fit/measure/EssMeasures.hpp"

namespace zd::fit {
namespace {

constexpr int kCurve = ReferenceProfile::kCurve;
constexpr int kMask = ReferenceProfile::kMask;
constexpr int kSpread = 49;
constexpr int kEssVsVoice = 50;
constexpr int kF0 = ReferenceProfile::kF0;
constexpr int kCrest = 52;
constexpr int kSounding = 53;
constexpr float kOutsideDb = -60.0f;

constexpr float kThirdOctaveCentres[24] = {100,  125,  160,  200,  250,  315,  400,  500,
                                           630,  800,  1000, 1250, 1600, 2000, 2500, 3150,
                                           4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// The spectrum at f, linear in log2 frequency between the band centres around it; f lies
// within the centres.
float spectrumAt(const std::vector<float>& centres, const std::vector<float>& spectrum, std::size_t n, float f) {
  // Finds the first centre not below f, so f lies between j - 1 and j. The search needs the
  // centres in ascending order.
  const std::size_t j = static_cast<std::size_t>(
      std::lower_bound(centres.begin(), centres.begin() + static_cast<std::ptrdiff_t>(n), f) - centres.begin());
  if (j == 0) return spectrum[0];
  if (j >= n) return spectrum[n - 1];
  const double a = std::log2(static_cast<double>(centres[j - 1]));
  const double b = std::log2(static_cast<double>(centres[j]));
  // For centres of 1000 and 2000 Hz and f = 1250, t is log2(1.25), about 0.32. Equal centres would
  // divide by zero, so they take the lower one's value.
  const double t = b > a ? (std::log2(static_cast<double>(f)) - a) / (b - a) : 0.0;
  return static_cast<float>(spectrum[j - 1] + t * (spectrum[j] - spectrum[j - 1]));
}

}  // namespace

ReferenceProfile& buildReferenceProfile(ReferenceProfile& out, const analysis::TakeAnalysis& analysis,
                                        const float* samples, std::uint64_t count, double sampleRate) {
  out = ReferenceProfile{};
  if (!analysis.valid) return out;

  const std::vector<float>& spectrum =
      analysis.toneSpectrum.empty() ? analysis.longTermSpectrum : analysis.toneSpectrum;
  const std::vector<float>& centres = analysis.bandCentres;
  // The shorter of the two lists bounds all lookups, so a length mismatch cannot index past
  // either.
  const std::size_t n = std::min(spectrum.size(), centres.size());
  // Targets start a little above the fundamental: with an f0 of 200 Hz the limit is 230 Hz, so 250
  // Hz is the first centre that may serve.
  const float low = 1.15f * analysis.f0Median;
  const float high = 1.05f * analysis.upperLimit;
  for (int i = 0; i < 24; ++i) {
    const float d = kThirdOctaveCentres[i];
    if (n > 0 && d >= centres[0] && d <= centres[n - 1]) {
      out[kCurve + i] = spectrumAt(centres, spectrum, n, d);
      // The curve value above is stored even when this flag is 0; readers have to consult the flag
      // before aiming at the point.
      out[kMask + i] = low <= d && d <= high ? 1.0f : 0.0f;
    } else {
      out[kCurve + i] = kOutsideDb;
      out[kMask + i] = 0.0f;
    }
  }

  const std::vector<float> copy(samples, samples + count);
  const std::vector<float> weighted = kWeight(copy, sampleRate);
  out[kSpread] = analysis::loudnessSpread(weighted.data(), static_cast<std::int64_t>(weighted.size()), analysis,
                                          sampleRate);

  // With fewer than three sibilant frames the ess figure keeps its default of 13.
  if (analysis.sibilantFrames >= 3) {
    std::vector<float> energy;
    // Takes the unweighted copy, unlike the loudness spread, which is measured on the K-weighted
    // one.
    essLevelStats(energy, analysis, copy, sampleRate, analysis.sibilanceFrequency);
    out[kEssVsVoice] = analysis::essVsVoice(analysis.frameClasses, energy);
  }
  out[kF0] = analysis.f0Median;
  out[kCrest] = analysis.crest;
  out[kSounding] = analysis.soundingSeconds;
  out[0] = 1.0f;
  return out;
}

}  // namespace zd::fit
