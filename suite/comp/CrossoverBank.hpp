#pragma once
// zd::suite::CrossoverBank: the multiband compressor's Linkwitz-Riley (4th-order) crossover tree
// for up to 16 bands, with the all-pass sections that give the lower bands the phase of the
// crossovers above them so that the bands sum flat. Every section runs in double with a state
// per channel; the signal is float between sections. A plain value; nothing allocates.
#include <cstdint>

#include "dsp/filters/Biquad.hpp"

namespace zd::suite {

struct StereoSection {
  BiquadCoeffs coeffs;
  double z1[2] = {};
  double z2[2] = {};

  float process(int channel, float x) noexcept {
    const double in = x;
    const double y = coeffs.b0 * in + z1[channel];
    z1[channel] = coeffs.b1 * in - coeffs.a1 * y + z2[channel];
    z2[channel] = coeffs.b2 * in - coeffs.a2 * y;
    return static_cast<float>(y);
  }
  void clear() noexcept { z1[0] = z1[1] = z2[0] = z2[1] = 0.0; }
};

struct CrossoverBank {
  static constexpr int kMaxBands = 16;
  static constexpr int kMaxCrossovers = kMaxBands - 1;

  struct Crossover {
    StereoSection lowPass[2];
    StereoSection highPass[2];
    StereoSection allPass[kMaxBands];  // slot j: band j's copy of this crossover's phase
  };

  double sampleRate = 48000.0;
  int32_t bandCount = 4;
  float crossoverHz[kMaxCrossovers] = {};
  Crossover crossovers[kMaxCrossovers];

  // Designs every crossover for count bands between low and high (Hz); states are kept.
  void design(int count, float lowHz, float highHz) noexcept;
  // One stereo sample through the tree into bands[channel][0 .. bandCount); compensate runs
  // the all-passes.
  void split(float (&bands)[2][kMaxBands], bool compensate, float left, float right) noexcept;
  // The centre of band j (Hz); bands past the count take the last band's centre.
  float bandCentre(int j) const noexcept;
  void clearStates() noexcept;
};

}  // namespace zd::suite
