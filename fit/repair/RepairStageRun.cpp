#include "fit/repair/RepairStageRun.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "chain/repair/Repair.hpp"
#include "chain/StageSetup.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/repair/RepairFit.hpp"
#include "fit/measure/StageRender.hpp"
#include "fit/repair/RepairRender.hpp"
#include "fit/repair/RepairStageFit.hpp"
#include "fit/tone/ToneFit.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

// A one-channel processor set from the block as the engine sets its own (the fit's chain is on).
std::unique_ptr<chain::Spectral> makeProcessor(const chain::Settings& settings, double sampleRate) {
  auto processor = std::make_unique<chain::Spectral>();
  processor->prepare(1, sampleRate);
  chain::setSpectral(*processor, settings, true);
  return processor;
}

void storePeaks(const chain::Spectral& processor, chain::Settings& settings) noexcept {
  settings[idx::kSpectralPeaks] = processor.resonanceCutMax;
  settings[idx::kSpectralPeaks + 1] = processor.noiseReductionMax;
  settings[idx::kSpectralPeaks + 2] = processor.breathReductionMax;
}

}  // namespace

MakeupPeak makeupPeak(const float* map) noexcept {
  MakeupPeak peak{std::max(map[0], 0.0f), 0};
  for (int k = 1; k < chain::Spectral::kPoints; ++k) {
    if (map[k] > peak.db) peak = {map[k], k};
  }
  return peak;
}

SpectralRun runSpectralStage(const analysis::TakeAnalysis& take, const float* samples, std::int64_t count, int genre,
                             chain::Settings& settings, double sampleRate, std::vector<float>& working) {
  SpectralRun run;
  {
    // The repair is judged on the take as the chain's hum notches leave it: hum lines in the
    // pauses are the notches' job, and read as room noise they would set a noise reduction
    // that thins the voice's low harmonics under the same lines.
    const std::vector<float> notched =
        humNotched(std::vector<float>(samples, samples + count), settings, sampleRate, renderBlockLength(sampleRate));
    const bool hum = !notched.empty();
    analysis::assessSpectrum(take, hum ? notched.data() : samples, hum ? static_cast<std::int64_t>(notched.size()) : count,
                             genre, settings, sampleRate);
  }
  if (!settings.isOn(idx::kSpectralOn)) return run;

  float* map = &settings[idx::kResonanceMakeup];
  constexpr int kPoints = chain::Spectral::kPoints;
  std::fill(map, map + kPoints, 0.0f);

  // A second render starts again from the working copy as it came in: the take, redrawn where
  // it was clipped (the engine redraws it ahead of its spectral repair too). Without a redraw
  // that is the take itself, and no copy is kept.
  const bool redrawn = settings[idx::kDeClipThreshold] > 0.0f && settings[idx::kResonanceDepth] > 0.0f;
  const std::vector<float> input = redrawn ? working : std::vector<float>{};
  const auto first = makeProcessor(settings, sampleRate);
  analysis::renderCompensated(*first, working);
  run.renders = 1;
  storePeaks(*first, settings);

  if (settings[idx::kResonanceDepth] > 0.0f && first->makeupFrames >= 20) {
    analysis::smoothBandMakeup(first->makeupSums, first->makeupFrames, map);
    const MakeupPeak peak = makeupPeak(map);
    if (peak.db > 0.0f) {
      // The second render starts from the input again, with the map in the block.
      if (redrawn) {
        working = input;
      } else {
        working.assign(samples, samples + count);
      }
      const auto second = makeProcessor(settings, sampleRate);
      analysis::renderCompensated(*second, working);
      run.renders = 2;
      storePeaks(*second, settings);
      if constexpr (kDebugSwitch) {
        std::fprintf(stderr,
                     "    spectral: the resonance job's make-up peaks at %.1f dB (%.0f Hz), over %d voice frames\n",
                     static_cast<double>(peak.db), 50.0 * std::exp2(peak.point / 6.0),
                     static_cast<int>(first->makeupFrames));
      }
    }
  }
  run.reanalysisWanted = first->resonanceCutMax > 0.3f || first->noiseReductionMax > 0.3f;
  return run;
}

bool toneFitStage(const analysis::TakeAnalysis& take, const std::vector<float>& working, bool reanalyse,
                  const GenreProfile& genre, const ReferenceProfile* reference, chain::Settings& settings,
                  const float* toneOffsets, double sampleRate, int blockLength) {
  // The tone is fitted to what the chain will hear: hum lines under the voice's own frames
  // read as voice in the low end the fit shapes, and the chain notches them out.
  const std::vector<float> notched = humNotched(working, settings, sampleRate, blockLength);
  if (!reanalyse && notched.empty()) {
    fitTone(take, genre, reference, settings, toneOffsets);
    return false;
  }
  const std::vector<float>& heard = notched.empty() ? working : notched;
  analysis::TakeAnalysis again = analysis::analyzeTake(heard.data(), static_cast<std::int64_t>(heard.size()),
                                                       &take.frameClasses, sampleRate, &prep::chunkSplit());
  if (again.valid) {
    again.frameClasses = take.frameClasses;
    again.sibilanceEnergy = take.sibilanceEnergy;
  }
  fitTone(again.valid ? again : take, genre, reference, settings, toneOffsets);
  return again.valid;
}

}  // namespace zd::fit
