/*
 * Prepares the band search of the tone fit. toneRegions turns the voice's anchors, the sibilance
 * and the wanted correction into frequency ranges and flags. toneBandSet places each band by those
 * ranges and derives its gain bounds from the correction inside them, and toneSearchContext
 * bundles set and regions for the candidate lists. The same genre row has to go to all three, or
 * bounds and candidates would follow different genres.
 */
#include "fit/tone/ToneRegions.hpp"

#include <algorithm>
#include <cmath>

#include "fit/presets/GenreToneTables.hpp"

namespace zd::fit {
namespace {

// Where a band may cut and lift, how far at most, and how far at least.
struct BoundsRule {
  // The caps are positive sizes while baseCut is a signed gain; the rules below are filled by
  // position, so order and signs matter.
  double cutLo, cutHi, cutCap, baseCut;
  double liftLo, liftHi, liftCap, baseLift;
};

// A region that wants more than the base values widens the bounds to what it
// wants plus 0.5 dB, up to the band's cap. The base values and caps limit how far the take is
// corrected; the intent's move in the region comes on top of them.
void applyBounds(ToneBand& band, const BoundsRule& r, const ToneCorrection& c) {
  const double m = std::min(0.0, rangeStats(c, c.correction, r.cutLo, r.cutHi).smallest);
  const double big = std::max(0.0, rangeStats(c, c.correction, r.liftLo, r.liftHi).largest);
  // A correction made without an intent may carry no intent values at all.
  const bool intended = c.intent.size() == c.grid.size();
  const double intentCut = intended ? std::max(0.0, -rangeStats(c, c.intent, r.cutLo, r.cutHi).smallest) : 0.0;
  const double intentLift = intended ? std::max(0.0, rangeStats(c, c.intent, r.liftLo, r.liftHi).largest) : 0.0;
  const double baseCut = r.baseCut - intentCut;
  const double baseLift = r.baseLift + intentLift;
  double minGain = baseCut;
  // With a base of -3 dB and a cap of 9, a wanted -5 gives -5.5 and a wanted -12 stops at -9; an
  // intent cut of 2 dB moves that stop to -11. The bound never ends up tighter than the base.
  if (std::fabs(m) > 0.1) minGain = std::min(baseCut, -std::min(std::fabs(m) + 0.5, r.cutCap + intentCut));
  double maxGain = baseLift;
  if (big > 0.1) maxGain = std::max(baseLift, std::min(big + 0.5, r.liftCap + intentLift));
  band.minGain = static_cast<float>(minGain);
  band.maxGain = static_cast<float>(maxGain);
}

ToneBand startBand(std::int32_t id, std::int32_t type, double freq, float q) {
  return ToneBand{id, type, static_cast<float>(freq), q, 0.0f, 0.0f, 0.0f};
}

}  // namespace

ToneRegions toneRegions(const analysis::TakeAnalysis& take, const ToneAnchors& a, const ToneCorrection& c,
                        int row) noexcept {
  const float* lim = kGenreToneLimits[row];
  ToneRegions r;
  r.lowTop = std::max(120.0, 1.6 * a.lowAnchor);
  // For a voice at 120 Hz, body spans 120 to 240 Hz and mud 228 to 480 Hz, so the two regions can
  // overlap.
  r.bodyLow = std::max(90.0, a.f0);
  r.bodyHigh = std::clamp(2.0 * a.f0, 160.0, 420.0);
  r.mudLow = std::max(170.0, 1.9 * a.f0);
  r.mudHigh = std::clamp(3.4 * a.f0, 480.0, 760.0);

  const double sibilanceHz = take.sibilanceFrequency;
  r.sibilance = take.sibilantFrames >= 3 && sibilanceHz > 3000.0;
  // Keeps presence lifts below the sibilance: with it at 7000 Hz the region ends at 5250 Hz at
  // most, and air starts no lower than 10500 Hz.
  r.presTop = r.sibilance ? std::clamp(0.75 * sibilanceHz, 3000.0, 6000.0) : 6000.0;
  r.presTop = std::min(r.presTop, double{lim[limits::kPresenceTopHz]});
  r.airLow = std::max(r.sibilance ? 1.5 * sibilanceHz : 0.0, double{lim[limits::kAirLowestHz]});

  r.topCut = rangeStats(c, c.correction, 4000.0, std::min(10000.0, a.top)).smallest < -1.0;
  r.topLift = rangeStats(c, c.correction, 5000.0, std::min(9000.0, a.top)).largest > 2.0;
  // When the top needs a cut, presence cuts may reach up to 6 kHz even where lifts have to stop
  // earlier.
  r.presCutTop = r.topCut ? std::max(r.presTop, std::min(a.top, 6000.0)) : r.presTop;
  return r;
}

bool toneAirInSet(const ToneAnchors& anchors, double sampleRate) noexcept {
  return anchors.top >= 10500.0 && sampleRate > 30000.0;
}

std::vector<ToneBand> toneBandSet(const ToneAnchors& a, const ToneRegions& r, const ToneCorrection& c, int row,
                                  double sampleRate) {
  const float* fl = kGenreToneFloors[row];
  const float* lim = kGenreToneLimits[row];
  std::vector<ToneBand> set;
  set.reserve(6);

  set.push_back(startBand(kToneLow, kToneLowShelf, std::clamp(1.1 * a.lowAnchor, 70.0, 260.0), 0.7f));
  applyBounds(set.back(), {a.fitLow, r.lowTop, 6, fl[floors::kLowCut], a.fitLow, r.lowTop, 6, lim[limits::kLowLift]},
              c);

  // The geometric mean centres the bell on a logarithmic frequency scale: 120 to 240 Hz gives
  // about 170 Hz.
  set.push_back(startBand(kToneBody, kToneBell, std::sqrt(r.bodyLow * r.bodyHigh), 1.0f));
  applyBounds(set.back(),
              {r.bodyLow, r.bodyHigh, 8, fl[floors::kBodyCut], r.bodyLow, r.bodyHigh, 6, lim[limits::kBodyLift]}, c);

  set.push_back(startBand(kToneMud, kToneBell, std::sqrt(r.mudLow * r.mudHigh), 1.4f));
  applyBounds(set.back(), {r.mudLow, r.mudHigh, 9, fl[floors::kMudCut], r.mudLow, r.mudHigh, 3, lim[limits::kMudLift]},
              c);

  set.push_back(startBand(kToneBox, kToneBell, 1000.0, 1.5f));
  applyBounds(set.back(), {480, 1700, 9, fl[floors::kBoxCut], 480, 1700, 6, fl[floors::kBoxLift]}, c);

  set.push_back(startBand(kTonePresence, kToneBell, std::min(r.presTop, 3500.0), 0.9f));
  applyBounds(set.back(),
              {1800, r.presCutTop, 9, fl[floors::kPresenceCut], 1800, r.presTop, 6, lim[limits::kPresenceLift]}, c);

  if (toneAirInSet(a, sampleRate)) {
    set.push_back(startBand(kToneAir, kToneHighShelf, std::clamp(r.airLow, 10000.0, 14000.0), 0.7f));
    // Lifts are judged from 8 kHz or lower although the shelf starts at 10 kHz or above, since a
    // shelf already acts below its centre.
    applyBounds(set.back(),
                {5000, a.top, 9, fl[floors::kAirCut], std::min(8000.0, r.airLow), a.top, 8, lim[limits::kAirLift]}, c);
  }
  return set;
}

ToneSearchContext toneSearchContext(const std::vector<ToneBand>& bands, const ToneAnchors& a, const ToneRegions& r,
                                    int row) noexcept {
  // The context holds a view of the bands, not a copy: the vector must outlive it and not be
  // reallocated, while frequencies changed in place show through.
  return ToneSearchContext{bands,     kGenreToneLimits[row], a.lowAnchor, r.bodyLow, r.bodyHigh, r.mudLow,
                           r.mudHigh, r.presCutTop,          r.topCut,    r.topLift, r.airLow};
}

}  // namespace zd::fit
