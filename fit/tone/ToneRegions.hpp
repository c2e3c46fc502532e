#pragma once
// The middle of the tone fit: the frequency regions each EQ band works in,
// the flags that widen the top bands' search, the gain bounds each band may
// reach, and the band set the search starts from.
//
// Threads: pure functions; any thread.
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "fit/tone/ToneCorrection.hpp"
#include "fit/tone/ToneSearch.hpp"

namespace zd::fit {

struct ToneRegions {
  double lowTop;
  double bodyLow, bodyHigh;
  double mudLow, mudHigh;
  double presTop;     // highest presence lift region
  double presCutTop;  // highest presence cut region (above presTop when the top needs a cut)
  double airLow;      // lowest air centre
  bool sibilance;     // the take has a clear sibilance band above 3 kHz
  bool topCut;        // 4 .. 10 kHz wants a cut of more than 1 dB somewhere
  bool topLift;       // 5 .. 9 kHz wants a lift of more than 2 dB somewhere
};

ToneRegions toneRegions(const analysis::TakeAnalysis& take, const ToneAnchors& anchors, const ToneCorrection& c,
                        int row) noexcept;

// Whether the Air band takes part: a take with content near the top, at a rate
// that leaves room for it.
bool toneAirInSet(const ToneAnchors& anchors, double sampleRate) noexcept;

// The bands in search order (Low, Body, Mud, Box, Presence, then Air when it
// takes part), at their start settings, gain 0, with the bounds of their regions.
std::vector<ToneBand> toneBandSet(const ToneAnchors& anchors, const ToneRegions& regions, const ToneCorrection& c,
                                  int row, double sampleRate);

// The candidate lists' view of the set.
ToneSearchContext toneSearchContext(const std::vector<ToneBand>& bands, const ToneAnchors& anchors,
                                    const ToneRegions& regions, int row) noexcept;

}  // namespace zd::fit
