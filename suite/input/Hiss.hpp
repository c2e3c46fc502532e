#pragma once
// zd::suite::Hiss: an eight-band downward expander for steady broadband noise. Seven parallel
// low-passes on the same input split the mid into eight bands that sum exactly to it; each band
// has its own level detector, noise-floor tracker and gain. analyse runs in the rack's analyse
// pass on the unprocessed input and fills the per-band gain arrays, delayed by the whole
// lookahead capacity so that they meet the delayed audio; process (module id 1) splits each
// channel the same way and applies them.
//
// A plain value inside the rack, on the rack's thread. prepare allocates the rings and forgets
// the floors; analyse and process never allocate and call log10 once per band per 100 ms block.
#include <cstdint>
#include <vector>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/input/NoiseFloorTracker.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

inline constexpr int kHissBands = 8;
inline constexpr int kHissSplits = kHissBands - 1;
// The split frequencies (each held to 0.45 fs) and the upper edges that hiss_from is compared with.
inline constexpr double kHissSplitHz[kHissSplits] = {150.0, 350.0, 800.0, 1600.0, 3000.0, 5500.0, 9000.0};

struct Hiss {
  static constexpr int32_t kRingSpare = 268;

  // The seven low-passes with a state pair per channel (the analysis bank uses channel 0).
  struct SplitBank {
    BiquadCoeffs c[kHissSplits];
    double s[2][kHissSplits][2] = {};
    // Splits x into the eight bands (double) for one channel.
    void split(double x, int channel, double bands[kHissBands]) noexcept;
    void clear() noexcept;
  };

  double sampleRate = 48000.0;
  int32_t lookaheadCapacity = 0;
  int32_t blockLength = 4800;  // max(32, trunc(0.1 fs))
  int32_t blockCount = 0;
  OnOffFade fade;
  SplitBank analysisSplit;
  SplitBank processSplit;
  float bandNoiseShare[kHissBands] = {};  // dB of white noise power in each band
  std::vector<float> gainRings[kHissBands];  // gain - 1
  uint32_t ringMask = 0;
  uint32_t ringWrite = 0;
  NoiseFloorTracker bandTrackers[kHissBands];
  float gains[kHissBands][kMaxBlockFrames] = {};  // per band and sample, filled by analyse
  float bandPower[kHissBands] = {};
  float attenuation[kHissBands] = {};
  double blockPowerSum[kHissBands] = {};
  bool bandEnabled[kHissBands] = {};
  float powerCoeff = 0.0f;    // 1 - exp(-250 / fs): 4 ms
  float openCoeff = 0.0f;     // 1 - exp(-666.67 / fs): 1.5 ms
  float releaseCoeff = 1.0f;  // hiss_rel
  bool autoFloor = true;
  float depth = 12.0f;
  float sensitivity = 0.0f;
  float floorParam = -70.0f;
  float fromHz = 150.0f;

  Hiss() noexcept;
  Hiss(const Hiss&) = delete;
  Hiss& operator=(const Hiss&) = delete;

  void prepare(double rate, int lookaheadSamples);
  // The rack's settings (prepare applies the table defaults with enabled false).
  void applySettings(const ParamBlock& block, bool enabled) noexcept;
  void analyse(const float* left, const float* right, int frames) noexcept;
  // End of a tracker block: each band's floor.
  void trackBands() noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  // Filters, rings, gains and detectors; the floors stay.
  void reset() noexcept;

  float floorEstimate(int band) const noexcept { return bandTrackers[band].estimate; }
  bool floorKnown(int band) const noexcept { return bandTrackers[band].decided; }

  // The share of white-noise power in each band for a rate, dB (mean of |H|^2 over 2048 bins).
  static void noiseShares(double rate, float out[kHissBands]) noexcept;
};

}  // namespace zd::suite
