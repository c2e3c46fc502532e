#pragma once
// The tone fit up to its band search: everything fitTone decides before it
// writes the settings block.
//
// Threads: pure functions; any thread.
#include <span>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/measure/ReferenceProfile.hpp"
#include "fit/tone/ToneCorrection.hpp"
#include "fit/tone/ToneRegions.hpp"
#include "fit/tone/ToneSearch.hpp"

namespace zd::fit {

struct ToneFitPlan {
  int row = 0;              // genre row of the floors and limits
  float toneAmount = 0.0f;  // the genre's style 0: how much of the fitted gain is kept
  double sampleRate = 48000.0;
  ToneAnchors anchors{};
  ToneCorrection correction;
  ToneRegions regions{};
  std::vector<ToneBand> bands;  // searched and solved
  bool airInSet = false;
};

// Reads the genre index of settings; reference as for fitTone.
ToneFitPlan planToneFit(const analysis::TakeAnalysis& take, const GenreProfile& genre,
                        const ReferenceProfile* reference, const chain::Settings& settings, const float* toneOffsets);

// Solves the set, then in two passes tries every admissible candidate of each
// band in turn and keeps the cheapest. context.bands views the same bands.
void searchToneBands(std::span<ToneBand> bands, const ToneSearchContext& context, const ToneCorrection& c,
                     double sampleRate);

}  // namespace zd::fit
