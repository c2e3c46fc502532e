#include "fit/bank/BankStages.hpp"

#include <algorithm>

#include "chain/dynamics/BandBank.hpp"
#include "fit/bank/BandBankFit.hpp"
#include "fit/bank/BankProbe.hpp"
#include "fit/bank/BankTargets.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

constexpr float kLeftoverFloorDb = 0.25f;  // less than this left over is within the de-esser's search
constexpr float kNoEssLevel = -200.0f;     // below any band level: the drop alone sets the target

const float* targetsOf(int genre) noexcept { return kBankTargets[std::clamp(genre, 0, 4)]; }

}  // namespace

bool lowBankFitWanted(int genre) noexcept {
  const float* row = targetsOf(genre);
  return std::any_of(row + bankTarget::kLowVowelRange, row + bankTarget::kLowVowelRange + idx::kLowBankBandCount,
                     [](float range) { return range > 0.0f; });
}

bool fitLowBank(const analysis::TakeAnalysis& take, std::vector<float>& work, int32_t blockSize,
                chain::Settings& settings, int genre, double sampleRate) {
  if (!lowBankFitWanted(genre)) return false;
  const float* row = targetsOf(genre);
  fitBandBank(take, work, blockSize, settings.bankBand(0), idx::kLowBankBandCount, chain::kLowBankTiming, sampleRate,
              row + bankTarget::kLowVowelSpread, row + bankTarget::kLowVowelRange, nullptr, nullptr,
              &settings[idx::kLowBankMedianReduction], nullptr, "low bank ", nullptr, nullptr);
  return true;
}

void fitHighBank(const analysis::TakeAnalysis& take, const std::vector<float>& input, std::vector<float>& work,
                 int32_t blockSize, chain::Settings& settings, int genre, double sampleRate,
                 const HighBankEssGoal& goal) {
  BankProbe probe;
  prepareBankProbe(probe, take, input, sampleRate);
  fitHighBank(take, probe, work, blockSize, settings, genre, sampleRate, goal);
}

void fitHighBank(const analysis::TakeAnalysis& take, const BankProbe& probe, std::vector<float>& work,
                 int32_t blockSize, chain::Settings& settings, int genre, double sampleRate,
                 const HighBankEssGoal& goal) {
  const float* row = targetsOf(genre);
  float essTargets[idx::kHighBankBandCount];
  float essDrops[idx::kHighBankBandCount];
  for (int b = 0; b < idx::kHighBankBandCount; ++b) {
    essTargets[b] = row[bankTarget::kHighEssLevel + b] + goal.shiftDb[b];
    essDrops[b] = row[bankTarget::kHighEssMaxDrop + b];
  }
  // The reference's esses have no level per band; what the de-esser could not take out of them
  // (its vowel guard stops it first on a take whose esses far outgrow the reference's) is asked
  // of every band's sibilance side as a drop from where the band's esses are.
  const bool leftover = !goal.genreTargets && goal.leftoverDb > kLeftoverFloorDb;
  if (leftover) {
    for (int b = 0; b < idx::kHighBankBandCount; ++b) {
      essTargets[b] = kNoEssLevel;
      essDrops[b] = goal.leftoverDb;
    }
  }
  fitBandBank(take, work, blockSize, settings.bankBand(idx::kFirstHighBankBand), idx::kHighBankBandCount,
              chain::kHighBankTiming, sampleRate, row + bankTarget::kHighVowelSpread, row + bankTarget::kHighVowelRange,
              goal.genreTargets || leftover ? essTargets : nullptr, row + bankTarget::kHighEssRange,
              &settings[idx::kHighBankVoicedReduction],
              &settings[idx::kHighBankSibilantReduction], "high bank", &probe, essDrops);
}

}  // namespace zd::fit
