#pragma once
// True-peak output stage: keeps the largest sample peak and inter-sample peak
// over its lookahead, glides a gain that holds them under the ceiling, applies
// it to the delayed audio and records the largest reduction. It changes the
// audio; it does not only meter it.
//
// Threads: prepare allocates on the owner's setup path; process runs on the
// owner's audio thread and never allocates, locks or logs.
#include <vector>

#include "dsp/DelayRing.hpp"
#include "dsp/loudness/TruePeak.hpp"

namespace zd {

class PeakMeter {
 public:
  PeakMeter() = default;
  PeakMeter(const PeakMeter&) = delete;
  PeakMeter& operator=(const PeakMeter&) = delete;
  PeakMeter(PeakMeter&&) = default;
  PeakMeter& operator=(PeakMeter&&) = default;

  // Sizes and clears the stage for `lookahead` samples of delay: delay rings
  // that hold lookahead + 6 samples, a sample-peak window of lookahead + 1 and
  // a true-peak window 12 shorter (the estimates lag by 12; one place when the
  // lookahead is under 13). channels is 1 or 2.
  void prepare(int channels, int lookahead, float ceilingGain, float attackCoef, float releaseCoef);

  // Processes `channels` channels of block in place; block[1] is not read with
  // one channel. Frames <= 0 do nothing.
  void process(float* const* block, int frames) noexcept;
  // Back to what prepare leaves: delay rings, peak windows and true-peak history emptied,
  // gain 1 and the meter at 0; lookahead, ceiling and coefficients stay. Allocates nothing.
  void clear() noexcept;

  float maxReduction = 0.0f;  // dB, largest since the owner last cleared it
  int channels = 2;
  int lookahead = 8;
  int peakIndex = 0;
  int truePeakIndex = 0;
  DelayRing delay[2];
  std::vector<float> peakRing;      // max(|L|, |R|) over lookahead + 1 samples
  std::vector<float> truePeakRing;  // true-peak estimates
  TruePeakState truePeakState;
  float ceilingGain = 1.0f;  // linear
  float attackCoef = 1.0f;
  float releaseCoef = 1.0f;
  float gain = 1.0f;
};

}  // namespace zd
