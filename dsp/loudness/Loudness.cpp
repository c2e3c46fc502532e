/*
 * Runs whole signals through K-weighting filters that start from zero state and turns the weighted
 * samples into mean powers. For the integrated measure, one pass reduces the channels to 100 ms
 * block powers, which then go to the gating function. Averages are taken on powers, and decibels
 * serve only for gate comparisons and the final value. A return of -100 cannot be mistaken for a
 * gated reading, since windows at or below -70 are discarded.
 */
#include "dsp/loudness/Loudness.hpp"

#include <cmath>

#include "dsp/loudness/KWeighting.hpp"

namespace zd {
namespace {

// The floor keeps log10 finite for digital silence: zero power reads -300.691, well under the
// absolute gate.
double windowLufs(double meanPower) noexcept { return 10.0 * std::log10(std::fmax(1e-30, meanPower)) - 0.691; }

}  // namespace

std::vector<float> kWeight(std::span<const float> signal, double sampleRate) {
  std::vector<float> out(signal.size());
  KWeighting k;
  k.prepare(sampleRate);
  for (std::size_t i = 0; i < signal.size(); ++i) out[i] = k.process(signal[i]);
  return out;
}

// A span below 1 becomes 1, so the ring has a slot and at() never takes a remainder by zero.
KWeightedStream::KWeightedStream(std::span<const float> signal, double sampleRate, std::int64_t span)
    : signal_(signal), span_(span > 0 ? span : 1), ring_(static_cast<std::size_t>(span > 0 ? span : 1)) {
  weighting_.prepare(sampleRate);
}

float gatedLoudness(std::span<const double> p) noexcept {
  const std::size_t n = p.size();
  if (n < 4) return -100.0f;
  auto window = [&p](std::size_t i) { return (p[i - 3] + p[i - 2] + p[i - 1] + p[i]) / 4.0; };

  double sum = 0.0;
  std::size_t kept = 0;
  for (std::size_t i = 3; i < n; ++i) {
    const double w = window(i);
    if (windowLufs(w) > -70.0) {
      sum += w;
      ++kept;
    }
  }
  if (kept == 0) return -100.0f;
  // The offset is -0.691 with the 10 LU gate already subtracted.
  const double relative = 10.0 * std::log10(std::fmax(1e-30, sum / static_cast<double>(kept))) - 10.691;

  double gatedSum = 0.0;
  std::size_t gatedCount = 0;
  for (std::size_t i = 3; i < n; ++i) {
    const double w = window(i);
    const double l = windowLufs(w);
    // Both gates are needed: if the first pass averages -65, the relative gate falls to -75, below
    // the absolute one.
    if (l > relative && l > -70.0) {
      gatedSum += w;
      ++gatedCount;
    }
  }
  if (gatedCount == 0) return -100.0f;
  return static_cast<float>(windowLufs(gatedSum / static_cast<double>(gatedCount)));
}

float measureIntegratedLoudness(const float* left, const float* right, std::int64_t frames, double sampleRate) {
  const auto blockLength = static_cast<std::int64_t>(0.1 * sampleRate);
  // Also keeps the divisions by blockLength below from dividing by zero.
  if (blockLength < 1 || frames < blockLength) return -100.0f;
  KWeighting kl, kr;
  kl.prepare(sampleRate);
  kr.prepare(sampleRate);
  std::vector<double> blocks;
  blocks.reserve(static_cast<std::size_t>(frames / blockLength));
  const double invLength = 1.0 / static_cast<double>(blockLength);
  double sum = 0.0;
  std::int64_t inBlock = 0;
  for (std::int64_t i = 0; i < frames; ++i) {
    const double yl = kl.process(left[i]);
    double e;
    if (right == nullptr) {
      e = yl * yl;
    } else {
      const double yr = kr.process(right[i]);
      e = (yl * yl + yr * yr) / 2.0;
    }
    sum += e;
    if (++inBlock == blockLength) {
      blocks.push_back(sum * invLength);
      sum = 0.0;
      inBlock = 0;
    }
  }
  return gatedLoudness(blocks);
}

void measureBlockLevels(BlockLevels& out, std::span<const float> signal, double sampleRate) {
  // At 44100 Hz this gives 44 samples, or 0.998 ms, and 100 blocks per 100 ms; at 4000 Hz the
  // minimum of 8 lasts 2 ms, giving 50.
  long block = std::lround(0.001 * sampleRate);
  if (block <= 8) block = 8;
  out.blockSeconds = static_cast<double>(block) / sampleRate;
  const long per100 = std::lround(0.1 / out.blockSeconds);
  out.blocksPer100ms = per100 < 1 ? 1 : static_cast<int>(per100);
  out.peaks.clear();
  out.powers.clear();
  const std::size_t expected = signal.size() / static_cast<std::size_t>(block) + 1;
  out.peaks.reserve(expected);
  out.powers.reserve(expected);

  KWeighting k;
  k.prepare(sampleRate);
  const double invBlock = 1.0 / static_cast<double>(block);
  float peak = 0.0f;
  double sum = 0.0;
  long inBlock = 0;
  for (const float x : signal) {
    peak = std::fmax(peak, std::fabs(x));
    const double y = k.process(x);
    sum += y * y;
    if (++inBlock == block) {
      out.peaks.push_back(peak);
      out.powers.push_back(static_cast<float>(sum * invBlock));
      peak = 0.0f;
      sum = 0.0;
      inBlock = 0;
    }
  }
}

}  // namespace zd
