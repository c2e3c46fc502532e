#pragma once
// The fit pipeline's two band bank calls: the low bank on the working copy when the genre's
// targets give it a vowel range, and the high bank with a probe picked from the unprocessed
// take. Both read the genre's row of zd::fit::kBankTargets and write the bank band records
// and the bank reduction figures of the settings block. The caller lays the banks out first
// (zd::fit::layoutBanks).
//
// Threads: run on the fit's thread; touch only their arguments.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/bank/BankProbe.hpp"
#include "chain/SettingsLayout.hpp"

namespace zd::fit {

// True when the genre (clamped to 0..4) asks for a low bank fit, that is when one of its low
// bank vowel ranges is above 0.
bool lowBankFitWanted(int genre) noexcept;

// The low bank fit on work (blocks of blockSize) when lowBankFitWanted; its Voiced median
// reduction goes to the low bank's figure. Returns whether it ran.
bool fitLowBank(const analysis::TakeAnalysis& take, std::vector<float>& work, int32_t blockSize,
                chain::Settings& settings, int genre, double sampleRate);

// What the high bank's sibilance side holds the esses to: the genre's per-band targets, moved by
// shiftDb (the intent's tone move at each band, so that a brighter or darker voice keeps its
// esses in step), or no target at all (a captured reference sets the esses' level through the
// de-esser's excess target and the tone fit instead of the genre's table).
// Without the genre's targets, leftoverDb (the dB the de-esser left its esses over the
// reference's level, 0 when it reached it) asks each band's sibilance side for that drop.
struct HighBankEssGoal {
  bool genreTargets = true;
  float shiftDb[chain::idx::kHighBankBandCount] = {};
  float leftoverDb = 0.0f;
};

// The high bank fit on work with the probe from input (the take before any stage), writing
// the Voiced and Sibilant median reductions.
void fitHighBank(const analysis::TakeAnalysis& take, const std::vector<float>& input, std::vector<float>& work,
                 int32_t blockSize, chain::Settings& settings, int genre, double sampleRate,
                 const HighBankEssGoal& goal = {});
// The same with the probe taken from the take before any stage already (prepareBankProbe):
// it is the same for every fit of one take.
void fitHighBank(const analysis::TakeAnalysis& take, const BankProbe& probe, std::vector<float>& work,
                 int32_t blockSize, chain::Settings& settings, int genre, double sampleRate,
                 const HighBankEssGoal& goal);

}  // namespace zd::fit
