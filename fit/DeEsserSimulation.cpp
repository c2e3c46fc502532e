/*
 * Predicts what the first de-esser does to a take for a given threshold without running the whole
 * stage each time. prepareSplitDeEss runs the detector once and stores its level and amount per
 * sample, and moveSplit stores the band-passed signal in two parts, below and above the split.
 * simulateSplitDeEss then repeats only the gain computer and the frame sums, so many thresholds
 * can be tried on one preparation. A new split needs moveSplit alone, with the same signal as
 * before, because the simulation indexes both parts by the length of the stored levels.
 */
#include "fit/DeEsserSimulation.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/AnalyzerHelpers.hpp"
#include "analysis/AnalyzerSpectra.hpp"
#include "chain/SettingsLayout.hpp"
#include "chain/StageSetup.hpp"
#include "dsp/BiquadSection.hpp"
#include "dsp/DeEsser.hpp"
#include "dsp/FastMath.hpp"
#include "fit/EssMeasures.hpp"
#include "fit/FitFilters.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;
using analysis::FrameClass;

constexpr double kLookaheadMs = 0.8;

bool isVoiced(const std::vector<std::uint8_t>& classes, std::size_t f) noexcept {
  return classes[f] == analysis::classByte(FrameClass::Voiced);
}

}  // namespace

void prepareSplitDeEss(SplitDeEssContext& context, const analysis::TakeAnalysis& take, const std::vector<float>& w,
                       const chain::Settings& settings, double sampleRate) {
  context.take = &take;
  context.sampleRate = sampleRate;
  context.frequency = settings[idx::kDeEsser1Frequency];
  // Share of the overshoot that is removed: ratio 4 gives 0.75, and a ratio of 1 or less gives 0,
  // which means no reduction.
  context.slope = 1.0f - 1.0f / std::max(settings[idx::kDeEsser1Ratio], 1.0f);
  context.range = settings[idx::kDeEsser1Range];

  // The detector of the stage, filters set as the chain sets them; only its step runs here.
  DeEsser detector;
  detector.prepare(1, sampleRate, kLookaheadMs);
  chain::setDeEsser1(detector, settings, chain::Controls{}, chain::Overrides{}, sampleRate);
  // The coefficients and the lookahead are copied after the set-up calls, so the simulation uses
  // the values the configured detector holds.
  context.attack = detector.gainAttackCoef;
  context.release = detector.gainReleaseCoef;
  context.lookahead = detector.lookahead;
  context.levels.resize(w.size());
  context.amounts.resize(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) detector.step(w[i], context.levels[i], context.amounts[i]);

  context.gains.assign(w.size(), 1.0f);
  context.frameEnergy.assign(take.frameClasses.size(), 0.0f);
  // One slot per frame is the most a simulation can push, and clear keeps the capacity, so later
  // runs do not reallocate this list.
  context.vowelReductions.reserve(take.frameClasses.size());
  context.simulations = 0;
  // Comes last because moveSplit reads the take, sample rate and frequency stored above.
  moveSplit(context, w, settings[idx::kDeEsser1Split]);
}

void moveSplit(SplitDeEssContext& context, const std::vector<float>& w, float split) {
  const double fs = context.sampleRate;
  context.split = split;
  // Centre and split are held to 0.45 of the sample rate, which keeps both filters below half the
  // rate.
  const BiquadCoeffs band =
      alphaSection(BiquadType::bandPass, fs, std::min(0.45 * fs, static_cast<double>(context.frequency)), 0.5);
  BiquadSection splitLow{};
  designCookbookBiquad(splitLow.coeffs, BiquadType::lowPass, fs, std::min(0.45 * fs, static_cast<double>(split)),
                       0.7071, 0.0);
  BiquadSection lowA{band}, lowB{band}, highA{band}, highB{band};
  context.lowPart.resize(w.size());
  context.highPart.resize(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double low = splitLow.process(w[i]);
    context.lowPart[i] = static_cast<float>(lowB.process(lowA.process(low)));
    // The high part is the input minus the low part, and both pass the same two band-passes, so at
    // gain 1 they add up to the band-passed input apart from rounding.
    context.highPart[i] = static_cast<float>(highB.process(highA.process(w[i] - low)));
  }

  const analysis::TakeAnalysis& take = *context.take;
  const auto n = static_cast<std::int64_t>(w.size());
  context.frameHighEnergy.assign(take.frameClasses.size(), 0.0);
  for (std::size_t f = 0; f < take.frameClasses.size(); ++f) {
    const std::int64_t start = static_cast<std::int64_t>(f) * take.hop;
    // The last frames may run past the signal; one that starts beyond the end sums nothing and
    // keeps energy 0.
    const std::int64_t end = std::min(n, start + take.frameLength);
    double sum = 0.0;
    for (std::int64_t i = start; i < end; ++i) {
      const double v = context.highPart[static_cast<std::size_t>(i)];
      sum += v * v;
    }
    context.frameHighEnergy[f] = sum;
  }
}

