#pragma once
// zd::chain::Cleanup: the chain's downward expander. It lowers what falls below a threshold
// by a ratio, never by more than a range, and its detector runs a look-ahead in front of the
// delayed audio so that it opens before a syllable's onset. The delay is always there, also
// when the range is 0.
//
// Threads: the owner serialises every call. prepare allocates the rings; set, clear and
// process never allocate, lock or log.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/DelayRing.hpp"

namespace zd::chain {

struct Cleanup {
  float meter = 0.0f;  // largest reduction in dB since the owner last zeroed it
  double sampleRate = 48000.0;
  int32_t channels = 2;
  DelayRing rings[2];
  int32_t lookahead = 0;
  float detectorCoeff = 0.0f;  // 3 ms power smoothing
  float openCoeff = 0.0f;      // 0.4 ms, the reduction shrinking
  float closeCoeff = 0.0f;     // 45 ms, the reduction growing
  int32_t hold = 0;            // samples the reduction waits before it grows
  int32_t holdCounter = 0;
  float detectorPower = 0.0f;
  float reduction = 0.0f;  // dB, >= 0
  float threshold = -45.0f;
  float ratio = 1.0f;
  float range = 0.0f;
  // The reduction at the end of each 32-frame stretch of the last call, so that what follows
  // the reduction (the effect sends) sees it at the same frames whatever the call lengths.
  static constexpr int kTraceStep = 32;
  static constexpr int kTraceLength = 8;  // the engine's calls of up to 256 frames
  float reductionTrace[kTraceLength] = {};

  // Allocates: look-ahead lround(0.001 fs ms), rings that hold look-ahead + 6 samples.
  void prepare(int32_t channelCount, double rate, float lookaheadMs);
  // Threshold in dB of power, ratio raised to at least 1, range in dB raised to at least 0.
  void set(float thresholdDb, float expansionRatio, float rangeDb) noexcept;
  // In place on the prepared channels, delayed by the look-ahead; the trace covers the first
  // kTraceStep * kTraceLength frames.
  void process(AudioBlock block, int frames) noexcept;
  // Zeroes rings, detector, reduction, hold counter and meter; coefficients and settings stay.
  void clear() noexcept;
};

}  // namespace zd::chain
