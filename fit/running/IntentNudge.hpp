#pragma once
// The intent approximated at once on a learned block when there is no take to fit it again:
// band gains for tone, the plate and echo for distance, the compressors and ranges for density.
// Pure.
#include "chain/Settings.hpp"
#include "fit/tone/IntentToneCurve.hpp"

namespace zd::fit {

// The intent recorded in the block (S[619..621]) becomes `intent` (each clamped to -1..1),
// moving the chain by the difference; the block then asks for a real re-fit (S[622] = 1).
void nudgeToIntent(chain::Settings& block, const IntentOffsets& intent);

}  // namespace zd::fit
