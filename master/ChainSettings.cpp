/*
 * One table gives each float of the chain its default, limits, NaN substitute and rule, and the
 * rest of the code works from that table. At compile time its rows are checked for full coverage
 * and expanded into kDefaults, which the constructor copies. At run time both sanitize overloads
 * pass values through applyRule; the indexed one finds its row with rowOf, as range does. The only
 * state that changes is the caller's own ChainSettings.
 */
#include "master/ChainSettings.hpp"

#include <algorithm>
#include <cmath>

namespace zd::master {
namespace {

// Only Clamp and Round read a row's lo, hi and nanValue. Switch and On use the fixed limits
// written in applyRule, so editing those columns in such a row changes what range reports but not
// what sanitize does.
enum class Rule {
  Clamp,   // limited to lo..hi, NaN becomes the substitute
  Round,   // limited, then rounded to the nearest integer (halves away from zero)
  Switch,  // 1 above 0.5, else 0 (NaN too)
  On,      // kept inside 0..1, anything else (NaN too) becomes 0
};

// count values starting at first, stride apart (the TONE bands interleave).
struct Row {
  // Value i of a row sits at first + i * stride. The band Hz row starts at 6 with stride 6, so
  // band 2 has its frequency at 18.
  int first;
  int count;
  int stride;
  float defaultValue;
  float lo;
  float hi;
  // Kept apart from the default because the two can differ: the attack rows default to 30, 10 and
  // 5 but all fall back to 10 on NaN.
  float nanValue;
  Rule rule;
};

using namespace settings;

constexpr int kB = kToneBandCount;

// Row order does not affect results, since no index belongs to two rows. The crossover limits,
// 40..500 and 1000..8000, do not overlap, so after sanitize the first crossover is below the
// second without a check across values.
constexpr Row kRows[] = {
    // first                      count  stride       default    lo        hi       NaN     rule
    {kOn,                         1,     1,            0.0f,     0.0f,     1.0f,    0.0f,   Rule::On},
    {kTargetLufs,                 1,     1,          -14.0f,   -40.0f,     0.0f,  -14.0f,   Rule::Clamp},
    {kCeilingDb,                  1,     1,           -1.0f,   -12.0f,     0.0f,   -1.0f,   Rule::Clamp},
    {kInputGainDb,                1,     1,            0.0f,   -24.0f,    24.0f,    0.0f,   Rule::Clamp},
    {kToneOn,                     1,     1,            1.0f,     0.0f,     1.0f,    0.0f,   Rule::Switch},
    {band(0, kBandType),          kB,    kBandStride,  0.0f,     0.0f,     5.0f,    0.0f,   Rule::Round},
    {band(0, kBandHz),            kB,    kBandStride, 1000.0f,  20.0f, 20000.0f, 1000.0f,   Rule::Clamp},
    {band(0, kBandGainDb),        kB,    kBandStride,  0.0f,   -12.0f,    12.0f,    0.0f,   Rule::Clamp},
    {band(0, kBandQ),             kB,    kBandStride,  0.8f,     0.1f,    18.0f,    0.8f,   Rule::Clamp},
    {band(0, kBandDepthDb),       kB,    kBandStride,  0.0f,     0.0f,    12.0f,    0.0f,   Rule::Clamp},
    {band(0, kBandThresholdDb),   kB,    kBandStride,  0.0f,   -60.0f,    30.0f,    0.0f,   Rule::Clamp},
    {kDynamicsOn,                 1,     1,            1.0f,     0.0f,     1.0f,    0.0f,   Rule::Switch},
    {kCrossover1Hz,               1,     1,          120.0f,    40.0f,   500.0f,  120.0f,   Rule::Clamp},
    {kCrossover2Hz,               1,     1,         3000.0f,  1000.0f,  8000.0f, 3000.0f,   Rule::Clamp},
    {kCompThresholdDb,            3,     1,          -20.0f,   -80.0f,     0.0f,  -20.0f,   Rule::Clamp},
    {kCompRatio,                  3,     1,            1.5f,     1.0f,    10.0f,    1.5f,   Rule::Clamp},
    {kCompAttackMs + 0,           1,     1,           30.0f,     0.1f,   300.0f,   10.0f,   Rule::Clamp},
    {kCompAttackMs + 1,           1,     1,           10.0f,     0.1f,   300.0f,   10.0f,   Rule::Clamp},
    {kCompAttackMs + 2,           1,     1,            5.0f,     0.1f,   300.0f,   10.0f,   Rule::Clamp},
    {kCompReleaseMs + 0,          1,     1,          250.0f,     5.0f,  3000.0f,  150.0f,   Rule::Clamp},
    {kCompReleaseMs + 1,          1,     1,          150.0f,     5.0f,  3000.0f,  150.0f,   Rule::Clamp},
    {kCompReleaseMs + 2,          1,     1,           80.0f,     5.0f,  3000.0f,  150.0f,   Rule::Clamp},
    {kCompMakeupDb,               3,     1,            0.0f,   -12.0f,    12.0f,    0.0f,   Rule::Clamp},
    {kLowOn,                      1,     1,            1.0f,     0.0f,     1.0f,    0.0f,   Rule::Switch},
    {kLowHz,                      1,     1,            0.0f,     0.0f,   400.0f,    0.0f,   Rule::Clamp},
    {kWidthOn,                    1,     1,            1.0f,     0.0f,     1.0f,    0.0f,   Rule::Switch},
    {kWidthSideDb,                1,     1,            0.0f,   -12.0f,    12.0f,    0.0f,   Rule::Clamp},
    {kGlueOn,                     1,     1,            1.0f,     0.0f,     1.0f,    0.0f,   Rule::Switch},
    {kGlueMode,                   1,     1,            1.0f,     0.0f,     2.0f,    1.0f,   Rule::Round},
    {kGlueDrive,                  1,     1,            0.6f,     0.2f,     6.0f,    0.6f,   Rule::Clamp},
    {kGlueMix,                    1,     1,            0.0f,     0.0f,     1.0f,    0.0f,   Rule::Clamp},
    {kGainToTargetDb,             1,     1,            0.0f,   -40.0f,    40.0f,    0.0f,   Rule::Clamp},
    {kLimiterOn,                  1,     1,            1.0f,     0.0f,     1.0f,    0.0f,   Rule::Switch},
    {kLimiterReleaseMs,           1,     1,           80.0f,     1.0f,  1000.0f,   80.0f,   Rule::Clamp},
    {kLimiterAutoRelease,         1,     1,            1.0f,     0.0f,     1.0f,    0.0f,   Rule::Switch},
    {kLimiterKneeDb,              1,     1,            1.0f,     0.0f,     6.0f,    1.0f,   Rule::Clamp},
    {kExpectedLufs,               1,     1,          -70.0f,   -70.0f,    10.0f,  -70.0f,   Rule::Clamp},
    {kExpectedTruePeak,           1,     1,         -100.0f,  -150.0f,    20.0f, -100.0f,   Rule::Clamp},
    {kExpectedLimiterDb,          1,     1,            0.0f,     0.0f,    60.0f,    0.0f,   Rule::Clamp},
    {kPlannedCompDb,              3,     1,            0.0f,     0.0f,    40.0f,    0.0f,   Rule::Clamp},
    {kDeHarshOn,                  1,     1,            1.0f,     0.0f,     1.0f,    0.0f,   Rule::Switch},
    {kToneAmount,                 3,     1,            1.0f,     0.0f,     1.5f,    1.0f,   Rule::Clamp},
};

// Counts how many rows claim each index, which catches gaps and overlaps even though the band rows
// interleave.
constexpr bool rowsCoverEveryValueOnce() {
  int hits[kCount] = {};
  for (const Row& r : kRows) {
    for (int i = 0; i < r.count; ++i) {
      const int at = r.first + i * r.stride;
      // Must come before the increment: a row reaching past the layout would otherwise index
      // outside hits.
      if (at < 0 || at >= kCount) return false;
      ++hits[at];
    }
  }
  for (int h : hits) {
    if (h != 1) return false;
  }
  return true;
}
static_assert(rowsCoverEveryValueOnce(), "every chain setting needs exactly one row");

// The coverage check above guarantees that each zero placed here first is overwritten by exactly
// one row.
constexpr std::array<float, kCount> makeDefaults() {
  std::array<float, kCount> v{};
  for (const Row& r : kRows) {
    for (int i = 0; i < r.count; ++i) v[static_cast<std::size_t>(r.first + i * r.stride)] = r.defaultValue;
  }
  return v;
}
constexpr std::array<float, kCount> kDefaults = makeDefaults();

float applyRule(const Row& r, float x) {
  switch (r.rule) {
    case Rule::Switch:
      return x > 0.5f ? 1.0f : 0.0f;
    case Rule::On:
      // Out-of-range input is rejected, not limited: 1.5 gives 0, while 0.7 stays 0.7.
      return (x >= 0.0f && x <= 1.0f) ? x : 0.0f;
    case Rule::Round:
      // Limiting comes first, and the Round rows have whole-number limits, so the result stays in
      // range: a band type of 7 becomes 5, and 2.5 becomes 3.
      return std::isnan(x) ? r.nanValue : std::round(std::clamp(x, r.lo, r.hi));
    case Rule::Clamp:
      break;
  }
  // NaN has to be tested before std::clamp, whose comparisons are all false for NaN and would hand
  // it back unchanged.
  return std::isnan(x) ? r.nanValue : std::clamp(x, r.lo, r.hi);
}

// The row that holds value `index`; null outside the layout.
const Row* rowOf(int index) noexcept {
  for (const Row& r : kRows) {
    const int steps = index - r.first;
    // Without the sign test, index -1 would match the band type row: -6 divides evenly by 6 and -1
    // is below the count. For index 17 that row gives 12 steps, so it holds band 2.
    if (steps >= 0 && steps % r.stride == 0 && steps / r.stride < r.count) return &r;
  }
  return nullptr;
}

}  // namespace

ChainSettings::ChainSettings() : values(kDefaults) {}

// Each value is treated on its own, so the order of rows does not matter and a second call changes
// nothing.
void ChainSettings::sanitize() {
  for (const Row& r : kRows) {
    for (int i = 0; i < r.count; ++i) {
      float& x = (*this)[r.first + i * r.stride];
      x = applyRule(r, x);
    }
  }
}

void ChainSettings::sanitize(int index) {
  // An index outside the layout finds no row, so the array is not touched.
  if (const Row* r = rowOf(index)) (*this)[index] = applyRule(*r, (*this)[index]);
}

bool ChainSettings::range(int index, float& lo, float& hi) noexcept {
  const Row* r = rowOf(index);
  // On failure lo and hi keep whatever the caller had in them.
  if (r == nullptr) return false;
  lo = r->lo;
  hi = r->hi;
  return true;
}

}  // namespace zd::master
