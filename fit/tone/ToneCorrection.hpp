#pragma once
// The first half of the tone fit: the pitch anchors, and the smoothed correction
// (target curve minus the take's tone spectrum, in dB) on the take analysis'
// band grid that the EQ bands are then fitted to.
//
// Threads: pure functions; any thread.
#include <span>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "fit/measure/ReferenceProfile.hpp"

namespace zd::fit {

// Frequencies in Hz, from the take's pitch and band limit.
struct ToneAnchors {
  double f0;         // f0Median, or 150 when there is no usable pitch
  double lowAnchor;  // c: the low end of the sung range
  double fitLow;     // lowest centre fitted
  double top;        // highest centre fitted (upperLimit, at most 16 kHz)
  double refLow;     // the reference curve is used from here up; infinite without one
};

// reference: a valid profile or null.
ToneAnchors toneAnchors(const analysis::TakeAnalysis& take, const ReferenceProfile* reference) noexcept;

// One value per grid centre. Centres with weight 0 are outside the fit and hold 0
// in raw and correction.
struct ToneCorrection {
  std::vector<float> grid;  // band centres, Hz
  std::vector<double> weights;
  std::vector<double> target;      // the curve the take is compared with (weighted centres)
  std::vector<double> raw;         // anchored and limited difference, before smoothing
  std::vector<double> correction;  // smoothed, after the dead band: what the bands fit
  std::vector<double> intent;      // the intent's move (weighted centres; 0 without an intent)
  double anchor = 0.0;             // the mean difference over 500 Hz .. 2 kHz that was removed
};

// genreCurve: 24 third-octave points. reference: a valid profile or null.
// offsets: 24 third-octave points added to the genre curve, or null. row: the
// genre row of the floors and limits.
ToneCorrection toneCorrection(const analysis::TakeAnalysis& take, const ToneAnchors& anchors, const float* genreCurve,
                              const ReferenceProfile* reference, const float* offsets, int row);

// The correction for the intent controls: the response the fit without them reached (one
// value per grid centre) plus the intent curve, at the weighted centres of c, which is
// otherwise kept. The intent is the user's own move away from what the fit settled on, so it
// is measured from that fit and not from the target: a take that already needs all the lift
// or cut the fit allows would otherwise swallow the intent whole. Below the voice's pitch the
// fit's own correction only cuts (a lift there raises rumble the voice does not cover); the
// intent lifts there too, down to the fit's lowest centre: a warmer tone asked for is the
// voice's lowest harmonics brought up.
void addIntent(ToneCorrection& c, const std::vector<double>& reached,
               const float* intentCurve);

// Index of the centre nearest to f in |log2|; the lower index on a tie.
int nearestCentre(std::span<const float> centres, double f) noexcept;

// Count, mean, smallest and largest of values over the weighted centres within
// lo..hi Hz (inclusive); all 0 when there is none.
struct RangeStats {
  int count = 0;
  double mean = 0.0;
  double smallest = 0.0;
  double largest = 0.0;
};
RangeStats rangeStats(const ToneCorrection& c, const std::vector<double>& values, double lo, double hi) noexcept;

}  // namespace zd::fit
