#pragma once
// Offline BS.1770 loudness measures on whole signals: the K-weighted copy,
// gated integrated loudness and ~1 ms block levels. All run on the caller's
// thread; the result vectors are allocated here (std::bad_alloc propagates).
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/loudness/KWeighting.hpp"

namespace zd {

// Sample peaks and K-weighted mean powers of blocks of about 1 ms.
struct BlockLevels {
  std::vector<float> peaks;   // largest |x| of each block, unweighted
  std::vector<float> powers;  // mean K-weighted power of each block
  double blockSeconds = 0.0;  // block samples / fs
  int blocksPer100ms = 1;     // max(1, lround(0.1 / blockSeconds))
};

// The K-weighted signal (both stages, state from zero), same length.
std::vector<float> kWeight(std::span<const float> signal, double sampleRate);

// The samples of kWeight(signal) made in order as they are asked for, keeping only the
// last `span` of them, for measures that slide over the weighted signal once: at(k) is
// kWeight's sample k, for any k from the newest made minus span on.
class KWeightedStream {
 public:
  KWeightedStream(std::span<const float> signal, double sampleRate, std::int64_t span);
  float at(std::int64_t k) noexcept {
    while (made_ <= k) {
      ring_[static_cast<std::size_t>(made_ % span_)] = weighting_.process(signal_[static_cast<std::size_t>(made_)]);
      ++made_;
    }
    return ring_[static_cast<std::size_t>(k % span_)];
  }

 private:
  std::span<const float> signal_;
  KWeighting weighting_;
  std::int64_t span_;
  std::int64_t made_ = 0;
  std::vector<float> ring_;
};

// Gated integrated loudness in LUFS of a mono signal, or of a stereo one
// (right not null) as the mean of the two channels' powers, so that a signal
// identical in both channels reads as the mono signal (3.01 LU under the
// BS.1770 channel sum). Blocks of trunc(0.1 fs) frames; a final partial block
// is dropped. -100 when not measurable.
float measureIntegratedLoudness(const float* left, const float* right, std::int64_t frames, double sampleRate);

// Gated loudness of consecutive 100 ms mean powers: 400 ms windows every
// 100 ms, absolute gate -70 LUFS, relative gate 10 LU under the mean of the
// windows that pass it. -100 with fewer than 4 blocks or nothing kept.
float gatedLoudness(std::span<const double> blockPowers) noexcept;

// Fills out (replacing its contents) with the levels of blocks of
// lround(0.001 fs) samples, at least 8; a final partial block is dropped.
void measureBlockLevels(BlockLevels& out, std::span<const float> signal, double sampleRate);

}  // namespace zd
