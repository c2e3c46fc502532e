#include "master/targeting/TargetingMeasures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/DenormalGuard.hpp"
#include "dsp/loudness/LoudnessMeter.hpp"
#include "master/analysis/GatedLoudness.hpp"
#include "master/engine/MasterLimiter.hpp"

namespace zd {

void destroyLimiterTargetState(Limiter& limiter) noexcept {
  std::vector<float>().swap(limiter.delayLeft.data);
  std::vector<float>().swap(limiter.delayRight.data);
  std::vector<float>().swap(limiter.holdValues);
  std::vector<std::int64_t>().swap(limiter.holdStamps);
  std::vector<float>().swap(limiter.averageRing);
}

}  // namespace zd

namespace zd::master {
namespace {

// Frames per limiter call; the reduction is read once per chunk.
constexpr std::size_t kChunk = 4096;

// Distribution bins of the measurement: 0.5 LU wide from −70 LUFS.
constexpr float kShareBinWidth = 0.5f;
constexpr float kShareBinLevel = -69.875f;  // the level a share bin is taken at
constexpr double kShareWeight = 100000.0;   // blocks per whole share

// The limiter of one render: its buffers go on every way out of the render.
struct TargetLimiter {
  Limiter limiter;
  TargetLimiter() = default;
  TargetLimiter(const TargetLimiter&) = delete;
  TargetLimiter& operator=(const TargetLimiter&) = delete;
  ~TargetLimiter() { destroyLimiterTargetState(limiter); }
};

float peakDb(float linear) {
  return static_cast<float>(20.0 * std::log10(std::max(static_cast<double>(linear), 1e-15)));
}

float gatedLufs(const LoudnessMeter& meter) {
  return static_cast<float>(gatedLoudness(meter.momentaryEnergy, meter.momentaryCount).lufs);
}

// The reduction at the loudest moments: the largest chunk's, leaving out the top 1 % of the
// chunks (a lone spike in a long song); for a song under 100 chunks simply the largest.
float loudestReduction(std::vector<float>& reductions) {
  if (reductions.empty()) return 0.0f;
  const std::size_t skip = reductions.size() / 100;
  std::nth_element(reductions.begin(), reductions.begin() + static_cast<std::ptrdiff_t>(skip), reductions.end(),
                   [](float a, float b) { return a > b; });
  return reductions[skip];
}

float measureRender(const TargetingContext& ctx, float* truePeakOut, float* reductionOut, float gainDb) {
  ChainSettings S = ctx.settings;
  S.sanitize();
  TargetLimiter held;
  Limiter& limiter = held.limiter;
  limiter.prepare(ctx.lookahead, ctx.sampleRate);
  limiter.setParameters(masterLimiterParameters(S), true);
  limiter.reset();
  std::vector<float> scratch(2 * kChunk);
  float* chunk[2] = {scratch.data(), scratch.data() + kChunk};

  LoudnessMeter meter;
  meter.prepare(ctx.sampleRate);
  const auto factor = static_cast<float>(std::pow(10.0, static_cast<double>(gainDb) / 20.0));
  std::vector<float> reductions;  // each chunk's largest
  std::size_t chunks = 0;
  for (const Excerpt& x : ctx.rendered) chunks += x.left.size() / kChunk + 1;
  reductions.reserve(chunks);
  for (const Excerpt& x : ctx.rendered) {
    limiter.reset();  // each excerpt starts from silence; the meter runs on
    const std::size_t frames = x.left.size();
    for (std::size_t at = 0; at < frames; at += kChunk) {
      const std::size_t n = std::min(kChunk, frames - at);
      for (std::size_t i = 0; i < n; ++i) {
        chunk[0][i] = x.left[at + i] * factor;
        chunk[1][i] = x.right[at + i] * factor;
      }
      limiter.process(chunk, static_cast<int>(n));
      reductions.push_back(limiter.maxReduction);
      limiter.maxReduction = 0.0f;
      meter.feed(chunk[0], chunk[1], static_cast<std::int64_t>(n));
    }
  }
  if (truePeakOut != nullptr) *truePeakOut = peakDb(meter.truePeakMax);
  if (reductionOut != nullptr) *reductionOut = loudestReduction(reductions);
  return gatedLufs(meter);
}

// What the limiter takes from a part of the song v LU below the rendered loud moments, from
// its losses there (loss0) and 4 and 8 LU lower: extrapolated above, interpolated down to
// 8 LU, fading to nothing at 16 LU.
float limiterLoss(float v, float loss0, float loss4, float loss8) {
  if (v <= 0.0f) return loss0 + std::min(-v / 4.0f, 1.0f) * (loss0 - loss4);
  if (v <= 4.0f) return loss0 + (v / 4.0f) * (loss4 - loss0);
  if (v <= 8.0f) return loss4 + (v / 4.0f - 1.0f) * (loss8 - loss4);
  if (v <= 16.0f) return (2.0f - v / 8.0f) * loss8;
  return 0.0f;
}

}  // namespace

float integratedLoudness(const std::vector<Excerpt>& excerpts, float* truePeak, double sampleRate) {
  DenormalGuard guard;
  LoudnessMeter meter;
  meter.prepare(sampleRate);
  for (const Excerpt& x : excerpts) {
    meter.feed(x.left.data(), x.right.data(), static_cast<std::int64_t>(x.left.size()));
  }
  if (truePeak != nullptr) *truePeak = peakDb(meter.truePeakMax);
  return gatedLufs(meter);
}

float renderAndMeasure(const TargetingContext& context, float* truePeakOut, float* reductionOut, float gainDb) {
  DenormalGuard guard;
  return measureRender(context, truePeakOut, reductionOut, gainDb);
}

float predictLoudness(const TargetingContext& ctx, float* truePeakOut, float* reductionOut, float g) {
  DenormalGuard guard;
  const float x = measureRender(ctx, truePeakOut, reductionOut, g);
  if (ctx.wholeSong) return x;

  const float rendered = ctx.preLimiterLufs + g;
  const float loss0 = x - rendered;
  const float loss4 = measureRender(ctx, nullptr, nullptr, g - 4.0f) + 4.0f - rendered;
  const float loss8 = measureRender(ctx, nullptr, nullptr, g - 8.0f) + 8.0f - rendered;

  std::array<double, kLoudnessHistogramBins> energy{};
  std::array<std::uint32_t, kLoudnessHistogramBins> count{};
  std::uint64_t weights = 0;
  for (int i = 0; i < kLoudnessBins; ++i) {
    const float share = ctx.measured[measure::kLoudnessShare + i];
    if (!(share > 0.0f)) continue;
    const float level = kShareBinLevel + kShareBinWidth * static_cast<float>(i) + g + ctx.loudnessChange;
    const float after = level + limiterLoss(rendered - level, loss0, loss4, loss8);
    const int bin = loudnessBin(after);
    if (bin < 0) continue;
    const long n = std::lround(static_cast<double>(share) * kShareWeight);
    energy[static_cast<std::size_t>(bin)] +=
        static_cast<double>(n) * std::pow(10.0, (static_cast<double>(after) + 0.691) / 10.0);
    count[static_cast<std::size_t>(bin)] += static_cast<std::uint32_t>(n);
    weights += static_cast<std::uint64_t>(n);
  }
  if (weights == 0) return x;
  return static_cast<float>(gatedLoudness(energy.data(), count.data()).lufs);
}

}  // namespace zd::master
