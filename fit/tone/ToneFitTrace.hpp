#pragma once
// The tone fit's diagnostic lines on the standard error stream. Callers print
// them only while zd::fit::kDebugSwitch is on.
#include <cstddef>
#include <span>

#include "analysis/TakeAnalysis.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/tone/ToneFitPlan.hpp"

namespace zd::fit {

// Before the search: anchors, the correction and the raw difference at fixed
// frequencies, the bounds of each band and the top flags.
void traceToneFitStart(const ToneFitPlan& plan, const analysis::TakeAnalysis& take, const GenreProfile& genre);

// One evaluated Air candidate (band `air` of the set) with its cost.
void traceAirCandidate(std::span<const ToneBand> bands, std::size_t air, double cost);

// After the search: each band as fitted, its gain before the tone amount.
void traceToneFitResult(const ToneFitPlan& plan);

}  // namespace zd::fit
