#pragma once
// The two searches of the bank fit for one band, on a zd::fit::BankSim: the vowel side's
// threshold (the lowest that holds the vowel spread to its target, raised until it cuts the
// typical vowel by no more than a trace) and the sibilance side's (the highest that brings the
// band's sibilance level to its target), each with the limits the correction passes keep to.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/dynamics/BandBank.hpp"
#include "fit/bank/BankProbe.hpp"
#include "fit/bank/BankSim.hpp"

namespace zd::fit {

// What the fit knows of one band between its searches and its correction passes.
struct BandFitState {
  float spreadBefore = 0.0f;
  float spreadAfter = 0.0f;
  float essBefore = -99.0f;
  float essAfter = -99.0f;
  bool hasEssTarget = false;
  float essTarget = 0.0f;
  float vowelLow = 40.0f;  // threshold limits of the correction passes
  float vowelHigh = 40.0f;
  float essLow = 40.0f;
  float essHigh = 40.0f;
};

// The searches' view of the take.
struct BankSideContext {
  const BankSim& sim;
  const analysis::TakeAnalysis& take;
  const chain::BankTiming& timing;
  const BankProbe& probe;
};

// Sets the vowel range and threshold of record (band `band`) from the vowel list (band levels
// of clear vowel groups; reordered) and the spread target; writes the vowel limits.
void fitVowelSide(const BankSideContext& at, int32_t band, float* record, std::vector<float>& vowelList,
                  float spreadTarget, float range, BandFitState& state);

// With the vowel side as set: leaves the sibilance side off when the band's sibilance level is
// at or below state.essTarget already, else sets its range and threshold from the sibilant list
// (reordered) and writes the sibilance limits.
void fitEssSide(const BankSideContext& at, int32_t band, float* record, std::vector<float>& essList, float range,
                BandFitState& state);

}  // namespace zd::fit
