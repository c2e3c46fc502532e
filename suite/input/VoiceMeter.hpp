#pragma once
// zd::suite::VoiceMeter: the rack's measure of the voice on every block it hears. The mid
// signal is measured wide and in six bands (two state-variable band-pass stages each) over
// blocks of about 20 ms; the noise-floor rule settles the floor E, blocks well above it count
// as voice, and their running means give the voice level and a six-band profile relative to
// it, which the mic level estimate reads.
//
// A plain value inside the rack, on the rack's thread. prepare keeps what was learnt about the
// voice and the floor; feed never allocates and calls log10 once per block only.
#include <cstdint>

#include "dsp/filters/SvfBandPass.hpp"
#include "suite/input/NoiseFloorTracker.hpp"

namespace zd::suite {

inline constexpr int kVoiceBands = 6;
// Band centres, Hz.
inline constexpr float kVoiceBandCentres[kVoiceBands] = {126.0f, 316.0f, 1000.0f, 3162.0f, 6708.0f, 12000.0f};
// The profile used until two seconds of voice are gathered, dB relative to the voice level.
inline constexpr float kDefaultVoiceProfile[kVoiceBands] = {-8.0f, -5.0f, -7.0f, -16.0f, -22.0f, -28.0f};

struct VoiceMeter {
  static constexpr int kSums = kVoiceBands + 1;  // wide first, then the bands

  double sampleRate = 48000.0;
  int32_t blockLength = 960;   // max(32, trunc(0.02 fs))
  int32_t blockSamples = 0;    // samples into the current block
  double sums[kSums] = {};     // sums of squares of the current block
  double means[kSums] = {};    // running mean squares of the voice blocks
  int64_t voiceBlocks = 0;
  SvfBandPass stages[kVoiceBands][2];
  NoiseFloorTracker floor;     // its estimate is E
  float voiceSeconds = 0.0f;
  float voiceLevel = -100.0f;  // dB, the wide running mean
  float profile[kVoiceBands] = {};  // dB, each band's running mean over the voice level

  void prepare(double rate) noexcept;
  void feed(const float* left, const float* right, int frames) noexcept;
  // The rack's reset: the filter states, the block's count and its energy sums; the noise
  // floor and the voice statistics stay.
  void reset() noexcept;

  float floorEstimate() const noexcept { return floor.estimate; }
  bool decided() const noexcept { return floor.decided; }

 private:
  void endBlock() noexcept;
  void countVoiceBlock(const double* blockMeans) noexcept;
};

}  // namespace zd::suite
