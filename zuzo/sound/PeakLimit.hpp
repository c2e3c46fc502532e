#pragma once
// The offline peak limiter of the loudness stage and the scratch-copy helper.
//
// The limiter sees the whole take at once, so it plans its gain reduction with
// a forward release pass and a backward attack pass instead of a look-ahead
// delay: the gain is already down when a peak arrives and falls back slowly
// after it. Plain functions on the Vora worker thread; limitPeaks holds its plan for
// one block of frames at a time.
#include <cstdint>
#include <vector>

#include "zuzo/AudioBuffer.hpp"

namespace zd::prep {

// Brings every sample at or under ceilingDb (dBFS, within a 0.002 dB margin and
// the fast logarithm's error) and returns how far the loudest sample stood above
// it, in dB. Audio already at or under the ceiling is not touched and gives 0.
// Both channels get the same gain, decided by the louder one.
float limitPeaks(AudioBuffer& audio, float ceilingDb);

// limitPeaks on one channel made a block at a time, for a caller that hands each block
// on once it is limited (a pipeline): the same bits. A block's gains are settled once the
// block after it is in, since the attack state a later block hands back decays to nothing
// across a whole block; that holds when no sample stands more than a few hundred dB over
// the ceiling, which `largestMagnitude` (at least every sample's magnitude) tells. Where it
// does not hold (settled() false), nothing is limited until finish(), which then limits
// the whole channel as limitPeaks does.
//
// Threads: one caller at a time; add and finish in order of the blocks.
class PeakLimitInBlocks {
 public:
  static constexpr std::int64_t kBlock = 1 << 16;

  PeakLimitInBlocks(float* samples, std::int64_t frames, double sampleRate, float ceilingDb,
                    float largestMagnitude);
  bool settled() const noexcept { return settled_; }
  // Block b (frames b kBlock .. ) is final, blocks in order: plans it and limits the block
  // before it. Gives the frames limited so far, from frame 0.
  std::int64_t add(std::int64_t b);
  // After the last block: limits what is left and gives what limitPeaks gives.
  float finish();

 private:
  float* x_;
  std::int64_t frames_;
  std::int64_t blocks_;
  double sampleRate_;
  float ceilingDb_;
  float ceiling_;
  double release_;
  double attack_;
  bool settled_;
  double held_ = 0.0;             // the release state after the last block added
  float peak_ = 0.0f;
  std::int64_t added_ = 0;        // blocks added
  std::int64_t limited_ = 0;      // blocks limited
  std::vector<float> plans_[2];   // the release plans of the last two blocks added
};

// Copies rate, channel count and both channels into target (reusing its storage);
// no change when both are the same object.
AudioBuffer& copyAudio(AudioBuffer& target, const AudioBuffer& source);

}  // namespace zd::prep
