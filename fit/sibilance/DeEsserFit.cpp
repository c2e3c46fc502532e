#include "fit/sibilance/DeEsserFit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/AnalyzerHelpers.hpp"
#include "analysis/AnalyzerMeasures.hpp"
#include "chain/SettingsLayout.hpp"
#include "chain/StageSetup.hpp"
#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "fit/measure/BisectAhead.hpp"
#include "fit/sibilance/DeEsserSimulation.hpp"
#include "fit/measure/EssMeasures.hpp"
#include "fit/measure/FitFilters.hpp"
#include "fit/measure/StageRender.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/presets/GenreToneTables.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;
using analysis::FrameClass;

constexpr float kLowestThreshold = -30.0f;
constexpr float kHighestThreshold = 10.0f;
constexpr float kSideOff = 90.0f;  // an allowed ess vs voice from here up switches that side off
constexpr int kMaxSplitMoves = 4;
constexpr float kVowelP90Limit = 2.0f;
constexpr float kReferenceRangeMargin = 2.0f;  // dB past the excess a reference fit takes out
constexpr float kLeastReferenceRange = 3.0f;

float clampLowFirst(float v, float lo, float hi) noexcept { return std::min(std::max(v, lo), hi); }

// Renders w in place through the stage and returns the median block reduction over blocks
// centred in Sibilant frames (0 without); voiced collects those centred in Voiced frames.
float renderStage(const analysis::TakeAnalysis& take, std::vector<float>& w, int blockSize,
                  const chain::Settings& settings, double sampleRate, std::vector<float>& voiced) {
  DeEsser stage;
  stage.prepare(1, sampleRate, 0.8);
  // Neutral controls and no overrides: threshold settings 119, range 121, switched on.
  chain::setDeEsser1(stage, settings, chain::Controls{}, chain::Overrides{}, sampleRate);
  const std::size_t block = static_cast<std::size_t>(std::max(1, blockSize));
  std::vector<float> sibilant;
  for (std::size_t start = 0; start < w.size(); start += block) {
    const int frames = static_cast<int>(std::min(block, w.size() - start));
    AudioBlock audio;
    audio.channels[0] = audio.channels[1] = w.data() + start;
    stage.process(audio, frames);
    const auto centre = static_cast<std::int64_t>(start + block / 2);
    const FrameClass c = classAtSample(take, centre);
    if (c == FrameClass::Sibilant) sibilant.push_back(stage.meanReduction);
    if (c == FrameClass::Voiced) voiced.push_back(stage.meanReduction);
  }
  removeDelay(w, static_cast<std::size_t>(std::max(stage.lookahead, 0)));
  return sibilant.empty() ? 0.0f : analysis::percentileTruncated(sibilant, 0.5);
}

}  // namespace

float fallbackDeEssThreshold(const analysis::TakeAnalysis& take, const std::vector<float>& levels,
                             const std::vector<float>& amounts) {
  std::vector<float> kept;
  for (std::size_t i = 0; i < levels.size() && i < amounts.size(); i += 8) {
    if (amounts[i] > 0.5f && classAtSample(take, static_cast<std::int64_t>(i)) == FrameClass::Sibilant) {
      kept.push_back(levels[i]);
    }
  }
  if (kept.size() < 21) return 0.0f;
  return analysis::percentileTruncated(kept, 0.97) + 1.0f;
}

float deEsserFrequencyFor(const analysis::TakeAnalysis& take, const chain::Settings& settings) noexcept {
  const float* limits = kGenreToneLimits[genreToneRow(settings[idx::kGenre])];
  return std::max(limits[limits::kDeEssFirst + 1], take.sibilanceFrequency);
}

