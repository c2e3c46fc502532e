#include "master/targeting/BuildSettings.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "master/Tables.hpp"

namespace zd::master {
namespace {

namespace s = settings;
namespace m = measure;

constexpr float kMaxAmount = 1.5f;
// A lift is not worth making into a report band that holds almost nothing.
constexpr double kEmptyBandDb = -45.0;
// Placeholder thresholds of the DE-HARSH bands until the targeting measures the song.
constexpr float kUnmeasuredThreshold = 100.0f;
constexpr int kHarshBand = 5;      // TONE band of the harshness dip
constexpr int kSibilanceBand = 6;  // TONE band of the sibilance dip
constexpr int kMidsReport = 4;
constexpr int kPresenceReport = 5;
constexpr int kHarshReport = 6;
constexpr int kSibilanceReport = 7;

constexpr float kAttackMs[kCompressorCount] = {30.0f, 10.0f, 5.0f};
constexpr float kReleaseMs[kCompressorCount] = {250.0f, 150.0f, 80.0f};

// To 0.1 dB, halves away from zero, taken on the float's exact value (x·10 is exact in double).
float roundToTenth(float x) { return static_cast<float>(std::round(static_cast<double>(x) * 10.0) / 10.0); }

const ToneBand& toneRow(int k) { return kToneBands[static_cast<std::size_t>(k)]; }

// 10·log10 of the summed third-octave energies whose centres lie in the report band.
double reportBandLevelDb(const Measurement& M, int reportBand) {
  const ReportBand& band = kReportBands[static_cast<std::size_t>(reportBand)];
  double sum = 0.0;
  for (int k = 0; k < kThirdOctaveBands; ++k) {
    const double f = thirdOctaveCentreHz(k);
    if (f >= band.lowHz && f < band.highHz) sum += std::pow(10.0, static_cast<double>(M[m::kBandLevel + k]) / 10.0);
  }
  return 10.0 * std::log10(std::max(sum, 1e-12));
}

float toneGain(const Measurement& M, int k, float amount) {
  const ToneBand& row = toneRow(k);
  const float d = bandDeviation(M, row.reportBand);
  if (std::fabs(d) <= row.deadBandDb) return 0.0f;
  float g = (std::fabs(d) - row.deadBandDb) * row.slope;
  if (d > 0.0f) g = -g;  // cut what stands above the reference, lift what stands below
  g = std::clamp(g, -row.maximumDb, row.maximumDb) * amount;
  if (g > 0.0f && reportBandLevelDb(M, row.reportBand) < kEmptyBandDb) g = 0.0f;
  return roundToTenth(g);
}

float spread(const Measurement& M, int reportBand) {
  return M[m::kReportBandP95 + reportBand] - M[m::kReportBandMedian + reportBand];
}

void deHarsh(ChainSettings& S, const Measurement& M, float toneAmount) {
  const float midsSpread = spread(M, kMidsReport);
  const float harshSpike = spread(M, kHarshReport) - midsSpread;
  const float sibilanceSpike = spread(M, kSibilanceReport) - midsSpread;

  float harsh = std::clamp(0.8f * harshSpike - 1.6f, 0.0f, 4.0f);
  const float presence = bandDeviation(M, kPresenceReport);
  if (presence < -1.5f) harsh *= 0.5f;
  if (presence > 1.5f) harsh = std::min(harsh + 1.0f, 4.0f);

  float sibilance = std::clamp(0.8f * sibilanceSpike - 2.4f, 0.0f, 3.0f);
  if (bandDeviation(M, kSibilanceReport) < -1.5f) sibilance *= 0.5f;

  S[s::band(kHarshBand, s::kBandDepthDb)] = roundToTenth(harsh * toneAmount);
  S[s::band(kSibilanceBand, s::kBandDepthDb)] = roundToTenth(sibilance * toneAmount);
  S[s::band(kHarshBand, s::kBandThresholdDb)] = kUnmeasuredThreshold;
  S[s::band(kSibilanceBand, s::kBandThresholdDb)] = kUnmeasuredThreshold;
}

// Reduction of a 6 dB soft knee w dB above the threshold.
float kneeReduction(float w, float slope) {
  if (w < -3.0f) return 0.0f;
  if (w <= 3.0f) return slope * (w + 3.0f) * (w + 3.0f) / 12.0f;
  return slope * w;
}

void dynamics(ChainSettings& S, const Measurement& M, bool valid, float amount) {
  // A song that already moves little (narrow range, small crest) gets half the compression.
  const float effective = (M[m::kLra] < 4.0f && M[m::kPlr] < 9.0f) ? 0.5f * amount : amount;
  for (int b = 0; b < kCompressorCount; ++b) {
    const float p50 = M[m::kRegionP50 + b];
    const float p90 = M[m::kRegionP90 + b];
    const float spreadDb = std::max(p90 - p50, 0.0f) - 4.0f;
    const float ratio = std::clamp(1.3f + 0.08f * spreadDb, 1.3f, 2.2f);
    const float slope = 1.0f - 1.0f / ratio;
    float planned = std::clamp(0.3f * spreadDb, 0.8f, 3.5f) * effective;
    if (!valid || amount <= 0.0f) planned = 0.0f;

    const float unlimitedThreshold = p90 + 3.0f - planned / slope;
    S[s::kCompThresholdDb + b] = planned > 0.0f ? std::clamp(unlimitedThreshold, -80.0f, 0.0f) : 0.0f;
    S[s::kCompRatio + b] = ratio;
    S[s::kCompAttackMs + b] = kAttackMs[b];
    S[s::kCompReleaseMs + b] = kReleaseMs[b];
    // Give back most of what the compressor takes from the median level.
    const float w = p50 + 3.0f - unlimitedThreshold;
    S[s::kCompMakeupDb + b] = planned > 0.0f ? roundToTenth(0.9f * kneeReduction(w, slope)) : 0.0f;
    S[s::kPlannedCompDb + b] = planned;
  }
}

// The side is folded to mono at most up to the first crossover: the low band's.
float lowHz(const Measurement& M, float firstCrossoverHz) {
  const float sideToMid = M[m::kLowSideToMid];
  if (sideToMid > -10.0f) return firstCrossoverHz;
  if (sideToMid > -18.0f) return 100.0f;
  if (sideToMid > -30.0f) return 80.0f;
  return 0.0f;
}

float widthDb(const Measurement& M) {
  if (M[m::kMonoLoss] < -3.0f) return -2.0f;
  if (M[m::kCorrelation] < 0.2f) return -2.0f;
  const float sideToMid = M[m::kSideToMid];
  if (sideToMid > -4.0f) return -1.5f;
  if (sideToMid < -20.0f) return 2.0f;
  if (sideToMid < -15.0f) return 1.0f;
  return 0.0f;
}

}  // namespace

void buildSettings(ChainSettings& out, const Measurement& measured, const Prefs& prefs) {
  Measurement M = measured;
  M.sanitize();
  const bool valid = M[m::kValid] > 0.5f;

  ChainSettings S;
  S[s::kOn] = M[m::kValid];

  float target = prefs.customLufs;
  float ceiling = prefs.customCeiling;
  if (prefs.targetIndex != kCustomTarget) {
    const MasterTarget& row =
        kMasterTargets[static_cast<std::size_t>(std::clamp(prefs.targetIndex, 0, kMasterTargetCount - 1))];
    target = row.lufs;
    ceiling = row.truePeak;
  }
  // Held to the ranges the engine holds them to, so that every figure worked out from them
  // and the report speak of the values in force (a custom ceiling above 0 dBTP is 0).
  S[s::kTargetLufs] = target;
  S[s::kCeilingDb] = ceiling;
  S.sanitize(s::kTargetLufs);
  S.sanitize(s::kCeilingDb);
  target = S[s::kTargetLufs];
  ceiling = S[s::kCeilingDb];

  const float toneAmount = std::clamp(prefs.toneAmount, 0.0f, kMaxAmount);
  const float dynamicsAmount = std::clamp(prefs.dynamicsAmount, 0.0f, kMaxAmount);
  const float glueAmount = std::clamp(prefs.glueAmount, 0.0f, kMaxAmount);
  S[s::kToneAmount] = toneAmount;
  S[s::kDynamicsAmount] = dynamicsAmount;
  S[s::kGlueAmount] = glueAmount;

  S[s::kToneOn] = prefs.tone ? 1.0f : 0.0f;
  for (int k = 0; k < kToneBandCount; ++k) {
    const ToneBand& row = toneRow(k);
    S[s::band(k, s::kBandType)] = static_cast<float>(row.type);
    S[s::band(k, s::kBandHz)] = row.hz;
    S[s::band(k, s::kBandQ)] = row.q;
    S[s::band(k, s::kBandGainDb)] = valid ? toneGain(M, k, toneAmount) : 0.0f;
    S[s::band(k, s::kBandDepthDb)] = 0.0f;
    S[s::band(k, s::kBandThresholdDb)] = 0.0f;
  }

  S[s::kDeHarshOn] = prefs.deHarsh ? 1.0f : 0.0f;
  if (valid) deHarsh(S, M, toneAmount);

  S[s::kDynamicsOn] = prefs.dynamics ? 1.0f : 0.0f;
  S[s::kCrossover1Hz] = kFirstCrossoverHz;
  S[s::kCrossover2Hz] = kSecondCrossoverHz;
  dynamics(S, M, valid, dynamicsAmount);

  S[s::kLowOn] = prefs.low ? 1.0f : 0.0f;
  S[s::kLowHz] = valid ? lowHz(M, S[s::kCrossover1Hz]) : 0.0f;

  S[s::kWidthOn] = prefs.width ? 1.0f : 0.0f;
  S[s::kWidthSideDb] = valid ? widthDb(M) : 0.0f;

  S[s::kGlueOn] = prefs.glue ? 1.0f : 0.0f;
  S[s::kGlueMode] = 1.0f;  // Tape
  S[s::kGlueDrive] = std::clamp(0.03f * M[m::kPlr] + 0.21f, 0.4f, 0.8f);
  S[s::kGlueMix] = std::clamp(0.25f * glueAmount, 0.0f, 0.45f);

  // The part of the gain that would run into the ceiling is only partly asked for: the
  // limiter takes the rest.
  const float loudnessGap = target - M[m::kIntegratedLufs];
  const float over = std::max(0.0f, M[m::kTruePeak] - ceiling + loudnessGap);
  const float gain = valid ? std::clamp(loudnessGap + 0.35f * over, -40.0f, 40.0f) : 0.0f;
  S[s::kGainToTargetDb] = gain;

  S[s::kLimiterOn] = prefs.limiter ? 1.0f : 0.0f;
  S[s::kLimiterReleaseMs] = 80.0f;
  S[s::kLimiterAutoRelease] = 1.0f;
  S[s::kLimiterKneeDb] = 1.0f;

  S[s::kExpectedLufs] = valid ? target : -70.0f;
  S[s::kExpectedTruePeak] = std::min(M[m::kTruePeak] + gain, ceiling);
  S[s::kExpectedLimiterDb] = over;
  out = S;
}

}  // namespace zd::master
