#pragma once
// Weighted histogram of tracked pitches in quarter-octave bins from 50 Hz,
// with a weighted median: the rack's summary of a singer's register. Old
// pitches fade by halving once the total weight passes 4000.
//
// Threads: one owner thread; nothing here allocates or locks.
#include <array>

namespace zd {

struct PitchHistogram {
  static constexpr int kBins = 20;  // bin k: 50 * 2^(k/4) .. 50 * 2^((k+1)/4) Hz

  std::array<float, kBins> bins{};
  float totalWeight = 0.0f;
  float medianHz = 0.0f;  // refreshed on every 16th addition
  int addCount = 0;

  // Adds a pitch; ignored unless 50 < f0 < 1600 Hz and weight > 0.
  void add(float f0, float weight) noexcept;

  // Weighted median in Hz, interpolated inside its bin; the stored medianHz
  // while the total weight is under 8.
  float median() const noexcept;

  void reset() noexcept { *this = PitchHistogram{}; }
};

}  // namespace zd