int fitDeEsser(const analysis::TakeAnalysis& take, std::vector<float>& w, int blockSize, chain::Settings& settings,
               double sampleRate, float excessTarget, float range, const EssAllowance& allowance) {
  const float* limits = kGenreToneLimits[genreToneRow(settings[idx::kGenre])];
  const float genreAllowed = limits[limits::kDeEssFirst];
  const float allowedStart =
      allowance.genreAllowance ? (genreAllowed < kSideOff ? genreAllowed + allowance.allowedShiftDb : genreAllowed)
                               : kSideOff;
  const float lowestSplit = limits[limits::kDeEssFirst + 2];

  // Preparation: where to listen and split, and the two measures before.
  settings[idx::kDeEsser1Frequency] = deEsserFrequencyFor(take, settings);
  settings[idx::kDeEsser1Split] = clampLowFirst(2.0f / 3.0f * settings[idx::kDeEsser1Frequency],
                                                std::max(lowestSplit, 3000.0f), 8000.0f);
  settings[idx::kDeEsser1Ratio] = 5.0f;
  settings[idx::kDeEsser1Range] = range;
  settings[idx::kDeEssExcessTarget] = excessTarget;

  std::vector<float> energy;
  const float measuredVoice = measureEssAndVoice(energy, take, w, sampleRate, settings[idx::kDeEsser1Frequency]);
  settings[idx::kDeEssExcessBefore] = analysis::essVsVoice(take.frameClasses, energy);

  // With the side switched off the voice level goes unused.
  const float voiceLevel = allowedStart < kSideOff ? measuredVoice : 0.0f;
  const float u = voiceLevel != 0.0f ? essOverVoice(take, energy, voiceLevel) : kNoEssVsVoice;
  const bool engaged = allowedStart < kSideOff && u > allowedStart + 0.5f;
  if (engaged) settings[idx::kDeEsser1Range] = clampLowFirst(u - allowedStart + 5.0f, range, 20.0f);
  // With a reference the esses are brought to its level, not held under a ceiling: the range
  // covers the excess to take out and a little more. The style's range goes deeper; with the
  // stage's steep shelf every dB of it lands on the ess band, and at ratio 5 the loudest esses
  // would sink under the reference's while the median ones meet it.
  if (!allowance.genreAllowance) {
    settings[idx::kDeEsser1Range] = clampLowFirst(
        settings[idx::kDeEssExcessBefore] - excessTarget + kReferenceRangeMargin, kLeastReferenceRange, 20.0f);
  }
  settings[idx::kEssOverVoiceBefore] = u;

  SplitDeEssContext sim;
  sim.voiceLevel = voiceLevel;
  sim.sideEngaged = engaged;
  prepareSplitDeEss(sim, take, w, settings, sampleRate);

  const bool search = countSibilantFrames(take) > 2 &&
                      (settings[idx::kDeEssExcessBefore] > excessTarget + 0.5f || engaged);
  if (search) {
    float target = excessTarget;
    float allowed = allowedStart;
    float excess = simulateSplitDeEss(sim, kLowestThreshold);
    if constexpr (kDebugSwitch) {
      std::fprintf(stderr,
                   "    de-esser: sib %.0f Hz -> detect %.0f Hz, split %.0f Hz; voice %.1f dB; at the lowest "
                   "threshold: excess %.1f, ess vs voice %.1f\n",
                   take.sibilanceFrequency, settings[idx::kDeEsser1Frequency], settings[idx::kDeEsser1Split],
                   voiceLevel, excess, sim.essVsVoiceAfter);
    }

    // Esses that stay too loud even at the lowest threshold: give the cut more of the band.
    const float floorSplit = lowestSplit > 3000.0f ? lowestSplit : 3000.0f;
    for (int moves = 0; engaged && moves < kMaxSplitMoves && sim.essVsVoiceAfter > allowed + 1.0f; ++moves) {
      const float split = settings[idx::kDeEsser1Split];
      const float lower = std::max(0.85f * split, floorSplit);
      if (!(lower <= split - 1.0f)) break;
      settings[idx::kDeEsser1Split] = lower;
      moveSplit(sim, w, lower);
      excess = simulateSplitDeEss(sim, kLowestThreshold);
      if constexpr (kDebugSwitch) {
        std::fprintf(stderr,
                     "    de-esser: split down to %.0f Hz: at the lowest threshold excess %.1f, ess vs voice %.1f\n",
                     lower, excess, sim.essVsVoiceAfter);
      }
    }

    // Targets the lowest threshold cannot meet are relaxed to what it reaches.
    if (excess > target - 0.25f) target = excess + 0.5f;
    if (engaged && sim.essVsVoiceAfter > allowed - 0.25f) allowed = sim.essVsVoiceAfter + 0.5f;

    // Both searches try the thresholds of their next steps side by side; the decisions, and
    // so the threshold, are the one-at-a-time search's.
    const int lanes = lanesHere(kSearchLanes);
    widenSplitDeEss(sim, lanes);
    const auto simulate = [&sim](float t, int lane) { return simulateSplitDeEssIn(sim, sim.scratch[lane], t); };
    const auto count = [&sim](float, const SplitDeEssResult&, bool) { ++sim.simulations; };

    // The first halving of the whole range is the trial at -10 dB.
    const auto passes = [&](const SplitDeEssResult& r) {
      return !(r.excess > target || (engaged && r.essVsVoiceAfter > allowed));
    };
    float lo = kLowestThreshold, hi = kHighestThreshold;
    bisectAhead<SplitDeEssResult>(lo, hi, 10, lanes, simulate, passes, count);
    float threshold = 0.5f * (lo + hi);
    settings[idx::kDeEsser1Threshold] = threshold;
    simulateSplitDeEss(sim, threshold);

    // A threshold that pulls the vowels down too is raised until they keep within 2 dB.
    if (sim.vowelReductionP90 > kVowelP90Limit) {
      lo = threshold;
      hi = kHighestThreshold;
      float mid = hi;
      bool midPasses = false;
      bisectAhead<SplitDeEssResult>(
          lo, hi, 8, lanes, simulate, [](const SplitDeEssResult& r) { return r.vowelReductionP90 > kVowelP90Limit; },
          [&](float t, const SplitDeEssResult& r, bool up) {
            count(t, r, up);
            mid = t;
            midPasses = !up;
          });
      threshold = midPasses ? mid : hi;
      settings[idx::kDeEsser1Threshold] = threshold;
      simulateSplitDeEss(sim, threshold);
    }
    if constexpr (kDebugSwitch) {
      std::fprintf(stderr,
                   "    de-esser: ess vs voice %.1f dB in (target %.1f, range %.1f), excess %.1f (target %.1f); "
                   "threshold %.1f leaves ess vs voice %.1f, vowels p90 %.1f dB down, their top %.1f dB down\n",
                   u, allowed, settings[idx::kDeEsser1Range], settings[idx::kDeEssExcessBefore], target,
                   settings[idx::kDeEsser1Threshold], sim.essVsVoiceAfter, sim.vowelReductionP90,
                   sim.vowelTopReduction);
    }
  } else {
    settings[idx::kDeEsser1Threshold] = fallbackDeEssThreshold(take, sim.levels, sim.amounts);
  }

  // The render through the stage itself, and the measures after it.
  std::vector<float> voicedReductions;
  const float median = renderStage(take, w, blockSize, settings, sampleRate, voicedReductions);
  const float voiceAfter = measureEssAndVoice(energy, take, w, sampleRate, settings[idx::kDeEsser1Frequency]);
  settings[idx::kDeEssExcessAfter] = analysis::essVsVoice(take.frameClasses, energy);
  settings[idx::kEssOverVoiceAfter] = essOverVoice(take, energy, voiceAfter);  // measureEssVsVoice, one pass
  settings[idx::kDeEsser1TypicalReduction] = median;
  settings[idx::kDeEssMedianReduction] = median;
  if constexpr (kDebugSwitch) {
    float p50 = 0.0f, p90 = 0.0f, p99 = 0.0f;
    if (!voicedReductions.empty()) {
      p50 = analysis::percentileTruncated(voicedReductions, 0.5);
      p90 = analysis::percentileTruncated(voicedReductions, 0.9);
      p99 = analysis::percentileTruncated(voicedReductions, 0.99);
    }
    std::fprintf(stderr, "    de-esser GR on voiced blocks: median %.2f p90 %.2f p99 %.2f dB | on esses median %.2f\n",
                 p50, p90, p99, median);
  }
  return sim.simulations;
}

}  // namespace zd::fit
