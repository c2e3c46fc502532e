#pragma once
// The bank fit's measures of one band on the analysis frames and groups of a take: per-frame
// band levels, a class percentile, the vowel spread and vowel reduction a vowel threshold
// would give, and a class median of per-block values.
//
// Threads: functions of their arguments, run on the fit's thread; each allocates its own lists.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/dynamics/BandBank.hpp"
#include "fit/bank/BankSim.hpp"

namespace zd::fit {

// Band b's level on each analysis frame, dB: 10 log10 of the band energy (after the per-group
// gains when given) of the groups the frame covers, plus 1e-30.
std::vector<float> frameBandLevels(const BankSim& sim, const analysis::TakeAnalysis& take, int32_t band,
                                   const std::vector<float>* gains);

// The p-th percentile (0..100) of value - offset over the frames of class c whose value is
// above -190; -99 with 5 or fewer such frames.
float classPercentile(const std::vector<float>& values, const analysis::TakeAnalysis& take, analysis::FrameClass c,
                      float p, float offset);

// Percentile 97 minus percentile 50 of frame levels over the Voiced frames.
float voicedSpread(const std::vector<float>& frameLevels, const analysis::TakeAnalysis& take);

// The vowel spread of band b if its vowel threshold were `threshold` (the rest of record as given).
float vowelSpreadAt(const BankSim& sim, const analysis::TakeAnalysis& take, int32_t band, const float* record,
                    const chain::BankTiming& timing, float threshold);

// The median simulated reduction (dB) of band b on every fourth group that lies in a Voiced
// frame, if its vowel threshold were `threshold`; 0 with 50 or fewer such groups.
float vowelReductionAt(const BankSim& sim, const analysis::TakeAnalysis& take, int32_t band, const float* record,
                       const chain::BankTiming& timing, float threshold);

// The median of per-block values over the blocks of blockLength samples whose centre lies in
// a frame of class c; 0 when there are none.
float classMedianOfBlocks(const std::vector<float>& blockValues, int32_t blockLength,
                          const analysis::TakeAnalysis& take, analysis::FrameClass c);

}  // namespace zd::fit
