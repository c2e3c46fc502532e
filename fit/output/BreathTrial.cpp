#include "fit/output/BreathTrial.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "chain/front/Cleanup.hpp"
#include "chain/Controls.hpp"
#include "chain/Overrides.hpp"
#include "chain/front/Rider.hpp"
#include "chain/front/SlopeFilter.hpp"
#include "chain/StageSetup.hpp"
#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/CompressorCore.hpp"
#include "fit/measure/CompFitMeasures.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/dynamics/GainRamp.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;
using analysis::FrameClass;
using analysis::classByte;

constexpr float kExpanderLookaheadMs = 1.5f;
constexpr double kRiderLookaheadSeconds = 0.025;
constexpr double kDuckRiseSeconds = 0.06;

// Breath frames ducked by the trim: the gain drops at once and rises back
// over ~60 ms, so a duck never cuts into the voice after it.
void duckBreaths(std::vector<float>& x, const analysis::TakeAnalysis& take, double rate, float trimDb) {
  const auto hop = static_cast<std::int64_t>(take.hop);
  if (hop < 1) return;
  const std::int64_t shift = hop / 2 - take.frameLength / 2;
  const auto frames = static_cast<std::int64_t>(take.frameClasses.size());
  const float ducked = std::pow(10.0f, -trimDb / 20.0f);
  const auto riseSamples = std::max<std::int64_t>(1, static_cast<std::int64_t>(kDuckRiseSeconds * rate));
  const float rise = 1.0f / static_cast<float>(riseSamples);
  float gain = 1.0f;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::int64_t at = static_cast<std::int64_t>(i) + shift;
    const std::int64_t frame = at < 0 ? -1 : at / hop;
    const bool breath = frame >= 0 && frame < frames &&
                        take.frameClasses[static_cast<std::size_t>(frame)] == classByte(FrameClass::Breath);
    const float target = breath ? ducked : 1.0f;
    gain = target < gain ? target : gain + (target - gain) * rise;
    x[i] *= gain;
  }
}

// Runs stage(block pointer, length) over x in blocks of `block`.
template <typename Stage>
void inBlocks(std::vector<float>& x, int block, Stage&& stage) {
  const auto total = static_cast<std::ptrdiff_t>(x.size());
  for (std::ptrdiff_t start = 0; start < total; start += block) {
    stage(x.data() + start, static_cast<int>(std::min<std::ptrdiff_t>(block, total - start)));
  }
}

void dumpStep(const BreathTrialContext& context, const std::vector<float>& render, float trimDb, const char* step,
              const float* expanderReduction) {
  float voice = -99.0f;
  float breath = -99.0f;
  std::size_t count = 0;
  const float result = measureBreaths(context.take, render, voice, breath, count, context.marks);
  if (expanderReduction != nullptr) {
    std::fprintf(stderr, "      trial %.1f after the expander (grMax %.1f): voice %.1f breaths %.1f -> %.1f\n",
                 static_cast<double>(trimDb), static_cast<double>(*expanderReduction), static_cast<double>(voice),
                 static_cast<double>(breath), static_cast<double>(result));
  } else {
    std::fprintf(stderr, "      trial %.1f after %s: voice %.1f breaths %.1f -> %.1f\n", static_cast<double>(trimDb),
                 step, static_cast<double>(voice), static_cast<double>(breath), static_cast<double>(result));
  }
}

bool dumping() { return kDebugSwitch && std::getenv("ZD_BREATH_TRIAL_DUMP") != nullptr; }

}  // namespace

std::vector<float> renderBreathTrial(const BreathTrialContext& context, float trimDb) {
  const chain::Settings& s = context.settings;
  const double rate = context.sampleRate;
  const int block = std::max(1, context.blockSize);
  const bool dump = dumping();
  std::vector<float> x = context.stageInput;
  if (trimDb > 0.0f) duckBreaths(x, context.take, rate, trimDb);

  // Input trim and low cut. The trim holds one gain, so applying it to the whole
  // copy before the filter's blocks gives the bits of block-by-block turns.
  const float trim = std::pow(10.0f, s[idx::kInputTrim] / 20.0f);
  GainRamp ramp{1, static_cast<float>(1.0 - std::exp(-1066.6666666666667 / rate)), trim, trim};
  applyGainRamp(x, block, ramp);
  chain::SlopeFilter lowCut;
  lowCut.prepare(1, rate, true);
  lowCut.set(true, true, context.lowCutBand[idx::kEqFrequency], context.lowCutBand[idx::kEqSlope]);
  inBlocks(x, block, [&](float* p, int n) { lowCut.process(AudioBlock{{p, nullptr}}, n); });
  if (dump) dumpStep(context, x, trimDb, "trim + low cut", nullptr);

  // The expander, with the trials' range in place of the chain's own.
  chain::Cleanup expander;
  expander.prepare(1, rate, kExpanderLookaheadMs);
  chain::Overrides trialRange;
  trialRange.cleanup = true;
  trialRange.cleanupThresholdDb = s[idx::kCleanupThreshold];
  trialRange.cleanupRangeDb = std::max(0.0f, context.expanderRange);
  chain::setCleanup(expander, s, chain::Controls{}, trialRange);
  inBlocks(x, block, [&](float* p, int n) { expander.process(AudioBlock{{p, nullptr}}, n); });
  if (dump) dumpStep(context, x, trimDb, "the expander", &expander.meter);

  // The rider's gain leads the audio by its look-ahead; taking the delay back out keeps
  // the render on the take's frames.
  chain::Rider rider;
  rider.prepare(1, rate);
  chain::setRider(rider, s, chain::Controls{}, chain::Overrides{});
  rider.lookahead = static_cast<std::int32_t>(std::lround(kRiderLookaheadSeconds * rate));
  inBlocks(x, block, [&](float* p, int n) { rider.process(&p, n); });
  const auto delay = std::min(x.size(), static_cast<std::size_t>(std::max(0, rider.lookahead)));
  x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(delay));
  x.insert(x.end(), delay, 0.0f);

  CompressorCore comp1 = fitCompressor(s, FitCompressor::comp1, rate, s[idx::kComp1Threshold]);
  CompressorCore comp2 = fitCompressor(s, FitCompressor::comp2, rate, s[idx::kComp2Threshold]);
  inBlocks(x, block, [&](float* p, int n) {
    comp1.process(&p, n);
    comp2.process(&p, n);
  });
  return x;
}

float breathTrial(const BreathTrialContext& context, float trimDb) {
  const std::vector<float> render = renderBreathTrial(context, trimDb);
  float voice = -99.0f;
  float breath = -99.0f;
  std::size_t count = 0;
  const float result = measureBreaths(context.take, render, voice, breath, count, context.marks);
  if (dumping()) {
    std::fprintf(stderr, "      trial %.1f: voice %.1f breaths %.1f (%zu frames) -> %.1f\n",
                 static_cast<double>(trimDb), static_cast<double>(voice), static_cast<double>(breath), count,
                 static_cast<double>(result));
  }
  return result;
}

}  // namespace zd::fit
