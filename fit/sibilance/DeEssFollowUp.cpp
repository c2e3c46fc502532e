#include "fit/sibilance/DeEssFollowUp.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/AnalyzerHelpers.hpp"
#include "chain/SettingsLayout.hpp"
#include "chain/StageSetup.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "dsp/FastMath.hpp"
#include "fit/dynamics/DynamicBandFit.hpp"
#include "fit/measure/FitFilters.hpp"
#include "fit/measure/Predictions.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;
using analysis::FrameClass;

constexpr std::size_t kMinEssLevels = 50;  // more than this for a measured median
constexpr float kFallbackThreshold = -6.0f;

// floor(8 log10(a) + 37.6). The fast logarithm (within 4e-4 of it here) settles every level
// not within 0.002 of a bin edge; those take the exact logarithm.
double levelBin(double a) noexcept {
  const double estimate = 2.4082399653118496 * static_cast<double>(fastLog2(static_cast<float>(a))) + 37.6;
  const double below = std::floor(estimate - 0.002);
  if (below == std::floor(estimate + 0.002)) return below;
  return std::floor(8.0 * std::log10(a) + 37.6);
}

}  // namespace

void voiceLevelHistogram(const analysis::TakeAnalysis& take, const std::vector<float>& samples,
                         chain::Settings& settings) {
  constexpr int bins = idx::kVoiceHistogramBins;
  double counts[bins] = {};
  double total = 0.0;
  const auto n = static_cast<std::int64_t>(samples.size());
  // Runs of samples that share their nearest frame, so the class is looked up once per run.
  for (std::int64_t start = 0; start < n;) {
    const std::int64_t frame = frameOfSample(take, start);
    std::int64_t end = n;
    if (take.hop > 0 && frame + 1 < static_cast<std::int64_t>(take.frameClasses.size())) {
      // The first sample whose nearest frame is frame + 1.
      end = std::min(n, (frame + 1) * take.hop - take.hop / 2 + take.frameLength / 2);
      end = std::max(end, start + 1);
    }
    const FrameClass c = classAtSample(take, start);
    if (c != FrameClass::Silent && c != FrameClass::Breath) {
      for (std::int64_t i = start + (start & 1); i < end; i += 2) {
        const double a = std::max(1e-15, static_cast<double>(std::fabs(samples[static_cast<std::size_t>(i)])) + 1e-9);
        const double bin = levelBin(a);
        if (bin < 0.0) continue;
        counts[static_cast<int>(std::min(bin, static_cast<double>(bins - 1)))] += 1.0;
        total += 1.0;
      }
    }
    start = end;
  }
  for (int k = 0; k < bins; ++k) {
    settings[idx::kVoiceHistogram + k] = total > 0.0 ? static_cast<float>(counts[k] / total) : 0.0f;
  }
}

void fitDeEssFollowUp(const analysis::TakeAnalysis& take, const std::vector<float>& samples, chain::Settings& settings,
                      double sampleRate) {
  const float top = std::min(11500.0f, 0.42f * static_cast<float>(std::max(sampleRate, 44100.0)));
  settings[idx::kDeEsser2Frequency] =
      std::clamp(1.45f * settings[idx::kDeEsser1Frequency], std::min(top, 7000.0f), top);
  settings[idx::kDeEsser2Split] = std::clamp(0.75f * settings[idx::kDeEsser2Frequency], 5000.0f, 9000.0f);
  settings[idx::kDeEsser2Range] = 0.0f;

  // The second stage's detector: no lookahead, filters as the chain sets them (0.45 fs at most).
  DeEsser detector;
  detector.prepare(1, sampleRate, 0.0);
  chain::setDeEsser2(detector, settings, chain::Controls{}, sampleRate);
  std::vector<float> levels;
  float level = 0.0f, amount = 0.0f;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    detector.step(samples[i], level, amount);
    if (i % 8 == 0 && amount > 0.5f && classAtSample(take, static_cast<std::int64_t>(i)) == FrameClass::Sibilant) {
      levels.push_back(level);
    }
  }

  float* histogram = settings.data() + idx::kDeEssHistogram;
  if (levels.size() > kMinEssLevels) {
    settings[idx::kDeEsser2FittedThreshold] = analysis::percentileTruncated(levels, 0.5);
    levelHistogram24(levels, histogram, settings[idx::kDeEsser2FittedThreshold]);
  } else {
    settings[idx::kDeEsser2FittedThreshold] = kFallbackThreshold;
    gaussianKernel24(histogram, 0.0f, 4.0f);
  }
  settings[idx::kDeEsser2Threshold] = settings[idx::kDeEsser2FittedThreshold];
}

}  // namespace zd::fit
