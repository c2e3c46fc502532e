#pragma once
// Inter-sample peak estimation shared by the lookahead limiter and the peak
// meter: a 4x polyphase interpolation of the newest stretch of a stereo signal,
// refined to 8x only when the result can matter against a given level.
//
// The table is one per process, built on first use under a thread-safe one-time
// initialisation and only read afterwards; a TruePeakState belongs to one owner
// and is used on that owner's thread.

namespace zd {

struct TruePeakTable {
  // Phase p (1..7, stored at p - 1) interpolates the point p/8 of a sample
  // after delay 12 from the 24 samples at delays 0..23; each phase sums to 1.
  float fine[7][24] = {};
  // Phase p (1..3, stored at p - 1) interpolates the point p/4 of a sample
  // after delay 12 from the 12 samples at delays 6..17; each phase sums to 1.
  float coarse[3][12] = {};
  // 1.01 times the largest sum of absolute taps (at least 1.01): no
  // interpolated point exceeds the largest of its input samples by more.
  float maxGain = 1.0f;
};

// Interpolation history: the last 32 samples of each channel. Each sample is
// stored twice, 32 places apart, so the newest 24 always lie in one run.
struct TruePeakState {
  float left[64] = {};
  float right[64] = {};
  int index = 0;  // next write position, 0..31

  void clear() noexcept { *this = TruePeakState{}; }
};

// Fills the table: Kaiser-windowed sincs (beta 8 over +-12 samples for the
// eighth phases, beta 7 over +-6 samples for the quarter phases), each phase
// normalised in double and stored as float, then maxGain.
void buildTruePeakTable(TruePeakTable& table) noexcept;

// The process-wide table, built on the first call.
const TruePeakTable& truePeakTable() noexcept;

// Pushes one stereo sample and returns the peak of the stretch 11 to 12 samples
// back: the larger of the sample at delay 12 and the interpolated points after
// it. With threshold > 0 the interpolation is skipped when the neighbouring
// samples cannot reach the threshold (the result then stays under it), and the
// fine pass when the coarse result lies more than a factor 1.26 under it, a
// margin that programme material does not cross between the two passes.
float estimateTruePeak(TruePeakState& state, float left, float right, float threshold) noexcept;

// The same for a block: peaks[i] is what estimateTruePeak would return for
// frame i with thresholds[i] (or the one threshold), bit for bit, computed
// eight frames at a time. right may equal left for one channel.
void estimateTruePeaks(TruePeakState& state, const float* left, const float* right, const float* thresholds,
                       float* peaks, int frames) noexcept;
void estimateTruePeaks(TruePeakState& state, const float* left, const float* right, float threshold, float* peaks,
                       int frames) noexcept;

namespace detail {
// The block path that machines without AVX2 take; tests hold it against the
// frame-by-frame estimate on every machine.
void estimateTruePeaksPortable(TruePeakState& state, const float* left, const float* right,
                               const float* thresholds, float* peaks, int frames) noexcept;
}  // namespace detail

}  // namespace zd
