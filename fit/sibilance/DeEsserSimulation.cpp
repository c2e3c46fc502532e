#include "fit/sibilance/DeEsserSimulation.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/AnalyzerHelpers.hpp"
#include "analysis/AnalyzerMeasures.hpp"
#include "chain/SettingsLayout.hpp"
#include "chain/StageSetup.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "dsp/filters/ShelfSplit.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "dsp/FastMath.hpp"
#include "fit/measure/EssMeasures.hpp"
#include "fit/measure/FitFilters.hpp"
#include "fit/measure/FrameChunks.hpp"
#include "fit/sibilance/GainCurve.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;
using analysis::FrameClass;

constexpr double kLookaheadMs = 0.8;

bool isVoiced(const std::vector<std::uint8_t>& classes, std::size_t f) noexcept {
  return classes[f] == analysis::classByte(FrameClass::Voiced);
}

// The sibilance band: the band-pass at the band's frequency, twice.
BiquadCoeffs sibilanceBand(double fs, float frequency) noexcept {
  return alphaSection(BiquadType::bandPass, fs, std::min(0.45 * fs, static_cast<double>(frequency)), 0.5);
}

// Sum V^2 per frame at the split; with a detector given, its level and amount of
// every sample in the same pass (the filter chains do not wait on each other).
void splitParts(SplitDeEssContext& context, const std::vector<float>& w, float split, DeEsser* detector) {
  const double fs = context.sampleRate;
  context.split = split;
  const BiquadCoeffs band = sibilanceBand(fs, context.frequency);
  BiquadSection splitLow{};
  designCookbookBiquad(splitLow.coeffs, BiquadType::lowPass, fs, std::min(0.45 * fs, static_cast<double>(split)),
                       0.7071, 0.0);
  BiquadSection highA{band}, highB{band};
  const analysis::TakeAnalysis& take = *context.take;
  const std::size_t step = context.chunkEnergy.empty() ? w.size() : static_cast<std::size_t>(frameChunkLength(take));
  for (std::size_t start = 0, c = 0; start < w.size(); start += step, ++c) {
    const std::size_t end = std::min(w.size(), start + step);
    double sum = 0.0;
    for (std::size_t i = start; i < end; ++i) {
      if (detector != nullptr) detector->step(w[i], context.levels[i], context.amounts[i]);
      const double low = splitLow.process(w[i]);
      const float v = static_cast<float>(highB.process(highA.process(w[i] - low)));
      sum += static_cast<double>(v) * v;
    }
    if (c < context.chunkEnergy.size()) context.chunkEnergy[c] = sum;
  }
  frameSums(context.frameHighEnergy, take, context.chunkEnergy);
}

}  // namespace

void prepareSplitDeEss(SplitDeEssContext& context, const analysis::TakeAnalysis& take, const std::vector<float>& w,
                       const chain::Settings& settings, double sampleRate) {
  context.take = &take;
  context.sampleRate = sampleRate;
  context.frequency = settings[idx::kDeEsser1Frequency];
  context.slope = 1.0f - 1.0f / std::max(settings[idx::kDeEsser1Ratio], 1.0f);
  context.range = settings[idx::kDeEsser1Range];

  // The detector of the stage, filters set as the chain sets them; only its step runs here.
  DeEsser detector;
  detector.prepare(1, sampleRate, kLookaheadMs);
  chain::setDeEsser1(detector, settings, chain::Controls{}, chain::Overrides{}, sampleRate);
  context.attack = detector.gainAttackCoef;
  context.release = detector.gainReleaseCoef;
  context.lookahead = detector.lookahead;
  context.levels.resize(w.size());
  context.amounts.resize(w.size());

  const auto chunk = static_cast<std::size_t>(frameChunkLength(take));
  const std::size_t chunks = chunk > 0 ? (w.size() + chunk - 1) / chunk : 0;
  context.chunkEnergy.assign(chunks, 0.0);
  context.scratch.clear();
  widenSplitDeEss(context, 1);
  context.simulations = 0;
  context.input = &w;
  splitParts(context, w, settings[idx::kDeEsser1Split], &detector);
}

void widenSplitDeEss(SplitDeEssContext& context, int lanes) {
  const std::size_t n = context.levels.size();
  const std::size_t frames = context.take != nullptr ? context.take->frameClasses.size() : 0;
  const std::size_t chunks = context.chunkEnergy.size();
  while (context.scratch.size() < static_cast<std::size_t>(std::max(lanes, 1))) {
    SplitDeEssScratch& s = context.scratch.emplace_back();
    s.reductions.assign(n, 0.0f);
    s.chunkEnergy.assign(chunks, 0.0);
    s.chunkGain.assign(chunks, 0.0);
    s.frameEnergy.assign(frames, 0.0f);
    s.frameGain.assign(frames, 0.0);
    s.vowelReductions.reserve(frames);
    s.shelfLanes.resize(1);
  }
}

void moveSplit(SplitDeEssContext& context, const std::vector<float>& w, float split) {
  splitParts(context, w, split, nullptr);
}

