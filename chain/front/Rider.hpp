#pragma once
// zd::chain::Rider: the chain's level rider, a slow automatic fader that rides the voice's
// K-weighted loudness toward a target within plus or minus a range. It freezes below a gate,
// re-seeds its loudness when the voice comes back after a pause and relaxes in long silences:
// a boost toward 0 dB, a cut toward the one the loud phrases have needed, so that a phrase
// starts where the voice has been rather than wide open. The gate and the loudness read the
// undelayed input, so with a look-ahead the gain leads the audio.
//
// Threads: the owner serialises every call. prepare allocates the rings; setSpeed,
// clearState and process never allocate, lock or log.
#include <cstdint>

#include "dsp/DelayRing.hpp"
#include "dsp/filters/Biquad.hpp"

namespace zd::chain {

struct Rider {
  static constexpr double kTypicalSeconds = 1.0;
  static constexpr double kLoudRecoverSeconds = 20.0;

  float meter = 0.0f;  // largest |gain| in dB since the owner last zeroed it
  double sampleRate = 48000.0;
  int32_t channels = 2;
  BiquadCoeffs shelf;     // the K-weighting of dsp/KWeighting for the rate
  BiquadCoeffs highPass;
  double shelfZ[2] = {0.0, 0.0};
  double highPassZ[2] = {0.0, 0.0};
  float gateCoeff = 0.0f;      // 20 ms
  float loudnessCoeff = 0.0f;  // speed / 2
  float riseCoeff = 0.0f;      // 0.9 speed
  float fallCoeff = 0.0f;      // speed / 2
  float relaxCoeff = 0.0f;     // 0.7 s toward 0 dB in long silence
  float warmGainCoeff = 0.0f;  // 60 ms
  float warmLoudnessCoeff = 0.0f;  // 80 ms
  float typicalCoeff = 0.0f;       // kTypicalSeconds
  float loudRecoverCoeff = 0.0f;   // kLoudRecoverSeconds
  // Detector state.
  float loudness1 = 1e-6f;
  float loudness2 = 1e-6f;
  float gatePower = 0.0f;
  float gain = 0.0f;  // dB
  float wantedGain = 0.0f;
  // The gain the voice has needed once measured, smoothed over kTypicalSeconds, and the gain the
  // loud phrases have needed: it follows the typical gain down at once and back up over
  // kLoudRecoverSeconds. A phrase after a pause starts no higher than the second, since the
  // look-ahead shows too little of a phrase to tell how loud it will be.
  float typicalGain = 0.0f;
  float loudGain = 0.0f;
  bool measuredOnce = false;  // the two above hold a measured gain
  int32_t silenceCounter = 0;
  int32_t window = 9600;  // int(0.2 fs): the silence limit and the warm-up length
  int32_t voicedCounter = 0;
  int32_t lookahead = 0;  // samples of audio delay, 0 = none
  float target = -18.0f;  // loudness in LUFS-style dB
  float range = 0.0f;     // dB either way, >= 0
  float gate = -50.0f;    // dB of power
  DelayRing rings[2];

  // Allocates: rings that hold lround(0.03 fs) + 12 samples. A speed of 300 ms, no
  // look-ahead, the detector at its start.
  void prepare(int32_t channelCount, double rate);
  // The loudness, rise and fall smoothers for a speed in ms (each immediate when its time is
  // not positive), and the warm-up loudness smoother.
  void setSpeed(float speedMs) noexcept;
  // Detector state, filter states, meter and rings back to their prepared start.
  void clearState();
  // Longest look-ahead the rings hold: lround(0.03 fs).
  int32_t maxLookahead() const;
  // In place on the prepared channels.
  void process(float* const* audio, int frames) noexcept;
};

}  // namespace zd::chain
