/*
 * Prints the tone fit's state to stderr: the curves and gain bounds going into a solve, single Air
 * candidates during the search, and the bands that came out. It only reads the plan, so it cannot
 * change the fit. With an intent set, planToneFit prints the start and result lines a second time
 * for the moved bands.
 */
#include "fit/tone/ToneFitTrace.hpp"

#include <cstdio>

#include "chain/EqBandNames.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"

namespace zd::fit {
namespace {

constexpr double kCorrectionPoints[] = {100,  150,  200,  250,  315,  400,  500,  630,  800,   1000, 1250,
                                        1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500};
constexpr double kRawPoints[] = {200, 500, 1000, 2000, 4000, 6300, 8000, 10000, 12500, 14000, 16000};

const char* bandName(std::int32_t id) {
  // The id indexes the name table directly, so one outside the table prints as a question mark.
  return id >= 0 && id < chain::idx::kUserEqBandCount ? chain::kEqBandNames[id] : "?";
}

const char* typeMark(std::int32_t type) {
  return type == kToneHighShelf ? " HS" : (type == kToneLowShelf ? " LS" : "");
}

}  // namespace

void traceToneFitStart(const ToneFitPlan& plan, const analysis::TakeAnalysis& take, const GenreProfile& genre) {
  const ToneAnchors& a = plan.anchors;
  const ToneCorrection& c = plan.correction;
  std::fprintf(stderr,
               "    tone fit: f0 %.0f f10 %.0f anchor %.1f fit %.0f - %.0f Hz (top %.0f) | take vs curve after the "
               "dead band (dB):",
               a.f0, a.lowAnchor, c.anchor, a.fitLow, a.top, double{take.upperLimit});
  for (double f : kCorrectionPoints) {
    if (f < a.fitLow || f > a.top) continue;
    // The correction is target minus take, so the sign is flipped to show the take against the
    // curve. The mean covers about a twelfth of an octave either side, 943 to 1060 Hz for the 1000
    // Hz point.
    std::fprintf(stderr, " %.0f:%+.1f", f, -rangeStats(c, c.correction, f / 1.06, 1.06 * f).mean);
  }

  std::fprintf(stderr, "\n    tone fit: raw take vs curve (dB, before the anchor):");
  const std::vector<float>& spectrum = take.toneSpectrum.empty() ? take.longTermSpectrum : take.toneSpectrum;
  for (double f : kRawPoints) {
    if (f < a.fitLow || f > a.top || c.grid.empty()) continue;
    const int k = nearestCentre(c.grid, f);
    // The index comes from the correction's grid but reads the take's spectrum, so the two must
    // share one band grid. The comparison uses the genre's curve even where the fit used a
    // reference.
    const double level = spectrum[static_cast<std::size_t>(k)];
    std::fprintf(stderr, " %.0f:%+.1f", f, level - thirdOctaveCurveAt(genre.toneCurve, c.grid[k]));
  }

  std::fprintf(stderr, "\n    tone fit: bounds");
  for (const ToneBand& b : plan.bands) {
    std::fprintf(stderr, " [%s %.0f..%.0f]", bandName(b.id), double{b.minGain}, double{b.maxGain});
  }
  std::fprintf(stderr, "%s%s\n", plan.regions.topCut ? " top cut" : "", plan.regions.topLift ? " top lift" : "");
}

// The set must already be solved with this candidate in place, since the gains printed are
// whatever the bands hold now. Without a Presence band its two figures print as 0.
void traceAirCandidate(std::span<const ToneBand> bands, std::size_t air, double cost) {
  const ToneBand& b = bands[air];
  double presenceHz = 0.0, presenceGain = 0.0;
  for (const ToneBand& p : bands) {
    if (p.id != kTonePresence) continue;
    presenceHz = p.freq;
    presenceGain = p.gain;
  }
  std::fprintf(stderr, "      air candidate %.0f Hz %s Q%.1f -> %+.1f dB, cost %.1f (pres %.0f %+.1f)\n",
               double{b.freq}, b.type == kToneHighShelf ? "HS" : "bell", double{b.q}, double{b.gain}, cost, presenceHz,
               presenceGain);
}

void traceToneFitResult(const ToneFitPlan& plan) {
  std::fprintf(stderr, "    tone fit: fitted");
  for (const ToneBand& b : plan.bands) {
    std::fprintf(stderr, " [%s %.0f Hz %+.1f%s Q%.1f]", bandName(b.id), double{b.freq}, double{b.gain},
                 typeMark(b.type), double{b.q});
  }
  std::fprintf(stderr, "\n");
}

}  // namespace zd::fit
