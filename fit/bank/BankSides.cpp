#include "fit/bank/BankSides.hpp"

#include <algorithm>

#include "analysis/AnalyzerHelpers.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/bank/BankMeasures.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

constexpr int kBisectionSteps = 10;
constexpr float kVowelCapDb = 0.15f;   // the most the typical vowel may be cut
constexpr float kVowelSearchTop = 6.0f;  // dB above the list's 99.5th percentile
constexpr float kEssSearchBottom = 6.0f; // dB below the list's 5th percentile
constexpr float kEssSearchTop = 3.0f;
constexpr float kEssFloor = 12.0f;
constexpr float kVowelLimitBelow = 6.0f;  // how far the passes may lower a threshold
constexpr float kEssLimitBelow = 9.0f;

// Ten bisection steps on [lower, upper]: movesUpper(mid) makes mid the upper end, else the
// lower end. Keeps the tenth mid, the ends, and which way the tenth step went.
struct Bisection {
  float mid, lower, upper;
  bool lastMovedUpper;
};

template <typename MovesUpper>
Bisection bisect(float lower, float upper, MovesUpper movesUpper) {
  Bisection b{lower, lower, upper, false};
  for (int step = 0; step < kBisectionSteps; ++step) {
    b.mid = (b.lower + b.upper) * 0.5f;
    b.lastMovedUpper = movesUpper(b.mid);
    if (b.lastMovedUpper) {
      b.upper = b.mid;
    } else {
      b.lower = b.mid;
    }
  }
  return b;
}

// The sibilance level of the band with the record as it stands.
float essLevel(const BankSideContext& at, int32_t band, const float* record, std::vector<float>& gains) {
  const bool cuts = record[idx::kBankVowelRange] > 0.0f || record[idx::kBankSibilanceRange] > 0.0f;
  if (!cuts) return frameLevelsDb(at.sim, at.probe, band, nullptr);
  simulateBandGain(at.sim, band, record, at.timing, gains);
  return frameLevelsDb(at.sim, at.probe, band, &gains);
}

}  // namespace

void fitVowelSide(const BankSideContext& at, int32_t band, float* record, std::vector<float>& vowelList,
                  float spreadTarget, float range, BandFitState& state) {
  record[idx::kBankVowelRange] = range;
  const float lo = analysis::percentileTruncated(vowelList, 0.5);
  const float hi = analysis::percentileTruncated(vowelList, 0.995) + kVowelSearchTop;
  auto spread = [&](float t) { return vowelSpreadAt(at.sim, at.take, band, record, at.timing, t); };
  auto reduction = [&](float t) { return vowelReductionAt(at.sim, at.take, band, record, at.timing, t); };

  // A lower threshold cuts more of the louder vowels and narrows the spread.
  float spreadThreshold = lo;
  if (!(spread(lo) > spreadTarget)) {
    const Bisection b = bisect(lo, hi, [&](float t) { return spread(t) > spreadTarget; });
    spreadThreshold = b.lastMovedUpper ? b.lower : b.mid;  // the tenth mid when it holds the target
  }
  // The other way round: a threshold that cuts the typical vowel too much is too low.
  float capThreshold = lo;
  if (reduction(lo) > kVowelCapDb) {
    const Bisection b = bisect(lo, hi, [&](float t) { return !(reduction(t) > kVowelCapDb); });
    capThreshold = b.lastMovedUpper ? b.mid : b.upper;  // the tenth mid when it cuts no more than the cap
  }
  const float threshold = std::max(capThreshold, spreadThreshold);
  record[idx::kBankVowelThreshold] = threshold;
  state.vowelLow = std::max(threshold - kVowelLimitBelow, capThreshold);
  state.vowelHigh = hi;
}

void fitEssSide(const BankSideContext& at, int32_t band, float* record, std::vector<float>& essList, float range,
                BandFitState& state) {
  std::vector<float> gains;
  if (essLevel(at, band, record, gains) <= state.essTarget) return;
  record[idx::kBankSibilanceRange] = range;
  const float p5 = analysis::percentileTruncated(essList, 0.05);
  const float lo = p5 - kEssSearchBottom;
  const float hi = analysis::percentileTruncated(essList, 0.995) + kEssSearchTop;
  const float floor = p5 - kEssFloor;
  auto levelAt = [&](float t) {
    record[idx::kBankSibilanceThreshold] = t;
    return essLevel(at, band, record, gains);
  };
  // A higher threshold leaves more of the esses standing.
  float threshold = lo;
  if (!(levelAt(lo) > state.essTarget)) {
    const Bisection b = bisect(lo, hi, [&](float t) { return levelAt(t) > state.essTarget; });
    threshold = b.lastMovedUpper ? b.lower : b.mid;  // the tenth mid when it reaches the target
  }
  record[idx::kBankSibilanceThreshold] = threshold;
  state.essLow = std::max(threshold - kEssLimitBelow, floor);
  state.essHigh = hi;
}

}  // namespace zd::fit
