#include "fit/tone/ToneFitPlan.hpp"

#include <cstdlib>
#include <utility>
#include <vector>

#include "chain/SettingsLayout.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/presets/GenreToneTables.hpp"
#include "fit/tone/IntentToneCurve.hpp"
#include "fit/tone/ToneFitTrace.hpp"

namespace zd::fit {
namespace {

constexpr double kHighestCandidate = 0.42;  // of the rate: a centre above is never tried
constexpr double kNarrowBellPenalty = 0.15;
constexpr double kPenaltyFreeQ = 0.9;
constexpr double kBetterBy = 1e-9;

// Narrow bells that do much are charged for it: broad moves are the safer fit.
double bellPenalty(std::span<const ToneBand> bands) noexcept {
  double penalty = 0.0;
  for (const ToneBand& b : bands) {
    if (b.type != kToneBell) continue;
    const double g = b.gain;
    const double excessQ = double{b.q} - kPenaltyFreeQ;
    if (excessQ > 0.0) penalty += kNarrowBellPenalty * g * g * excessQ;
  }
  return penalty;
}

void place(ToneBand& band, std::int32_t type, float freq, float q) noexcept {
  band.type = type;
  band.freq = freq;
  band.q = q;
}

// The summed response of the searched bands at every grid centre (0 at centres outside the fit).
std::vector<double> reachedResponse(const ToneFitPlan& plan) {
  std::vector<double> reached(plan.correction.grid.size(), 0.0);
  for (std::size_t k = 0; k < reached.size(); ++k) {
    if (!(plan.correction.weights[k] > 0.0)) continue;
    for (const ToneBand& b : plan.bands) {
      reached[k] += toneBandDb(b.type, b.freq, b.q, b.gain, plan.correction.grid[k], plan.sampleRate);
    }
  }
  return reached;
}

}  // namespace

void searchToneBands(std::span<ToneBand> bands, const ToneSearchContext& context, const ToneCorrection& c,
                     double sampleRate) {
  const std::span<const float> grid = c.grid;
  const std::span<const double> target = c.correction;
  const std::span<const double> weights = c.weights;
  const bool traceAir = kDebugSwitch && std::getenv("ZD_FIT_TRACE") != nullptr;

  solveEqBands(bands, grid, target, weights, sampleRate);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
      ToneBand& band = bands[i];
      const std::vector<BandCandidate> candidates = bandCandidates(context, static_cast<int>(i));
      double bestCost = 1e300;
      BandCandidate best{band.freq, band.type, band.q};
      for (const BandCandidate& candidate : candidates) {
        if (!(candidate.freq <= kHighestCandidate * sampleRate)) continue;
        place(band, candidate.type, candidate.freq, candidate.q);
        solveEqBands(bands, grid, target, weights, sampleRate);
        const double cost = eqFitError(bands, grid, target, weights, sampleRate) + bellPenalty(bands);
        if (traceAir && pass == 1 && band.id == kToneAir) traceAirCandidate(bands, i, cost);
        if (cost < bestCost - kBetterBy) {
          bestCost = cost;
          best = candidate;
        }
      }
      place(band, best.type, best.freq, best.q);
      solveEqBands(bands, grid, target, weights, sampleRate);
    }
  }
}

ToneFitPlan planToneFit(const analysis::TakeAnalysis& take, const GenreProfile& genre,
                        const ReferenceProfile* reference, const chain::Settings& settings, const float* toneOffsets) {
  // A reference that is not valid counts as none.
  if (reference != nullptr && !reference->valid()) reference = nullptr;

  ToneFitPlan plan;
  plan.row = genreToneRow(settings[chain::idx::kGenre]);
  plan.toneAmount = genre.style.toneAmount;
  plan.sampleRate = take.sampleRate;
  plan.anchors = toneAnchors(take, reference);
  plan.correction = toneCorrection(take, plan.anchors, genre.toneCurve, reference, toneOffsets, plan.row);
  plan.airInSet = toneAirInSet(plan.anchors, plan.sampleRate);

  plan.regions = toneRegions(take, plan.anchors, plan.correction, plan.row);
  plan.bands = toneBandSet(plan.anchors, plan.regions, plan.correction, plan.row, plan.sampleRate);
  if (kDebugSwitch) traceToneFitStart(plan, take, genre);
  const ToneSearchContext context = toneSearchContext(plan.bands, plan.anchors, plan.regions, plan.row);
  searchToneBands(plan.bands, context, plan.correction, plan.sampleRate);
  if (kDebugSwitch) traceToneFitResult(plan);

  // The intent controls as the pipeline stored them in the block move the gains of the bands the
  // search placed, toward what they reached plus the intent's curve, within the bounds of the
  // moved correction. A fresh search would move the places too: a rising tilt pulls the Box band
  // to the top of its range, which pushes Presence half an octave up, and the tilt then sags
  // between them by most of what it asks there.
  const IntentOffsets intent{settings[chain::idx::kIntentTone], settings[chain::idx::kIntentDensity],
                             settings[chain::idx::kIntentDistance]};
  float intentCurve[kThirdOctavePoints];
  if (!intentToneCurve(&intent, intentCurve)) return plan;
  addIntent(plan.correction, reachedResponse(plan), intentCurve);
  plan.regions = toneRegions(take, plan.anchors, plan.correction, plan.row);
  std::vector<ToneBand> moved = toneBandSet(plan.anchors, plan.regions, plan.correction, plan.row, plan.sampleRate);
  for (std::size_t i = 0; i < moved.size() && i < plan.bands.size(); ++i) {
    place(moved[i], plan.bands[i].type, plan.bands[i].freq, plan.bands[i].q);
  }
  plan.bands = std::move(moved);
  if (kDebugSwitch) traceToneFitStart(plan, take, genre);
  solveEqBands(plan.bands, plan.correction.grid, plan.correction.correction, plan.correction.weights,
               plan.sampleRate);
  if (kDebugSwitch) traceToneFitResult(plan);
  return plan;
}

}  // namespace zd::fit
