#pragma once
// A light YIN pitch tracker for the rack's listen pass and tune slot: the mono
// sum is low-passed twice and decimated to about 4 kHz, and every 256
// decimated values a 256-value YIN runs over a 512-value window.
//
// Threads: one owner thread. prepare and feed neither allocate nor lock, so
// both may run on the audio thread.
#include <array>

#include "dsp/filters/BiquadSection.hpp"

namespace zd {

struct F0Tracker {
  static constexpr int kWindowSize = 512;
  static constexpr int kHop = 256;

  using Section = BiquadSection;

  double decimatedRate = 0.0;  // fs / decimation
  int decimation = 1;
  int phase = 0;      // input samples since the last stored value
  int fill = 0;       // values held in window
  int minPeriod = 2;  // lag range in decimated samples
  int maxPeriod = 2;
  Section lowPass1;
  Section lowPass2;
  std::array<float, kWindowSize> window{};
  float lastF0 = 0.0f;  // Hz, the last estimate even when it was rejected

  // Decimation, anti-alias sections and lag range for the sample rate; clears
  // states, counters, window and lastF0.
  void prepare(double sampleRate) noexcept;

  // Feeds frames of a stereo pair (pass the same pointer twice for mono).
  // True when an estimate made during this call was accepted; lastF0 holds
  // the newest estimate.
  bool feed(const float* left, const float* right, long frames) noexcept;
  // Input frames until the next estimate is made (the last of them completes its window).
  long framesToNextEstimate() const noexcept {
    return static_cast<long>(kWindowSize - fill - 1) * decimation + (decimation - phase);
  }

  // YIN over the window; true when 55 < f0 < 550 Hz. Silence (mean square
  // under 1e-6) and windows with no dip under 0.15 give no estimate and leave
  // lastF0 unchanged.
  bool estimate() noexcept;
};

}  // namespace zd
