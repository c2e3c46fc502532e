#pragma once
// Reduces a captured reference vocal to its zd::fit::ReferenceProfile: the tone curve on the 24
// third-octave centres with the points that may serve as targets, its loudness spread, its ess
// vs voice, f0, crest and sounding time.
//
// Threads: a pure function; allocates its filtered copies per call. No failure: an invalid
// analysis gives the defaults.
#include <cstdint>

#include "analysis/TakeAnalysis.hpp"
#include "fit/measure/ReferenceProfile.hpp"

namespace zd::fit {

// analysis is zd::analysis::analyzeTake of the same count samples at sampleRate.
ReferenceProfile& buildReferenceProfile(ReferenceProfile& out, const analysis::TakeAnalysis& analysis,
                                        const float* samples, std::uint64_t count, double sampleRate);

}  // namespace zd::fit
