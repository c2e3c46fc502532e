#include "fit/output/BreathTrial.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chain/front/Cleanup.hpp"
#include "chain/Controls.hpp"
#include "chain/Overrides.hpp"
#include "chain/front/Rider.hpp"
#include "chain/front/SlopeFilter.hpp"
#include "chain/StageSetup.hpp"
#include "dsp/AudioBlock.hpp"
#include "dsp/DenormalGuard.hpp"
#include "dsp/dynamics/CompressorCore.hpp"
#include "fit/measure/CompFitMeasures.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/dynamics/GainRamp.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;
using analysis::FrameClass;
using analysis::classByte;

constexpr float kExpanderLookaheadMs = 1.5f;
constexpr double kRiderLookaheadSeconds = 0.025;
constexpr double kDuckRiseSeconds = 0.06;
// Samples a stage of a trial's render takes at a time when the stages run side by side.
constexpr std::size_t kTrialStretch = 32768;

// Breath frames ducked by the trim: the gain drops at once and rises back
// over ~60 ms, so a duck never cuts into the voice after it. Run over a
// signal's samples in order, a stretch at a time.
class BreathDuck {
 public:
  BreathDuck(const analysis::TakeAnalysis& take, double rate, float trimDb)
      : take_(take),
        hop_(static_cast<std::int64_t>(take.hop)),
        shift_(hop_ / 2 - take.frameLength / 2),
        ducked_(std::pow(10.0f, -trimDb / 20.0f)),
        rise_(1.0f / static_cast<float>(
                         std::max<std::int64_t>(1, static_cast<std::int64_t>(kDuckRiseSeconds * rate)))) {}

  void run(float* x, std::size_t begin, std::size_t end) noexcept {
    if (hop_ < 1) return;
    const auto frames = static_cast<std::int64_t>(take_.frameClasses.size());
    for (std::size_t i = begin; i < end; ++i) {
      const std::int64_t at = static_cast<std::int64_t>(i) + shift_;
      const std::int64_t frame = at < 0 ? -1 : at / hop_;
      const bool breath = frame >= 0 && frame < frames &&
                          take_.frameClasses[static_cast<std::size_t>(frame)] == classByte(FrameClass::Breath);
      const float target = breath ? ducked_ : 1.0f;
      gain_ = target < gain_ ? target : gain_ + (target - gain_) * rise_;
      x[i] *= gain_;
    }
  }

 private:
  const analysis::TakeAnalysis& take_;
  std::int64_t hop_;
  std::int64_t shift_;
  float ducked_;
  float rise_;
  float gain_ = 1.0f;
};

// Runs stage(block pointer, length) over x[begin, end) in blocks of `block` from begin.
template <typename Stage>
void inBlocks(std::vector<float>& x, std::size_t begin, std::size_t end, int block, Stage&& stage) {
  const auto total = static_cast<std::ptrdiff_t>(end);
  for (auto start = static_cast<std::ptrdiff_t>(begin); start < total; start += block) {
    stage(x.data() + start, static_cast<int>(std::min<std::ptrdiff_t>(block, total - start)));
  }
}

