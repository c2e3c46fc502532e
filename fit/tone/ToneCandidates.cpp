// The candidate lists of the tone band search: where each band may sit, with
// which type and Q.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fit/presets/GenreToneTables.hpp"
#include "fit/tone/ToneSearch.hpp"

namespace zd::fit {
namespace {

constexpr float kShelfQ = 0.7f;

// n points from lo to hi, evenly spaced in log frequency; the one point lo
// when the span is too narrow to spread (1.02 lo >= hi).
std::vector<float> centresBetween(double lo, double hi, int n) {
  if (1.02 * lo >= hi) return {static_cast<float>(lo)};
  std::vector<float> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(lo * std::pow(hi / lo, double(i) / double(n - 1)));
  return out;
}

std::vector<BandCandidate> shelves(const std::vector<float>& centres, std::int32_t type) {
  std::vector<BandCandidate> out;
  out.reserve(centres.size());
  for (float f : centres) out.push_back({f, type, kShelfQ});
  return out;
}

// The current frequency of the set's band with this id (0 when the set has none).
double currentFreq(const ToneSearchContext& context, std::int32_t id) {
  for (const ToneBand& b : context.bands) {
    if (b.id == id) return b.freq;
  }
  return 0.0;
}

std::vector<BandCandidate> lowCandidates(const ToneSearchContext& context) {
  const double c = context.lowAnchor;
  const double shelfTop = context.limits[limits::kLowShelfTopHz];
  if (shelfTop > 0.0) {
    return shelves(centresBetween(std::max(90.0, 0.8 * c), std::max(1.1 * c, shelfTop), 5), kToneLowShelf);
  }
  return shelves(centresBetween(std::max(55.0, 0.75 * c), std::max(85.0, 1.25 * c), 5), kToneLowShelf);
}

std::vector<BandCandidate> presenceCandidates(const ToneSearchContext& context) {
  const double lo = std::min(std::max(1800.0, 1.5 * currentFreq(context, kToneBox)), context.presCutTop / 1.1);
  const std::vector<float> centres = centresBetween(lo, context.presCutTop, context.topCut ? 11 : 9);
  return qCandidates(centres, 0.9f, 0.7f, 1.5f);
}

// High shelves where the top needs cutting or lifting, then the air shelves at or
// above the air band's lowest centre, then (for a top to cut or lift) bells.
std::vector<BandCandidate> airCandidates(const ToneSearchContext& context) {
  std::vector<BandCandidate> out;
  if (context.topCut) {
    for (float f : {5000.0f, 6300.0f, 8000.0f}) out.push_back({f, kToneHighShelf, kShelfQ});
  } else if (context.topLift) {
    for (float f : {6300.0f, 8000.0f}) out.push_back({f, kToneHighShelf, kShelfQ});
  }
  for (float f : {8000.0f, 10000.0f, 12000.0f, 14000.0f}) {
    if (f >= context.airLow && (out.empty() || out.back().freq < f)) out.push_back({f, kToneHighShelf, kShelfQ});
  }
  if (out.empty()) out.push_back({14000.0f, kToneHighShelf, kShelfQ});
  if (context.topCut || context.topLift) {
    for (float f : {5000.0f, 6300.0f, 8000.0f}) {
      out.push_back({f, kToneBell, 0.7f});
      out.push_back({f, kToneBell, 1.1f});
    }
  }
  return out;
}

}  // namespace

std::vector<BandCandidate> qCandidates(std::span<const float> centres, float q, float lowQ, float highQ) {
  const auto held = [&](float value) { return value < lowQ ? lowQ : (value > highQ ? highQ : value); };
  std::vector<BandCandidate> out;
  out.reserve(3 * centres.size());
  for (float f : centres) {
    out.push_back({f, kToneBell, held(0.7f * q)});
    out.push_back({f, kToneBell, held(q)});
    out.push_back({f, kToneBell, held(1.45f * q)});
  }
  return out;
}

std::vector<BandCandidate> bandCandidates(const ToneSearchContext& context, int index) {
  switch (context.bands[static_cast<std::size_t>(index)].id) {
    case kToneLow:
      return lowCandidates(context);
    case kToneBody:
      return qCandidates(centresBetween(context.bodyLow, context.bodyHigh, 6), 1.0f, 0.8f, 1.6f);
    case kToneMud: {
      const double lo = std::max(context.mudLow, 1.55 * currentFreq(context, kToneBody));
      return qCandidates(centresBetween(lo, context.mudHigh, 7), 1.4f, 1.0f, 1.8f);
    }
    case kToneBox: {
      const double lo = std::max(480.0, 1.5 * currentFreq(context, kToneMud));
      return qCandidates(centresBetween(lo, 1700.0, 7), 1.2f, 0.8f, 1.5f);
    }
    case kTonePresence:
      return presenceCandidates(context);
    default:
      return airCandidates(context);
  }
}

}  // namespace zd::fit
