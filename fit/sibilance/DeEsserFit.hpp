#pragma once
// The fit of the chain's first de-esser (settings 117..122 with its records 159, 161, 162, 167,
// 467 and 468): where it listens and splits, the threshold from a search on the simulation
// (zd::fit::simulateSplitDeEss) against the excess target and, for takes whose strongest esses
// stand out against the voice, the genre's allowed ess vs voice; then W is rendered in place
// through the real de-esser stage and the outcome measured.
//
// Threads: one owner thread, whose threshold searches run their simulations side by side in
// the arena it is in; allocates its buffers per call. No failure: a take too thin to
// search gets the fallback threshold and is rendered all the same.
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"

namespace zd::fit {

// The frequency the first de-esser listens at for this take (settings 117 as the fit writes it;
// settings give the genre).
float deEsserFrequencyFor(const analysis::TakeAnalysis& take, const chain::Settings& settings) noexcept;

// How the ess vs voice side judges the strongest esses: against the genre's allowed value,
// moved by allowedShiftDb (the intent's tone move at the de-esser frequency), or not at all
// (genreAllowance false: a captured reference sets the esses' level through the excess target).
struct EssAllowance {
  bool genreAllowance = true;
  float allowedShiftDb = 0.0f;
};

// Returns the number of simulations the search ran.
int fitDeEsser(const analysis::TakeAnalysis& take, std::vector<float>& w, int blockSize, chain::Settings& settings,
               double sampleRate, float excessTarget, float range, const EssAllowance& allowance = {});

// The threshold without a search: 1 dB over the 97th percentile of the detector levels of
// every eighth sample with an amount above 0.5 in a Sibilant frame; 0 with fewer than 21.
float fallbackDeEssThreshold(const analysis::TakeAnalysis& take, const std::vector<float>& levels,
                             const std::vector<float>& amounts);

}  // namespace zd::fit
