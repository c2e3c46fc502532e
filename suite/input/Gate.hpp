#pragma once
// zd::suite::Gate: the downward expander at the head of the rack, keyed by the band-limited mid
// of the unprocessed input, with hysteresis, hold, range, ratio, separate opening and closing
// speeds, a short lookahead and an automatic threshold that follows the key's noise floor.
// detect runs in the rack's analyse pass and fills the per-sample gain array of the block; the
// rack applies it through the fade in processPre, on the input the engine has delayed by the
// lookahead capacity. The gain ring delays the gains by capacity minus the lookahead, so they
// lead that audio by the lookahead.
//
// A plain value inside the rack, on the rack's thread. prepare allocates the ring; detect never
// allocates and calls log10 once per 20 ms block only. setParameters never clears state.
#include <cstdint>
#include <vector>

#include "dsp/filters/BiquadSection.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/input/NoiseFloorTracker.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Gate {
  // Gain ring headroom over the lookahead capacity.
  static constexpr int32_t kRingSpare = 268;

  double sampleRate = 48000.0;
  int32_t lookaheadCapacity = 0;  // samples the engine delays the audio by
  int32_t blockLength = 960;      // floor-tracker block, max(32, trunc(0.02 fs))
  int32_t blockCount = 0;
  int32_t holdSamples = 0;
  int32_t holdCounter = 0;
  int32_t gainDelay = 0;          // capacity - min(capacity, lookahead)
  OnOffFade fade;
  BiquadSection keyHighPass;
  BiquadSection keyLowPass;
  std::vector<float> gainRing;    // gain - 1
  uint32_t ringMask = 0;
  uint32_t ringWrite = 0;
  NoiseFloorTracker floorTracker{};
  float gains[kMaxBlockFrames] = {};  // this block's gain per sample, filled by detect
  float peak = 0.0f;
  float envelope = 0.0f;
  float peakRelease = 0.0f;       // exp(-100 / fs): 10 ms
  float envelopeCoeff = 0.0f;     // 1 - exp(-500 / fs): 2 ms
  float attenuation = 0.0f;       // dB, >= 0
  float attackCoeff = 1.0f;       // opening
  float releaseCoeff = 1.0f;      // closing
  bool isOpen = true;
  bool autoThreshold = false;
  bool voiceKnown = false;
  float threshold = -50.0f;       // gate_thr
  float margin = 10.0f;
  float range = 18.0f;
  float ratio = 4.0f;
  float hysteresis = 4.0f;
  float keyLowCutHz = -1.0f;      // the cuts the key filters were designed for
  float keyHighCutHz = -1.0f;
  float effectiveThreshold = -50.0f;
  float voiceLevel = -100.0f;     // dB, meaningful once voiceKnown
  double blockSum = 0.0;          // envelope summed over the tracker block

  Gate() noexcept;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  void prepare(double rate, int lookaheadSamples);
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Fills gains[0, frames) for this block of the unprocessed input.
  void detect(const float* left, const float* right, int frames) noexcept;
  // End of a tracker block: the floor, the voice level and the threshold.
  void trackFloor() noexcept;
  // The running state prepare clears (the rack's reset): filters, ring, detector, gains.
  void reset() noexcept;

  float floorEstimate() const noexcept { return floorTracker.estimate; }
  bool floorKnown() const noexcept { return floorTracker.decided; }

 private:
  void applyThresholdRule() noexcept;
};

}  // namespace zd::suite
