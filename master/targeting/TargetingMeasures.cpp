#include "master/targeting/TargetingMeasures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsp/DenormalGuard.hpp"
#include "dsp/loudness/LoudnessMeter.hpp"
#include "master/analysis/GatedLoudness.hpp"
#include "master/engine/MasterLimiter.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"

namespace zd {

void destroyLimiterTargetState(Limiter& limiter) noexcept {
  limiter.delayLeft.release();
  limiter.delayRight.release();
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

// A stretch of chunks the limiter finishes while the meter reads the one before.
constexpr std::size_t kStretchChunks = 16;
// The samples a true-peak estimate looks back over.
constexpr int kTruePeakHistory = 16;

struct PassChunk {
  std::size_t excerpt;
  std::size_t at;
  std::size_t frames;
};

// The largest true peak of one chunk of the limited stream, the estimator's history taken from
// the samples before it in the stream (across excerpts, silence before the first).
float chunkTruePeak(const std::vector<Excerpt>& stream, const PassChunk& c) {
  // A mono stream (no right channel) reads its one channel: the peak of two equal channels.
  const int channels = stream[c.excerpt].right.empty() ? 1 : 2;
  LoudnessMeter::TruePeakRing rings[2] = {};
  for (int ch = 0; ch < channels; ++ch) {
    LoudnessMeter::TruePeakRing& ring = rings[ch];
    // Oldest first into places 0..15; the next write overwrites the oldest.
    std::size_t k = c.excerpt;
    std::size_t at = c.at;
    for (int h = kTruePeakHistory - 1; h >= 0; --h) {
      while (at == 0 && k > 0) {
        --k;
        at = stream[k].left.size();
      }
      if (at == 0) break;
      --at;
      ring.values[h] = (ch == 0 ? stream[k].left : stream[k].right)[at];
    }
    ring.index = 0;
  }
  const Excerpt& x = stream[c.excerpt];
  float peak = 0.0f;
  if (channels == 1) {
    for (std::size_t i = c.at; i < c.at + c.frames; ++i) peak = std::max(peak, LoudnessMeter::truePeak(rings[0], x.left[i]));
    return peak;
  }
  for (std::size_t i = c.at; i < c.at + c.frames; ++i) {
    peak = std::max(peak, std::max(LoudnessMeter::truePeak(rings[0], x.left[i]),
                                   LoudnessMeter::truePeak(rings[1], x.right[i])));
  }
  return peak;
}

float measureRender(const TargetingContext& ctx, float* truePeakOut, float* reductionOut, float gainDb) {
  ChainSettings S = ctx.settings;
  S.sanitize();
  TargetLimiter held;
  Limiter& limiter = held.limiter;
  limiter.prepare(ctx.lookahead, ctx.sampleRate);
  limiter.setParameters(masterLimiterParameters(S), true);
  limiter.reset();

  // The limited stream: the caller's output when it keeps one, else a copy for this call.
  std::vector<Excerpt> own;
  std::vector<Excerpt>& stream = ctx.output != nullptr ? ctx.output->limited : own;
  stream.resize(ctx.rendered.size());
  for (std::size_t k = 0; k < ctx.rendered.size(); ++k) {
    stream[k].left.resize(ctx.rendered[k].left.size());
    stream[k].right.resize(ctx.rendered[k].right.size());  // empty for a mono song
  }
  if (ctx.output != nullptr) ctx.output->held = false;

  std::vector<PassChunk> chunks;
  for (std::size_t k = 0; k < ctx.rendered.size(); ++k) {
    const std::size_t frames = ctx.rendered[k].left.size();
    for (std::size_t at = 0; at < frames; at += kChunk) chunks.push_back({k, at, std::min(kChunk, frames - at)});
  }
  std::vector<float> reductions(chunks.size());  // each chunk's largest
  std::vector<float> peaks(chunks.size());

  auto meter = std::make_unique<LoudnessMeter>();
  meter->prepare(ctx.sampleRate);
  const auto factor = static_cast<float>(std::pow(10.0, static_cast<double>(gainDb) / 20.0));
  const std::size_t stretches = (chunks.size() + kStretchChunks - 1) / kStretchChunks;
  const auto stretchEnd = [&](std::size_t s) { return std::min(chunks.size(), (s + 1) * kStretchChunks); };

  // The limiter in its two halves, a stretch apart: the input scaled into the stream and
  // read for its peaks, then the gain applied to it in place. Each excerpt starts from
  // silence (both halves reset where it begins); the meter runs on.
  Limiter::Detection detections[2];
  for (Limiter::Detection& d : detections) Limiter::prepareDetection(d, static_cast<int>(kStretchChunks * kChunk));
  const auto detect = [&](std::size_t s) {
    Limiter::Detection& into = detections[s % 2];
    for (std::size_t c = s * kStretchChunks; c < stretchEnd(s); ++c) {
      const PassChunk& p = chunks[c];
      const Excerpt& in = ctx.rendered[p.excerpt];
      Excerpt& out = stream[p.excerpt];
      if (p.at == 0) limiter.resetDetection();
      const bool mono = in.right.empty();
      float* block[2] = {out.left.data() + p.at, mono ? nullptr : out.right.data() + p.at};
      for (std::size_t i = 0; i < p.frames; ++i) block[0][i] = in.left[p.at + i] * factor;
      if (!mono)
        for (std::size_t i = 0; i < p.frames; ++i) block[1][i] = in.right[p.at + i] * factor;
      limiter.detect(block, static_cast<int>(p.frames), into, static_cast<int>((c - s * kStretchChunks) * kChunk));
    }
  };
  const auto limit = [&](std::size_t s) {
    const Limiter::Detection& from = detections[s % 2];
    for (std::size_t c = s * kStretchChunks; c < stretchEnd(s); ++c) {
      const PassChunk& p = chunks[c];
      Excerpt& out = stream[p.excerpt];
      if (p.at == 0) limiter.resetGain();
      float* block[2] = {out.left.data() + p.at, out.right.empty() ? nullptr : out.right.data() + p.at};
      const auto at = static_cast<int>((c - s * kStretchChunks) * kChunk);
      limiter.applyDetected(block, static_cast<int>(p.frames), from, at);
      reductions[c] = limiter.maxReduction;
      limiter.maxReduction = 0.0f;
    }
  };
  const auto measure = [&](std::size_t s) {
    const std::size_t first = s * kStretchChunks;
    const std::size_t last = stretchEnd(s);
    prep::sideBySide(
        [&] {
          for (std::size_t c = first; c < last; ++c) {
            const PassChunk& p = chunks[c];
            const Excerpt& x = stream[p.excerpt];
            meter->feedLoudness(x.left.data() + p.at, x.right.empty() ? nullptr : x.right.data() + p.at,
                                static_cast<std::int64_t>(p.frames));
          }
        },
        [&] {
          prep::forEachChunk(static_cast<std::int64_t>(last - first), 1, [&](std::int64_t b, std::int64_t e) {
            for (auto c = static_cast<std::size_t>(b); c < static_cast<std::size_t>(e); ++c)
              peaks[first + c] = chunkTruePeak(stream, chunks[first + c]);
          });
        });
  };
  prep::prepareArena()->execute([&] {
    for (std::size_t s = 0; s < stretches + 2; ++s) {
      prep::sideBySide(
          [&] {
            if (s < stretches) detect(s);
          },
          [&] {
            if (s >= 1 && s - 1 < stretches) limit(s - 1);
          },
          [&] {
            if (s >= 2) measure(s - 2);
          });
    }
  });

  if (ctx.output != nullptr) {
    ctx.output->gainDb = gainDb;
    ctx.output->held = true;
    ctx.output->largestReductionDb = reductions.empty() ? 0.0f : *std::max_element(reductions.begin(), reductions.end());
  }
  float truePeak = 0.0f;
  for (const float p : peaks) truePeak = std::max(truePeak, p);
  if (truePeakOut != nullptr) *truePeakOut = peakDb(truePeak);
  if (reductionOut != nullptr) *reductionOut = loudestReduction(reductions);
  return gatedLufs(*meter);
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
    const auto frames = static_cast<std::int64_t>(x.left.size());
    // The true-peak estimate is most of a meter's work: only when it is asked for. A mono
    // excerpt (no right channel) counts its one channel twice.
    const float* right = x.right.empty() ? nullptr : x.right.data();
    if (truePeak != nullptr) meter.feed(x.left.data(), right, frames);
    else meter.feedLoudness(x.left.data(), right, frames);
  }
  if (truePeak != nullptr) *truePeak = peakDb(meter.truePeakMax);
  return gatedLufs(meter);
}

RunningLoudness::RunningLoudness(double sampleRate) : meter_(std::make_unique<LoudnessMeter>()) {
  meter_->prepare(sampleRate);
}

RunningLoudness::~RunningLoudness() = default;

void RunningLoudness::feed(const float* left, const float* right, std::int64_t frames) noexcept {
  meter_->feedLoudness(left, right, frames);
}

float RunningLoudness::lufs() const { return gatedLufs(*meter_); }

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
