#pragma once
// The master's three-band Linkwitz-Riley split: fourth-order low-pass and high-pass pairs at
// crossover 1, and the same at crossover 2 on what lies above crossover 1. Low, mid and high
// sum back to an all-pass; the low band is not phase-compensated.
//
// Threads: a plain value owned by its engine; nothing here allocates or locks.
#include <cstdint>

#include "dsp/filters/BiquadSection.hpp"

namespace zd::master {

class BandSplit {
 public:
  static constexpr int32_t kChannels = 2;
  static constexpr double kQ = 0.7071067812;

  // Designs crossover n (0 or 1) at Hz (held to 5 Hz .. 0.4995 fs by the designer); states stay.
  void design(int32_t n, double sampleRate, double hz) noexcept;
  void clear() noexcept;

  // Channel c of in[0, frames) into the three bands; each section's output is rounded to float.
  void split(int32_t c, const float* in, float* low, float* mid, float* high, int32_t frames) noexcept;

  // Crossover n's sections for channel c: low-pass A, low-pass B, high-pass A, high-pass B.
  const BiquadSection* sections(int32_t c, int32_t n) const noexcept { return sections_[c][n]; }

 private:
  BiquadSection sections_[kChannels][2][4];
};

}  // namespace zd::master