// Returns the ess level against the voice after de-essing and leaves the vowel reductions in the
// context, where the next run overwrites them. The reduction starts from 0 on each call, so the
// order in which thresholds are tried does not matter.
float simulateSplitDeEss(SplitDeEssContext& c, float threshold) {
  ++c.simulations;
  const std::size_t n = c.levels.size();
  const auto d = static_cast<std::size_t>(std::max(0, c.lookahead));

  // The stage's gain computer: soft knee 4 dB wide, amount-weighted, capped at the range.
  float reduction = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float over = c.levels[i] - threshold;
    float wanted = 0.0f;
    if (over > -2.0f) {
      // The knee joins both sides without a step: an overshoot of -2 gives 0, 0 gives 0.5 and 2
      // gives 16 * 0.125 = 2, where the straight line takes over.
      const float k = over < 2.0f ? (over + 2.0f) * (over + 2.0f) * 0.125f : over;
      const float asked = k * c.slope * c.amounts[i];
      wanted = asked < c.range ? asked : c.range;
    }
    reduction += (wanted - reduction) * (wanted > reduction ? c.attack : c.release);
    // The stage delays the audio by the lookahead, so this gain meets sample i - d.
    if (i >= d) c.gains[i - d] = fastPow2(-kDbToLog2 * reduction);
  }
  // No gain was computed for the last d samples, so they pass unreduced; a signal no longer than d
  // gets gain 1 throughout.
  for (std::size_t i = n > d ? n - d : 0; i < n; ++i) c.gains[i] = 1.0f;

  const analysis::TakeAnalysis& take = *c.take;
  const std::vector<std::uint8_t>& classes = take.frameClasses;
  const std::size_t frames = classes.size();
  const auto total = static_cast<std::int64_t>(n);
  c.vowelReductions.clear();
  double highSum = 0.0, weightedHighSum = 0.0;
  for (std::size_t f = 0; f < frames; ++f) {
    const std::int64_t start = static_cast<std::int64_t>(f) * take.hop;
    const std::int64_t end = std::min(total, start + take.frameLength);
    double energy = 0.0, gainSum = 0.0;
    for (std::int64_t i = start; i < end; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const double g = c.gains[k];
      // Only the part above the split is turned down.
      const double y = c.highPart[k] * g + c.lowPart[k];
      energy += y * y;
      gainSum += g;
    }
    c.frameEnergy[f] = static_cast<float>(energy);
    // Both neighbours must be voiced too, which keeps the edges of voiced stretches, and the first
    // and last frame, out of the vowel figures.
    const bool vowel = f > 0 && f + 1 < frames && isVoiced(classes, f) && isVoiced(classes, f - 1) &&
                       isVoiced(classes, f + 1);
    if (vowel && end > start) {
      const double g = gainSum / static_cast<double>(end - start);
      // Mean gain as a positive reduction: 0.5 gives about 6 dB, and the floor of 1e-6 limits it
      // to 120 dB.
      c.vowelReductions.push_back(static_cast<float>(-20.0 * std::log10(std::max(g, 1e-6))));
      highSum += c.frameHighEnergy[f];
      weightedHighSum += g * g * c.frameHighEnergy[f];
    }
  }

  // With 10 vowel frames or fewer the percentile is reported as 0.
  c.vowelReductionP90 =
      c.vowelReductions.size() > 10 ? analysis::percentileTruncated(c.vowelReductions, 0.9) : 0.0f;
  // Weighted by high-part energy, so loud frames count more: two equally strong frames at gains 1
  // and 0.5 give a ratio of 0.625, about 2 dB.
  c.vowelTopReduction =
      highSum > 0.0 ? static_cast<float>(-10.0 * std::log10(std::max(1e-9, weightedHighSum / highSum))) : 0.0f;
  // sideEngaged and voiceLevel are not set by the functions here, so the caller provides them
  // before the run.
  c.essVsVoiceAfter = c.sideEngaged ? essOverVoice(take, c.frameEnergy, c.voiceLevel) : kNoEssVsVoice;
  return analysis::essVsVoice(classes, c.frameEnergy);
}

}  // namespace zd::fit
