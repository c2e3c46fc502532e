#pragma once
// zd::suite::VoiceMeter: the rack's measure of the voice on every block, which the mic level
// estimate reads. This form keeps the rate and the places the rack's reset clears; the meter's
// own filters and statistics take its place. Nothing here allocates after prepare.
#include <cstdint>

namespace zd::suite {

struct VoiceMeter {
  double sampleRate = 48000.0;
  int32_t blockSamples = 0;  // samples into the current measuring block

  void prepare(double rate) noexcept;
  void feed(const float* left, const float* right, int frames) noexcept;
  // The rack's reset: the filter states, the block's count and its energy sums; the noise
  // floor and the voice statistics stay.
  void resetFilters() noexcept;
};

}  // namespace zd::suite
