/*
 * Works out, band by band, how many dB a take's spectrum should move to meet a genre or reference
 * curve. The anchors come first, because they set the fitted range and where a reference may take
 * over. The correction is then built in stages on one grid: target minus spectrum, levelled on the
 * mids, limited, smoothed and shrunk by a dead band. A weight of 0 marks a band as outside the
 * fit, and the later stages skip it. An intent curve can be laid over the values already reached
 * afterwards.
 */
#include "fit/tone/ToneCorrection.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "fit/presets/GenreToneTables.hpp"

namespace zd::fit {
namespace {

constexpr int kReferenceCurve = ReferenceProfile::kCurve;
constexpr int kReferenceMask = ReferenceProfile::kMask;
constexpr int kReferenceF0 = ReferenceProfile::kF0;

constexpr double kMaxLift = 9.0;
constexpr double kMaxCut = -12.0;

// Bands near or below the fundamental count for less, and so do the outer registers. With f0 at
// 150 Hz and both frequencies inside the fitted range, 160 Hz gets 0.6 and 100 Hz gets 0.6 * 0.7 =
// 0.42.
double fitWeight(double f, const ToneAnchors& a) noexcept {
  if (f < a.fitLow || f > a.top) return 0.0;
  const double band = (f >= 150.0 && f <= 7000.0) ? 1.0 : 0.7;
  return f < 1.25 * a.f0 ? 0.6 * band : band;
}

// The curve the take is compared with at f: the reference's where it is trusted,
// else the genre's with the offsets.
double targetAt(float f, const ToneAnchors& a, const float* genreCurve, const ReferenceProfile* reference,
                const float* offsets) noexcept {
  if (reference != nullptr && f >= a.refLow) {
    const int point = nearestCentre(kThirdOctaveCentres, f);
    // Trust is decided by the mask of the nearest centre alone, while the value is read from the
    // curve at f itself. The offsets are added only to the genre's curve, so a trusted reference
    // point is returned without them.
    if ((*reference)[kReferenceMask + point] > 0.5f) {
      return thirdOctaveCurveAt(reference->values + kReferenceCurve, f);
    }
  }
  double t = thirdOctaveCurveAt(genreCurve, f);
  if (offsets != nullptr) t += thirdOctaveCurveAt(offsets, f);
  return t;
}

// Moving mean over the weighted neighbours, wider in the low register where a
// voice's harmonics sit far apart on the grid.
void smooth(ToneCorrection& c, const ToneAnchors& a) {
  const int n = static_cast<int>(c.grid.size());
  for (int k = 0; k < n; ++k) {
    // Reads raw and writes correction, so a smoothed value does not feed into its neighbours.
    // Bands of weight 0 neither receive a value nor enter a mean.
    if (!(c.weights[k] > 0.0)) continue;
    const int reach = c.grid[k] < 4.0 * a.f0 ? 3 : 2;
    double sum = 0.0;
    int count = 0;
    for (int j = std::max(0, k - reach); j <= std::min(n - 1, k + reach); ++j) {
      if (!(c.weights[j] > 0.0)) continue;
      sum += c.raw[j];
      ++count;
    }
    c.correction[k] = sum / std::max(count, 1);
  }
}

// Small differences are left alone: each value shrinks toward 0 by the genre's dead band.
void applyDeadBand(ToneCorrection& c, const ToneAnchors& a, double deadBand) {
  if (!(deadBand > 0.0)) return;
  for (std::size_t k = 0; k < c.grid.size(); ++k) {
    if (!(c.weights[k] > 0.0)) continue;
    double& e = c.correction[k];
    const double f = c.grid[k];
    if (e > 0.0) {
      // Lifts lose more than most cuts do. With a dead band of 1 dB, +2 becomes 0.75, while -2
      // becomes -1.4 at 300 Hz and -1.25 at 1 kHz, provided both lie above 1.25 f0; below that a
      // cut loses 1.5 dB.
      e = std::max(0.0, e - 1.25 * deadBand);
    } else if (e < 0.0) {
      const double m = f < 1.25 * a.f0 ? 1.5 : ((f >= 150.0 && f <= 500.0) ? 0.6 : 0.75);
      e = std::min(0.0, e + m * deadBand);
    }
  }
}

}  // namespace

int nearestCentre(std::span<const float> centres, double f) noexcept {
  int best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < centres.size(); ++i) {
    // Distance is in octaves, so f and the centres must be positive. On a tie the earlier centre
    // wins, and an empty list gives 0.
    const double distance = std::fabs(std::log2(f / centres[i]));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

ToneAnchors toneAnchors(const analysis::TakeAnalysis& take, const ReferenceProfile* reference) noexcept {
  ToneAnchors a;
  a.f0 = take.f0Median > 50.0f ? take.f0Median : 150.0;
  // The low anchor is the 10th percentile of the pitch, but no lower than 0.6 f0, so stray low
  // readings cannot drag it down: a median of 200 Hz with a P10 of 100 Hz gives 120 Hz, and fitLow
  // becomes 102 Hz.
  a.lowAnchor = take.f0P10 > 50.0f ? std::max(0.6 * a.f0, double{take.f0P10}) : 0.82 * a.f0;
  a.fitLow = std::max(70.0, 0.85 * a.lowAnchor);
  a.top = std::min(16000.0, double{take.upperLimit});
  // Infinity without a reference makes the f >= refLow test fail at every frequency.
  a.refLow = reference != nullptr
                 ? std::max(160.0, 1.2 * std::max(double{(*reference)[kReferenceF0]}, double{take.f0Median}))
                 : std::numeric_limits<double>::infinity();
  return a;
}

ToneCorrection toneCorrection(const analysis::TakeAnalysis& take, const ToneAnchors& anchors, const float* genreCurve,
                              const ReferenceProfile* reference, const float* offsets, int row) {
  const std::vector<float>& spectrum = take.toneSpectrum.empty() ? take.longTermSpectrum : take.toneSpectrum;
  const std::size_t n = std::min(take.bandCentres.size(), spectrum.size());

  ToneCorrection c;
  c.grid.assign(take.bandCentres.begin(), take.bandCentres.begin() + static_cast<std::ptrdiff_t>(n));
  c.weights.assign(n, 0.0);
  c.target.assign(n, 0.0);
  c.raw.assign(n, 0.0);
  c.correction.assign(n, 0.0);
  c.intent.assign(n, 0.0);

  for (std::size_t k = 0; k < n; ++k) {
    c.weights[k] = fitWeight(c.grid[k], anchors);
    if (!(c.weights[k] > 0.0)) continue;
    c.target[k] = targetAt(c.grid[k], anchors, genreCurve, reference, offsets);
    c.raw[k] = c.target[k] - spectrum[k];
  }

  // Levels are relative, so the mids set the reference. Below the fundamental
  // only cuts are kept: a lift there would raise rumble, not the voice.
  c.anchor = rangeStats(c, c.raw, 500.0, 2000.0).mean;
  for (std::size_t k = 0; k < n; ++k) {
    if (!(c.weights[k] > 0.0)) continue;
    // The limits apply after the anchor is removed: a raw difference of 14 dB with an anchor of 3
    // leaves 11, held to 9.
    double d = std::clamp(c.raw[k] - c.anchor, kMaxCut, kMaxLift);
    if (c.grid[k] < 1.15 * anchors.f0) d = std::min(0.0, d);
    c.raw[k] = d;
  }

  // Above 11 kHz a lift goes no further than the genre's cap, or than the
  // 6.3 .. 10 kHz range is below the target.
  const double highMean = rangeStats(c, c.raw, 6300.0, 10000.0).mean;
  const double cap = std::max({-highMean, 0.0, double{kGenreToneLimits[row][limits::kHighLiftCap]}});
  for (std::size_t k = 0; k < n; ++k) {
    if (c.weights[k] > 0.0 && c.grid[k] >= 11000.0f) c.raw[k] = std::min(cap, c.raw[k]);
  }

  // Smoothing has to come first: it overwrites correction, which the dead band then shrinks in
  // place.
  smooth(c, anchors);
  applyDeadBand(c, anchors, kGenreToneFloors[row][floors::kDeadBand]);
  return c;
}

void addIntent(ToneCorrection& c, const std::vector<double>& reached,
               const float* intentCurve) {
  for (std::size_t k = 0; k < c.grid.size() && k < reached.size(); ++k) {
    if (!(c.weights[k] > 0.0)) continue;
    const double i = thirdOctaveCurveAt(intentCurve, c.grid[k]);
    c.intent[k] = i;
    // Replaces the correction rather than adding to it, so the total is what was reached plus the
    // intent, and the intent's share escapes the dead band.
    c.correction[k] = reached[k] + i;
  }
}

RangeStats rangeStats(const ToneCorrection& c, const std::vector<double>& values, double lo, double hi) noexcept {
  RangeStats s;
  double sum = 0.0;
  for (std::size_t k = 0; k < c.grid.size(); ++k) {
    const double f = c.grid[k];
    if (!(c.weights[k] > 0.0) || f < lo || f > hi) continue;
    const double v = values[k];
    // The first band in range seeds both extremes, so a range of only negative values does not
    // report a largest of 0.
    s.smallest = s.count == 0 ? v : std::min(s.smallest, v);
    s.largest = s.count == 0 ? v : std::max(s.largest, v);
    sum += v;
    ++s.count;
  }
  // A plain mean: the weights decide which bands count, not how much.
  if (s.count > 0) s.mean = sum / s.count;
  return s;
}

}  // namespace zd::fit
