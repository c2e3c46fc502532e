#pragma once
// The noise spectrum of a take, learned from its pauses (or from its quietest
// frames when it has too few), and the steady tones that stand out in it.
//
// Threads: plain functions without state, run on the Vora worker; each
// allocates only its own working vectors (an allocation failure reaches the
// caller).
#include <cstdint>
#include <vector>

#include "zuzo/AudioBuffer.hpp"

namespace zd::prep {

struct NoiseProfile {
  std::int32_t fftSize = 0;   // N: the smallest power of two of at least 0.03 fs, 256 at the least
  std::vector<double> power;  // N/2 + 1 noise powers |X[k]|^2 of a sqrt-Hann-windowed frame
  bool fromPauses = false;    // learned from at least 8 frames wholly inside pause blocks
  std::int32_t frames = 0;    // frames the powers rest on
};

// The transform size of a profile at this rate.
int noiseProfileSize(double sampleRate) noexcept;

// Overwrites profile. marks (may be empty) holds one pause mark per block of
// blockSize samples. With 8 or more pause frames each bin is the median of
// their powers times 1/ln 2 (the mean of an exponentially distributed power);
// otherwise the 4th percentile of the frame-to-frame smoothed powers of the
// whole take, times 1.5. All zero when the take is shorter than 2N.
void learnNoiseProfile(const AudioBuffer& audio, const std::vector<std::uint8_t>& marks, int blockSize,
                       NoiseProfile& profile);

// Per bin of the profile, the dB by which a steady tone stands out of its
// +-300 Hz neighbourhood (0 where none). Only profiles learned from pauses with
// 32 bins or more are searched. Returns the number of tones; strongestHz (may
// be null) gets the refined frequency of the strongest one, else 0.
int findSteadyTones(const NoiseProfile& profile, std::vector<float>& excess, float* strongestHz, double sampleRate);

}  // namespace zd::prep