// The render's stages in chain order, each run on a stretch [begin, end) of its own input
// after the one before it has run there: the front (the breath duck, the input trim and the
// low cut), the expander, the rider, then both compressors on the rider's output moved back
// by its look-ahead. Stage k's stretches must come in order and be whole blocks but the last.
enum TrialStage : int { kFront, kExpander, kRider, kCompressors, kTrialStages };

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
  std::vector<float> x = context.stageInput;
  const std::size_t n = x.size();

  BreathDuck duck(context.take, rate, trimDb);
  // The trim holds one gain, so the ramp is that gain on every sample, in the chain's slices.
  const float trim = std::pow(10.0f, s[idx::kInputTrim] / 20.0f);
  GainRamp ramp{1, static_cast<float>(1.0 - std::exp(-1066.6666666666667 / rate)), trim, trim};
  chain::SlopeFilter lowCut;
  lowCut.prepare(1, rate, true);
  lowCut.set(true, true, context.lowCutBand[idx::kEqFrequency], context.lowCutBand[idx::kEqSlope]);

  // The expander, with the trials' range in place of the chain's own.
  chain::Cleanup expander;
  expander.prepare(1, rate, kExpanderLookaheadMs);
  chain::Overrides trialRange;
  trialRange.cleanup = true;
  trialRange.cleanupThresholdDb = s[idx::kCleanupThreshold];
  trialRange.cleanupRangeDb = std::max(0.0f, context.expanderRange);
  chain::setCleanup(expander, s, chain::Controls{}, trialRange);

  // The rider's gain leads the audio by its look-ahead; taking the delay back out keeps
  // the render on the take's frames.
  chain::Rider rider;
  rider.prepare(1, rate);
  chain::setRider(rider, s, chain::Controls{}, chain::Overrides{});
  rider.lookahead = static_cast<std::int32_t>(std::lround(kRiderLookaheadSeconds * rate));
  const auto delay = std::min(n, static_cast<std::size_t>(std::max(0, rider.lookahead)));

  CompressorCore comp1 = fitCompressor(s, FitCompressor::comp1, rate, s[idx::kComp1Threshold]);
  CompressorCore comp2 = fitCompressor(s, FitCompressor::comp2, rate, s[idx::kComp2Threshold]);

  const auto runStage = [&](int stage, std::size_t begin, std::size_t end) {
    switch (stage) {
      case kFront:
        if (trimDb > 0.0f) duck.run(x.data(), begin, end);
        applyGainRamp(x.data() + begin, end - begin, block, ramp);
        inBlocks(x, begin, end, block, [&](float* p, int m) { lowCut.process(AudioBlock{{p, nullptr}}, m); });
        break;
      case kExpander:
        inBlocks(x, begin, end, block, [&](float* p, int m) { expander.process(AudioBlock{{p, nullptr}}, m); });
        break;
      case kRider:
        inBlocks(x, begin, end, block, [&](float* p, int m) { rider.process(&p, m); });
        break;
      default: {
        // Output sample i is the rider's sample i + delay (silence past the end): read ahead,
        // written behind, so a forward move in place.
        const std::size_t moved = std::min(end, n - delay);
        if (begin < moved) std::memmove(x.data() + begin, x.data() + begin + delay, (moved - begin) * sizeof(float));
        std::fill(x.begin() + static_cast<std::ptrdiff_t>(std::max(begin, moved)),
                  x.begin() + static_cast<std::ptrdiff_t>(end), 0.0f);
        inBlocks(x, begin, end, block, [&](float* p, int m) {
          comp1.process(&p, m);
          comp2.process(&p, m);
        });
      }
    }
  };

  const bool dump = dumping();
  if (dump || !prep::severalThreadsHere() || n == 0) {
    for (int stage = kFront; stage < kTrialStages; ++stage) {
      runStage(stage, 0, n);
      if (dump && stage == kFront) dumpStep(context, x, trimDb, "trim + low cut", nullptr);
      if (dump && stage == kExpander) dumpStep(context, x, trimDb, "the expander", &expander.meter);
    }
    return x;
  }
  // The stages side by side as a pipeline over stretches of whole blocks, each in the mode of
  // the calling thread, so the render has the bits of the stages one after another. The
  // compressors run a stretch behind the rest: their stretch reads the rider's output a
  // look-ahead past its end, which the rider has then written.
  const auto whole = static_cast<std::size_t>(block);
  const std::size_t stretch = whole * std::max<std::size_t>(1, (kTrialStretch + whole - 1) / whole);
  const std::size_t behind = std::max(stretch, delay);
  const std::size_t step = (behind + stretch - 1) / stretch * stretch;
  const unsigned mode = floatMode();
  prep::pipelineInChunks(static_cast<std::int64_t>(n + step), static_cast<std::int64_t>(stretch), kTrialStages,
                         [&](int stage, std::int64_t from, std::int64_t to) {
                           const FloatModeGuard guard(mode);
                           std::size_t begin = static_cast<std::size_t>(from);
                           std::size_t end = static_cast<std::size_t>(to);
                           if (stage == kCompressors) {
                             if (begin < step) return;
                             begin -= step;
                             end -= step;
                           }
                           end = std::min(end, n);
                           if (begin < end) runStage(stage, begin, end);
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
