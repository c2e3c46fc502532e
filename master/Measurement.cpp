/*
 * Keeps a measurement record within its limits and compares its spectrum with a reference curve.
 * One table, checked at compile time, supplies the defaults and the rules that sanitize applies.
 * compareToReference turns band levels into deviations stored in the same record, and
 * bandDeviation averages those for one report band, so it reflects changed levels only after
 * compareToReference has run again.
 */
#include "master/Measurement.hpp"

#include <algorithm>
#include <cmath>

#include "master/Tables.hpp"

namespace zd::master {
namespace {

enum class Rule {
  Clamp,  // limited to lo..hi, NaN becomes the substitute
  Flag,   // kept inside 0..1, anything else (NaN too) becomes 0
  Share,  // a fraction: NaN or below 0 becomes 0, above 1 becomes 1
};

// Describes count neighbouring values starting at first. Only Clamp reads lo, hi and nanValue; the
// substitute may differ from the default, as for kBandLevel, which starts at 0 but turns NaN into
// -60.
struct Row {
  int first;
  int count;
  float defaultValue;
  float lo;
  float hi;
  float nanValue;
  Rule rule;
};

using namespace measure;

// One row per field group, in index order.
constexpr Row kRows[] = {
    // first               count               default     lo        hi         NaN     rule
    {kValid,               1,                   0.0f,      0.0f,      1.0f,     0.0f,   Rule::Flag},
    {kSampleRate,          1,               48000.0f,   8000.0f, 384000.0f, 48000.0f,  Rule::Clamp},
    {kSeconds,             1,                   0.0f,      0.0f,      1e6f,     0.0f,   Rule::Clamp},
    {kGatedSeconds,        1,                   0.0f,      0.0f,      1e6f,     0.0f,   Rule::Clamp},
    {kIntegratedLufs,      3,                 -70.0f,    -70.0f,     10.0f,   -70.0f,   Rule::Clamp},
    {kLra,                 1,                   0.0f,      0.0f,     60.0f,     0.0f,   Rule::Clamp},
    {kTruePeak,            2,                -100.0f,   -150.0f,     20.0f,  -100.0f,   Rule::Clamp},
    {kPlr,                 1,                   0.0f,    -20.0f,     80.0f,     0.0f,   Rule::Clamp},
    {kDcLeft,              2,                -150.0f,   -200.0f,      0.0f,  -150.0f,   Rule::Clamp},
    {kCorrelation,         1,                   1.0f,     -1.0f,      1.0f,     1.0f,   Rule::Clamp},
    {kLowSideToMid,        2,                 -60.0f,   -100.0f,     30.0f,   -60.0f,   Rule::Clamp},
    {kMonoLoss,            1,                   0.0f,    -60.0f,     10.0f,     0.0f,   Rule::Clamp},
    {kBandLevel,           kThirdOctaveBands,   0.0f,   -120.0f,     10.0f,   -60.0f,   Rule::Clamp},
    {kBandSideToMid,       kThirdOctaveBands,   0.0f,   -100.0f,     30.0f,   -60.0f,   Rule::Clamp},
    {kBandDeviation,       kThirdOctaveBands,   0.0f,    -60.0f,     60.0f,     0.0f,   Rule::Clamp},
    {kRegionP10,           kRegions,            0.0f,   -150.0f,     10.0f,   -60.0f,   Rule::Clamp},
    {kRegionP50,           kRegions,            0.0f,   -150.0f,     10.0f,   -40.0f,   Rule::Clamp},
    {kRegionP90,           kRegions,            0.0f,   -150.0f,     10.0f,   -30.0f,   Rule::Clamp},
    {kRegionP99,           kRegions,            0.0f,   -150.0f,     10.0f,   -25.0f,   Rule::Clamp},
    {kReportBandMedian,    kReportBandCount,    0.0f,   -100.0f,     10.0f,   -20.0f,   Rule::Clamp},
    {kReportBandP95,       kReportBandCount,    0.0f,   -100.0f,     10.0f,   -15.0f,   Rule::Clamp},
    {kLoudnessShare,       kLoudnessBins,       0.0f,      0.0f,      1.0f,     0.0f,   Rule::Share},
    {kActiveFrames,        1,                   0.0f,      0.0f,      1e9f,     0.0f,   Rule::Clamp},
    {kGatedFrames,         1,                   0.0f,      0.0f,      1e9f,     0.0f,   Rule::Clamp},
    {kMeanOffset,          1,                   0.0f,    -60.0f,     60.0f,     0.0f,   Rule::Clamp},
};

// Each row must begin where the previous one ended, so a gap, an overlap or a swapped pair stops
// the build. The three values of kIntegratedLufs start at 4, so the next row has to start at 7.
constexpr bool rowsTileTheRecord() {
  int next = 0;
  for (const Row& r : kRows) {
    if (r.first != next || r.count < 1) return false;
    next += r.count;
  }
  return next == kCount;
}
static_assert(rowsTileTheRecord(), "every measurement field needs exactly one row, in index order");

constexpr std::array<float, kCount> makeDefaults() {
  std::array<float, kCount> v{};
  for (const Row& r : kRows) {
    for (int i = 0; i < r.count; ++i) v[static_cast<std::size_t>(r.first + i)] = r.defaultValue;
  }
  return v;
}
constexpr std::array<float, kCount> kDefaults = makeDefaults();

float applyRule(const Row& r, float x) {
  switch (r.rule) {
    case Rule::Flag:
      return (x >= 0.0f && x <= 1.0f) ? x : 0.0f;
    case Rule::Share:
      // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
      // 0.
      if (!(x >= 0.0f)) return 0.0f;
      return x > 1.0f ? 1.0f : x;
    case Rule::Clamp:
      break;
  }
  if (std::isnan(x)) return r.nanValue;
  return std::clamp(x, r.lo, r.hi);
}

// Renormalisation only acts on a clearly broken distribution, so rounding in a
// measured one (sums a hair above 1) is left alone.
constexpr double kShareSumLimit = 1.01;

}  // namespace

Measurement::Measurement() : values(kDefaults) {}

// The steps depend on their order: the rules run first so that the sum and the validity test below
// never see NaN. Returns the limited active frame count.
float Measurement::sanitize() {
  for (const Row& r : kRows) {
    for (int i = r.first; i < r.first + r.count; ++i) (*this)[i] = applyRule(r, (*this)[i]);
  }

  double sum = 0.0;
  for (int d = 0; d < kLoudnessBins; ++d) sum += (*this)[kLoudnessShare + d];
  // Shares of 1, 1 and 0 sum to 2 and become 0.5, 0.5 and 0. Sums below the limit, including 0,
  // are not scaled up, so the division never meets a zero sum.
  if (sum > kShareSumLimit) {
    for (int d = 0; d < kLoudnessBins; ++d) {
      float& x = (*this)[kLoudnessShare + d];
      x = static_cast<float>(static_cast<double>(x) / sum);
    }
  }

  // Can only clear the flag, never set it. A NaN duration would pass this comparison, but it has
  // already become 0 above and so clears the flag.
  if ((*this)[kSeconds] < 1.0f || (*this)[kActiveFrames] < 4.0f) (*this)[kValid] = 0.0f;
  return (*this)[kActiveFrames];
}

// Removes the average distance from the curve, so only the spectrum's shape counts: raising all
// levels by 6 dB raises the mean by 6 and leaves the deviations as they were.
void Measurement::compareToReference() {
  double sum = 0.0;
  int counted = 0;
  for (int k = kOffsetFirstBand; k <= kOffsetLastBand; ++k) {
    sum += static_cast<double>((*this)[kBandLevel + k]) - static_cast<double>(kReferenceCurve[static_cast<std::size_t>(k)]);
    ++counted;
  }
  // The mean comes only from kOffsetFirstBand to kOffsetLastBand; the guard covers an empty range.
  const double mean = counted > 0 ? sum / counted : 0.0;
  (*this)[kMeanOffset] = static_cast<float>(mean);
  // Runs over the full band count with that one mean: a level 3 dB above the curve with a mean of
  // 1 gives a deviation of 2.
  for (int k = 0; k < kThirdOctaveBands; ++k) {
    const double level = (*this)[kBandLevel + k];
    (*this)[kBandDeviation + k] =
        static_cast<float>(level - static_cast<double>(kReferenceCurve[static_cast<std::size_t>(k)]) - mean);
  }
}

float bandDeviation(const Measurement& m, int reportBand) {
  // An index out of range picks the nearest report band instead of failing: -1 reads band 0.
  const ReportBand& band = kReportBands[static_cast<std::size_t>(std::clamp(reportBand, 0, kReportBandCount - 1))];
  double sum = 0.0;
  double total = 0.0;
  for (int k = 0; k < kThirdOctaveBands; ++k) {
    const double f = thirdOctaveCentreHz(k);
    // The lower edge is included and the upper one is not, so a centre lying on an edge shared by
    // two bands counts in just one.
    if (f < band.lowHz || f >= band.highHz) continue;
    const double w = kBandWeights[static_cast<std::size_t>(k)];
    // Weighted mean: deviations 4 and 0 with weights 1 and 3 give 4 / 4 = 1.
    sum += w * m[measure::kBandDeviation + k];
    total += w;
  }
  // Zero total weight, as when no centre falls inside the band, gives 0 rather than a division by
  // zero.
  return total > 0.0 ? static_cast<float>(sum / total) : 0.0f;
}

}  // namespace zd::master