SplitDeEssResult simulateSplitDeEssIn(const SplitDeEssContext& c, SplitDeEssScratch& scratch, float threshold) {
  const std::size_t n = c.levels.size();
  const std::size_t d = std::min(n, static_cast<std::size_t>(std::max(0, c.lookahead)));

  // The stage's gain computer: soft knee 4 dB wide, amount-weighted, capped at the range. The
  // reduction's glide is one long dependency chain; it runs alone so that the gains and sums
  // after it can run at full width.
  float reduction = 0.0f;
  float* reductions = scratch.reductions.data();
  for (std::size_t i = 0; i < n; ++i) {
    const float over = c.levels[i] - threshold;
    float wanted = 0.0f;
    if (over > -2.0f) {
      const float k = over < 2.0f ? (over + 2.0f) * (over + 2.0f) * 0.125f : over;
      const float asked = k * c.slope * c.amounts[i];
      wanted = asked < c.range ? asked : c.range;
    }
    reduction += (wanted - reduction) * (wanted > reduction ? c.attack : c.release);
    reductions[i] = reduction;
  }
  // The stage delays the audio by the lookahead, so the reduction of sample i meets sample
  // i - d; the last d samples pass at no reduction. The take goes through the stage's shelf
  // at those reductions, then through the sibilance band.
  const std::size_t step = scratch.chunkEnergy.empty() ? 0 : static_cast<std::size_t>(frameChunkLength(*c.take));
  ShelfSplit shelf;
  DeEsser::designShelf(shelf, c.sampleRate, c.split);
  const BiquadCoeffs band = sibilanceBand(c.sampleRate, c.frequency);
  BiquadSection bandA{band}, bandB{band};
  const float* input = c.input->data();
  // The shelf's mixes, a pure function of each sample's reduction, are worked out a run of
  // samples at a time ahead of the serial state updates (they cost as much as the updates
  // and vectorise; the lanes hold the bits of the per-sample mix).
  ShelfSplit::MixLanes& lanes = scratch.shelfLanes.front();
  constexpr std::size_t kLanes = ShelfSplit::MixLanes::kLanes;
  float cuts[kLanes];
  for (std::size_t chunk = 0; chunk < scratch.chunkEnergy.size(); ++chunk) {
    const std::size_t end = std::min(n, (chunk + 1) * step);
    double energy = 0.0;
    for (std::size_t base = chunk * step; base < end; base += kLanes) {
      const std::size_t count = std::min(kLanes, end - base);
      for (std::size_t i = 0; i < count; ++i) cuts[i] = base + i + d < n ? reductions[base + i + d] : 0.0f;
      shelf.mixes(cuts, static_cast<int>(count), lanes);
      for (std::size_t i = 0; i < count; ++i) {
        const float out = static_cast<float>(shelf.process(lanes, static_cast<int>(i), 0, input[base + i]));
        const double y = bandB.process(static_cast<float>(bandA.process(out)));
        energy += y * y;
      }
    }
    scratch.chunkEnergy[chunk] = energy;
  }
  // Gains in place of the reductions.
  gainsFromReductionDb(reductions, reductions, n);
  for (std::size_t chunk = 0; chunk < scratch.chunkGain.size(); ++chunk) {
    const std::size_t end = std::min(n, (chunk + 1) * step);
    double gainSum = 0.0;
    for (std::size_t k = chunk * step; k < end; ++k) gainSum += k + d < n ? reductions[k + d] : 1.0f;
    scratch.chunkGain[chunk] = gainSum;
  }

  const analysis::TakeAnalysis& take = *c.take;
  frameSums(scratch.frameEnergy, take, scratch.chunkEnergy);
  frameSums(scratch.frameGain, take, scratch.chunkGain);
  const std::vector<std::uint8_t>& classes = take.frameClasses;
  const std::size_t frames = classes.size();
  const auto total = static_cast<std::int64_t>(n);
  scratch.vowelReductions.clear();
  double highSum = 0.0, weightedHighSum = 0.0;
  for (std::size_t f = 1; f + 1 < frames; ++f) {
    if (!isVoiced(classes, f) || !isVoiced(classes, f - 1) || !isVoiced(classes, f + 1)) continue;
    const std::int64_t start = static_cast<std::int64_t>(f) * take.hop;
    const std::int64_t end = std::min(total, start + take.frameLength);
    if (end <= start) continue;
    const double g = scratch.frameGain[f] / static_cast<double>(end - start);
    scratch.vowelReductions.push_back(static_cast<float>(-20.0 * std::log10(std::max(g, 1e-6))));
    highSum += c.frameHighEnergy[f];
    weightedHighSum += g * g * c.frameHighEnergy[f];
  }

  SplitDeEssResult r;
  r.vowelReductionP90 =
      scratch.vowelReductions.size() > 10 ? analysis::percentileTruncated(scratch.vowelReductions, 0.9) : 0.0f;
  r.vowelTopReduction =
      highSum > 0.0 ? static_cast<float>(-10.0 * std::log10(std::max(1e-9, weightedHighSum / highSum))) : 0.0f;
  r.essVsVoiceAfter = c.sideEngaged ? essOverVoice(take, scratch.frameEnergy, c.voiceLevel) : kNoEssVsVoice;
  r.excess = analysis::essVsVoice(classes, scratch.frameEnergy);
  return r;
}

float simulateSplitDeEss(SplitDeEssContext& c, float threshold) {
  ++c.simulations;
  widenSplitDeEss(c, 1);
  const SplitDeEssResult r = simulateSplitDeEssIn(c, c.scratch.front(), threshold);
  c.essVsVoiceAfter = r.essVsVoiceAfter;
  c.vowelReductionP90 = r.vowelReductionP90;
  c.vowelTopReduction = r.vowelTopReduction;
  return r.excess;
}

}  // namespace zd::fit
