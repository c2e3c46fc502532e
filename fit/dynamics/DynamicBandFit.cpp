/*
 * Measures how far one EQ band's region sits from the broadband level in the voiced, flagged
 * blocks, then turns the spread of those levels into settings or a histogram. Both entry points
 * start from keptBandLevels: fitDynamicBand hands the list to applyDynamicBandRule,
 * bandLevelHistogram hands it to levelHistogram24. With fewer than kMinDynamicBlocks levels the
 * first leaves the band without dynamics and the second returns its fallback. The band's type,
 * frequency and Q must already be in the settings, because fitDynamicBand builds its detector from
 * them.
 */
#include "fit/dynamics/DynamicBandFit.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/AnalyzerHelpers.hpp"
#include "dsp/dynamics/BandDetector.hpp"
#include "dsp/dynamics/DynamicBandCore.hpp"
#include "dsp/FastMath.hpp"
#include "fit/measure/FitFilters.hpp"
#include "fit/measure/Predictions.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

float percentileOf(std::vector<float>& levels, double fraction) {
  return analysis::percentileTruncated(levels, fraction);
}

}  // namespace

std::vector<float> keptBandLevels(const analysis::TakeAnalysis& take, const std::vector<float>& samples,
                                  int blockSize, const std::vector<std::uint8_t>& flags, std::int32_t type,
                                  double sampleRate, float frequency, float q) {
  std::vector<float> levels;
  if (blockSize < 1 || samples.empty()) return levels;
  BandDetector detector;
  detector.set(type, sampleRate, frequency, q);
  const std::size_t n = samples.size();
  const auto block = static_cast<std::size_t>(blockSize);
  levels.reserve(n / block + 1);
  std::size_t index = 0;
  for (std::size_t start = 0; start < n; start += block, ++index) {
    const std::size_t end = std::min(n, start + block);
    double sum = 0.0;
    for (std::size_t i = start; i < end; ++i) {
      // The detector steps through the samples of dropped blocks too. Its state carries from block
      // to block, so skipping them would change the levels of the kept blocks that follow.
      detector.step(samples[i]);
      // The 1e-7 offset keeps both logarithms finite in digital silence.
      sum += kLog2ToDb * (fastLog2(detector.bandLevel + 1e-7f) - fastLog2(detector.broadbandLevel + 1e-7f));
    }
    // Blocks past the end of flags count as not kept.
    const bool flagged = index < flags.size() && flags[index] != 0;
    if (flagged && classAtSample(take, static_cast<std::int64_t>(end - 1)) == analysis::FrameClass::Voiced) {
      levels.push_back(static_cast<float>(sum / static_cast<double>(end - start)));
    }
  }
  return levels;
}

void fitDynamicBand(const analysis::TakeAnalysis& take, const std::vector<float>& samples, int blockSize,
                    const std::vector<std::uint8_t>& flags, int band, chain::Settings& settings, double sampleRate,
                    float scale) {
  float* fields = settings.eqBand(band);
  std::vector<float> levels =
      keptBandLevels(take, samples, blockSize, flags, static_cast<std::int32_t>(fields[idx::kEqType]), sampleRate,
                     fields[idx::kEqFrequency], fields[idx::kEqQ]);
  // Cleared before the count check, so a short list leaves range 0, not an earlier fit's value;
  // threshold and switch stay untouched then.
  fields[idx::kEqDynamics] = 0.0f;
  if (levels.size() < kMinDynamicBlocks) return;
  applyDynamicBandRule(levels, band, settings, scale);
}

void applyDynamicBandRule(std::vector<float>& levels, int band, chain::Settings& settings, float scale) {
  float* fields = settings.eqBand(band);
  fields[idx::kEqDynamics] = 0.0f;
  const float p50 = percentileOf(levels, 0.50);
  const float p65 = percentileOf(levels, 0.65);
  const float p75 = percentileOf(levels, 0.75);
  const float p80 = percentileOf(levels, 0.80);
  const float p95 = percentileOf(levels, 0.95);
  const float p98 = percentileOf(levels, 0.98);

  float range = 0.0f;
  if (band == 1) {
    // With p50 -12, p75 -8 and p95 -4 the 8 dB spread passes, and the range is 0.8 * 4 = 3.2 dB
    // before scale. A spread of 5 dB or less keeps the old threshold and range 0.
    if (p95 - p50 > 5.0f) {
      fields[idx::kEqExtra] = p75;
      range = std::clamp(0.8f * (p95 - p75), 2.0f, 6.0f) * scale;
    }
  } else if (band == 3) {
    fields[idx::kEqExtra] = p65;
    const float mud = settings[idx::kMudGainCopy];
    // A deep mud cut raises the ceiling: p65 -10 and p95 -3 differ by 7 dB, which gives 7 with mud
    // at -5 but 6 with mud at -2.
    range = std::clamp(p95 - p65, 2.0f, mud < -4.0f ? 8.0f : 6.0f);
    if (settings[idx::kBodyGainCopy] <= 0.5f && mud > -0.5f) range *= 0.6f;
    range *= scale;
  } else if (band == 5) {
    fields[idx::kEqExtra] = p80;
    const float spread = p98 - p80;
    // Stored unclamped and ahead of the early return, so the spread is there even when the band
    // gets no dynamics.
    settings[idx::kPresenceLevelSpread] = spread;
    range = std::clamp(spread, 1.5f, 4.0f) * scale;
    // A band already boosted this far gets no dynamic side; a milder boost a lighter one.
    if (fields[idx::kEqGain] > 3.0f) return;
    if (fields[idx::kEqGain] > 1.0f) range *= 0.4f;
  }
  fields[idx::kEqDynamics] = range;
  // The switch is only ever turned on here; a band with range 0 keeps its state, since it may be
  // on for its static gain.
  if (range > 0.01f) fields[idx::kEqOn] = 1.0f;
}

float bandLevelHistogram(const analysis::TakeAnalysis& take, const std::vector<float>& samples, int blockSize,
                         const std::vector<std::uint8_t>& flags, float* histogram, double sampleRate, float frequency,
                         float q, float percentile, float fallback) {
  std::vector<float> levels =
      keptBandLevels(take, samples, blockSize, flags, DynamicBandType::bell, sampleRate, frequency, q);
  if (levels.size() < kMinDynamicBlocks) {
    gaussianKernel24(histogram, percentile < 70.0f ? -0.9f : -2.9f, 3.5f);
    return fallback;
  }
  std::vector<float> sorted = levels;
  const float result = analysis::percentileTruncated(sorted, static_cast<double>(percentile) / 100.0);
  levelHistogram24(levels, histogram, result);
  return result;
}

void levelHistogram24(const std::vector<float>& levels, float* histogram, float reference) {
  std::fill(histogram, histogram + 24, 0.0f);
  if (levels.empty()) return;
  for (float v : levels) {
    // With reference -10 a level of -8.5 gives floor(13.5), bin 13; a level of -30 gives -8 and
    // lands in bin 0. Clamping comes before the cast to keep the index inside the array.
    const double at = std::floor(12.0 - static_cast<double>(reference) + static_cast<double>(v));
    histogram[static_cast<int>(std::clamp(at, 0.0, 23.0))] += 1.0f;
  }
  const auto count = static_cast<float>(levels.size());
  for (int k = 0; k < 24; ++k) histogram[k] /= count;
}

}  // namespace zd::fit
