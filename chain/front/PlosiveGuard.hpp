#pragma once
// zd::chain::PlosiveGuard: catches plosive bursts by comparing an envelope of the deep lows
// with one of the 900 Hz region, and while the lows stand out by more than a threshold pulls
// the low band of the voice down. Detection runs on a mono signal: the block's own, or a
// side signal the owner hands in. A pop is loud in the lows against the voice around it; a
// word's start or end, where the 900 Hz band is quiet too, is not: the lows must also come
// near the voice's recent level before the stage acts. And a pop is sudden: the lows must
// jump well over their own recent level, so room rumble, which the 900 Hz band never
// outweighs in a pause, is left alone.
//
// The detector's low-pass sees a pop only several milliseconds after it starts, when most of
// its energy has passed: an owner that can hand in the side signal `lead` samples ahead of the
// audio has the cut in place when the pop arrives.
//
// Threads: the owner serialises every call. Nothing here allocates; process never locks or
// logs.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/ShelfSplit.hpp"

namespace zd::chain {

struct PlosiveGuard {
  // A pop's lows reach about the level of the voice around it; the lows left over at a word's
  // start or end lie well below. Lows more than this far under the voice's recent peak ask
  // for no cut. The plosive fit counts only the pops this gate lets through.
  static constexpr float kLowsUnderVoiceDb = 12.0f;
  // The voice's recent peak level falls with this time constant.
  static constexpr double kVoiceReleaseSeconds = 0.3;
  // The lows' own recent level follows their envelope with this time constant; lows less than
  // kOnsetDb over it ask for no cut. A pop stands tens of dB over the lows before it; the
  // swells of a steady rumble rarely reach 9 dB over their mean.
  static constexpr double kLowFloorSeconds = 0.25;
  static constexpr float kOnsetDb = 10.0f;
  // The look-ahead the detector wants: the low delay of its fourth-order Butterworth low-pass
  // (2.613 / (2 pi corner)) and the few milliseconds a pop takes to stand over the threshold.
  static constexpr double kLowPassDelayPerHz = 0.4159;
  static constexpr double kOnsetSeconds = 0.002;

  struct Section {
    BiquadCoeffs coeffs;
    double z1 = 0.0;
    double z2 = 0.0;
  };

  float meter = 0.0f;  // largest reduction in dB since the owner last zeroed it
  double sampleRate = 48000.0;
  int32_t channels = 2;
  Section detectorLowPass[2];  // fourth-order Butterworth, 40..400 Hz
  Section detectorBand;        // 900 Hz, Q 0.5, fixed
  ShelfSplit split;            // low shelf at 60..400 Hz: the band reduced, per channel
  float attackFactor = 0.0f;   // envelopes rising, 0.5 ms
  float releaseFactor = 0.0f;  // envelopes falling, 25 ms
  float voiceRelease = 0.0f;   // the voice's recent level falling, kVoiceReleaseSeconds
  float floorFactor = 0.0f;    // the lows' recent level, kLowFloorSeconds
  float reductionAttack = 0.0f;   // 0.3 ms
  float reductionRelease = 0.0f;  // 70 ms
  float lowEnvelope = 0.0f;
  float bandEnvelope = 0.0f;
  float voiceEnvelope = 0.0f;  // the whole detector signal's recent peak level
  float lowOverVoice = 0.0f;   // dB of the low envelope over the voice's, from the last step
  float lowFloor = 0.0f;       // the low envelope's recent level
  float lowOverFloor = 0.0f;   // dB of the low envelope over it, from the last step
  float reduction = 0.0f;  // dB
  float threshold = 32.0f;  // dB the lows must exceed the band by
  float range = 0.0f;       // dB; 0 leaves the stage idle once released
  int32_t lead = 0;         // samples of look-ahead the detector wants at its corner

  // Detector corner 80 Hz, split corner 150 Hz, threshold 32, range 0, zero states.
  void prepare(int32_t channelCount, double rate) noexcept;
  // Split corner clamped to 60..400 Hz, detector corner to 40..400 Hz, range raised to 0; the
  // lead for the detector corner.
  void update(float splitHz, float detectorHz, float thresholdDb, float rangeDb) noexcept;
  // One detector step on a mono sample: lows over band in dB (also updates lowOverVoice and
  // lowOverFloor).
  float detect(float mono) noexcept;
  // In place on the prepared channels; side, when not null, holds frames mono detector samples.
  void process(AudioBlock block, int frames, const float* side) noexcept;
  // Zeroes filter states, envelopes, reduction and meter; coefficients and settings stay.
  void clear() noexcept;

 private:
  void designCorners(double splitHz, double detectorHz) noexcept;
};

}  // namespace zd::chain
