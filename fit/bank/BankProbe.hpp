#pragma once
// zd::fit::BankProbe: the 10 ms stretches of a take that are clearly sibilant and clearly
// vowel, and the vowel stretches' median broadband level, on the groups of a zd::fit::BankSim.
// The bank fit measures each band's sibilance level on the sibilant stretches against that
// vowel reference.
//
// Threads: plain values and functions of their arguments; run on the fit's thread.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "fit/bank/BankSim.hpp"

namespace zd::fit {

struct BankProbe {
  std::uint64_t chunkGroups = 1;          // groups in one stretch (10 ms), at least 1
  std::vector<std::uint64_t> essChunks;   // first group of each sibilant stretch
  std::vector<std::uint64_t> vowelChunks; // first group of each vowel stretch
  float referenceLevel = 0.0f;            // median broadband level of the vowel stretches, dB
};

// The class of the analysis frame that sample position c belongs to: frame
// (c + hop/2 - N/2) / hop, held to the first and last frame. Silent when the take has no classes.
analysis::FrameClass frameClassAt(const analysis::TakeAnalysis& take, std::int64_t c) noexcept;

// Fills probe from a simulation that ran the detectors (its previous stretches are replaced).
void pickBankFrames(BankProbe& probe, const analysis::TakeAnalysis& take, const BankSim& sim);

// A probe from raw samples: the detector pass of the high bank's timing with no bands, then
// pickBankFrames. Its temporaries are gone when it returns.
void prepareBankProbe(BankProbe& probe, const analysis::TakeAnalysis& take, const std::vector<float>& samples,
                      double sampleRate);

// The probe's reference level over sim: the median broadband level of the vowel stretches
// with more than 20 of them, else 0.
float bankLevelsDb(const BankSim& sim, const BankProbe& probe);

// The sibilance level of band b: the 95th percentile of its level over the sibilant stretches
// (after the per-group gains when given) minus the probe's reference; -99 with fewer than 20
// sibilant stretches.
float frameLevelsDb(const BankSim& sim, const BankProbe& probe, int32_t band, const std::vector<float>* gains);

}  // namespace zd::fit
