#pragma once
// Stereo lookahead limiter. The peak (sample or true peak) becomes a gain
// through a threshold with a quadratic soft knee; the gain is held at its
// minimum over a window, smoothed by a moving average, given a release
// envelope, and applied with makeup to the audio delayed by the lookahead,
// which is finally clamped at the ceiling. In auto mode the threshold follows a
// running estimate of the level of the signal's peaks.
//
// Threads: prepare allocates and runs on the owner's setup path; setParameters,
// reset and process run on the owner's audio (or worker) thread and never
// allocate, lock or log. One owner thread per record.
#include <cstdint>
#include <vector>

#include "dsp/DelayRing.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/loudness/TruePeak.hpp"

namespace zd {

// The limiter's parameter values, as the owner's parameter block holds them;
// the member defaults are the parameters' defaults.
struct LimiterParameters {
  float autoThreshold = 1.0f;  // lim_auto: > 0.5 follows the auto level
  float autoAmount = 3.0f;     // lim_amount, dB under the auto level (0..12)
  float threshold = -6.0f;     // lim_thr, dB (-30..0), used with auto off
  float ceiling = -1.0f;       // lim_ceil, dB (-12..0)
  float autoRelease = 1.0f;    // lim_autorel: > 0.5 uses the two-stage release
  float releaseMs = 80.0f;     // lim_rel, ms (1..1000)
  float makeupPercent = 0.0f;  // lim_makeup, % of the gap between ceiling and threshold
  float knee = 1.5f;           // lim_knee, dB (0..6)
  float truePeak = 1.0f;       // lim_tp: > 0.5 detects inter-sample peaks
};

class Limiter {
 public:
  Limiter() = default;
  Limiter(const Limiter&) = delete;
  Limiter& operator=(const Limiter&) = delete;
  Limiter(Limiter&&) = default;
  Limiter& operator=(Limiter&&) = default;

  // Sizes the rings for max(8, lookahead) samples of delay, loads the parameter
  // defaults (fade target 0) and resets. The auto level survives.
  void prepare(int lookahead, double sampleRate);
  // Clears the signal state; the threshold and makeup start at their targets.
  void reset() noexcept;
  // reset in the two halves below: the gain's state, and the detection's.
  void resetGain() noexcept;
  void resetDetection() noexcept;
  // Limits block[0] and block[1] in place (delayed by the lookahead). Returns
  // the largest envelope reduction (dB) of the call and raises maxReduction.
  // With block[1] null, block[0] alone, as one of two equal channels would be.
  float process(float* const* block, int frames) noexcept;
  // process in two halves that share no state, so that a song can be limited as a pipeline
  // on two threads: what the gain is worked out from (the threshold and makeup glides, the
  // auto level, the peaks) read from a stretch of the input, then the gain applied to that
  // stretch a stretch later. Every stretch through both halves in order, in the spans process
  // would be called with, gives what process gives (applyDetected returns and raises the same).
  struct Detection {
    std::vector<float> threshold, thresholdGain, makeup, peak;  // dB, linear, dB, linear
  };
  // Room for spans of up to `frames` frames (allocates).
  static void prepareDetection(Detection& detection, int frames);
  // Reads block[0] and block[1] (null for one channel); `at` is where the span goes in `into`.
  void detect(const float* const* block, int frames, Detection& into, int at) noexcept;
  float applyDetected(float* const* block, int frames, const Detection& from, int at) noexcept;
  // Folds the finished auto block into the auto level (called by process).
  void estimateAutoLevel() noexcept;
  // Writes the parameter fields; a limiter switched on from fully off is reset.
  void setParameters(const LimiterParameters& parameters, bool enabled) noexcept;

  // The threshold target in dB: the auto level minus the amount (clamped to
  // -40..0, 0 until an auto level exists) in auto mode, else the threshold.
  float thresholdTarget() const noexcept;

  float maxReduction = 0.0f;  // dB; the owner reads and clears it
  double sampleRate = 48000.0;
  int lookahead = 8;
  int averageLength = 2;  // w
  int holdLength = 6;     // A
  OnOffFade fade;         // the owner's on/off crossfade; process does not use it
  DelayRing delayLeft;
  DelayRing delayRight;
  std::vector<float> holdValues;          // A + 1 places
  std::vector<std::int64_t> holdStamps;   // A + 1 places
  std::vector<float> averageRing;         // w places
  int averageIndex = 0;
  int holdHead = 0;   // oldest queued entry
  int holdTail = 0;   // one past the newest queued entry
  int holdCount = 0;  // entries queued, 0..A + 1
  int resumCount = 0;
  int warmup = 0;  // counts down from lookahead + 1; the delay is filled at 0
  std::int64_t sampleNumber = 0;
  double averageSum = 0.0;
  TruePeakState truePeakState;
  float tpThreshold = 0.0f;
  float peakLeft[32] = {};
  float peakRight[32] = {};
  int peakIndex = 0;
  bool autoMode = true;
  bool autoRelease = true;
  bool truePeak = true;
  bool autoValid = false;
  float autoAmount = 3.0f;   // dB
  float threshold = -6.0f;   // dB
  float ceiling = -1.0f;     // dB
  float ceilingGain = 0.0f;  // linear
  float makeup = 0.0f;       // share 0..1
  float knee = 1.5f;         // dB
  float releaseCoef = 0.0f;
  float fastReleaseCoef = 0.0f;
  float slowRiseCoef = 0.0f;
  float slowFallCoef = 0.0f;
  float smoothCoef = 0.0f;
  float envelope = 0.0f;      // dB
  float slowEnvelope = 0.0f;  // dB
  float smoothedThreshold = 0.0f;  // dB
  float smoothedMakeup = 0.0f;     // dB
  float lastThreshold = 1000.0f;   // dB; 1000 forces the cached gains to be recomputed
  float thresholdGain = 1.0f;
  int autoBlockLength = 64;
  int autoCounter = 0;
  int autoCount = 0;
  int autoIndex = 0;
  float blockPeak = 0.0f;
  float autoLevel = 0.0f;  // dB
  float autoRing[48] = {};  // dB

 private:
  struct KneeEdges {
    float below;  // peaks under thresholdGain x this lie under the knee
    float above;  // peaks over thresholdGain x this lie over it
  };
  float gainFor(float peak, float thresholdDb, float thresholdLinear, const KneeEdges& edges) const noexcept;
  float kneeGain(float peak, float thresholdDb, float thresholdLinear) const noexcept;
  void detectChunk(const float* left, const float* heard, int n, float kneeFactor, float* thresholdDb,
                   float* thresholdLinear, float* makeupDb, float* peak) noexcept;
  KneeEdges kneeEdges() const noexcept;
  float kneeStart() const noexcept;
  float applyGain(float* left, float* right, const float* peak, const float* thresholdDb,
                  const float* thresholdLinear, const float* makeupDb, int n, const KneeEdges& edges) noexcept;
};

}  // namespace zd
