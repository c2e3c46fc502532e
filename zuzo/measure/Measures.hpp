#pragma once
// Whole-buffer measures of the Vora engine: the mono mix, sample and true
// peak, 10 ms block levels, the level of the loudest blocks and the integrated
// loudness. Plain functions on the Vora worker thread; each allocates only its
// own working vectors.
//
// Levels are dB of power (floor 1e-30), peaks dB of amplitude (floor 1e-15),
// loudness LUFS.
#include <cstdint>
#include <functional>
#include <vector>

#include "dsp/loudness/KWeighting.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/measure/Percentile.hpp"

namespace zd::prep {

// Channels that can be read over the whole frame count (the length of `left`):
// 0 for an empty buffer, 2 only when `right` is as long as `left`.
inline int usableChannels(const AudioBuffer& audio) noexcept {
  if (audio.channels < 1 || audio.left.empty()) return 0;
  return audio.channels >= 2 && audio.right.size() >= audio.left.size() ? 2 : 1;
}

// One value per frame: a copy of a mono channel, (left + right) * 0.5 for stereo;
// empty when there are no frames.
void mixToMono(const AudioBuffer& audio, std::vector<float>& out);

// The largest absolute sample over all channels in dB; -300 for an empty buffer.
// A NaN sample is never the largest.
float samplePeakDb(const AudioBuffer& audio);

// The peak of the 4x oversampled signal in dB. Only the regions that come within
// 3 dB of the sample peak are oversampled.
float truePeakDb(const AudioBuffer& audio);

// One level per block of blockSize samples (the last may be short), each the
// centred mean of the mean squares of up to three blocks. blockSize below 1 counts as 1.
void blockLevelsDb(const std::vector<float>& samples, int blockSize, std::vector<float>& levels);
// blockLevelsDb of mixToMono(audio), the mix read sample by sample rather than made.
void monoBlockLevelsDb(const AudioBuffer& audio, int blockSize, std::vector<float>& levels);
// blockLevelsDb of `length` samples read in order a piece at a time: read(first, n, out)
// puts samples first .. first + n - 1 into out. False when a read failed (the levels are
// then not those of the signal).
bool blockLevelsOfPieces(std::int64_t length, int blockSize, std::vector<float>& levels,
                         const std::function<bool(std::int64_t, std::int64_t, float*)>& read);

// The levels of the list above floorDb, in list order (a NaN level is never above).
std::vector<float> levelsAbove(const std::vector<float>& levels, float floorDb);

// The level at the top 5 % of the list, never deeper than its 301st largest
// value; -120 for an empty list. The copy is reordered.
float loudestLevel(std::vector<float> levels);

// Gated integrated loudness (LUFS) of the buffer as if amplified by gainDb. The
// gain is applied before the gates, so a quiet take measured with its input gain
// passes the gates as a normal one would. -70 when nothing passes or the buffer
// is shorter than 100 ms.
float integratedLoudness(const AudioBuffer& audio, float gainDb);

// integratedLoudness of a one-channel buffer of `frames` samples at sampleRate, the
// samples fed in order, piece by piece, so that it can follow the stage that makes them.
class MonoLoudnessMeter {
 public:
  MonoLoudnessMeter(double sampleRate, std::int64_t frames);
  // The next `count` samples.
  void add(const float* x, std::int64_t count) noexcept;
  // Once all frames are in: integratedLoudness(buffer, gainDb).
  float loudness(float gainDb) const;

 private:
  KWeighting weighting_;
  std::int64_t subBlock_ = 1;     // samples of a 100 ms sub-block
  std::vector<double> sums_;      // the K-weighted square sum of every whole sub-block
  std::size_t filled_ = 0;        // sub-blocks summed
  std::int64_t inSubBlock_ = 0;   // samples of the next one summed so far
  double sum_ = 0.0;
};

}  // namespace zd::prep
