#pragma once
// Gain computer and gain stage shared by the compressors: a peak or smoothed
// power detector, a ratio with a quadratic soft knee, an instant-attack release
// followed by an attack smoother (in power mode blended with a slower release),
// makeup, and a dry/wet mix that glides once per 32-sample slice.
//
// The owner fills the coefficient and level fields and clears the states when
// it resets; the core has no preparation and allocates nothing. One owner
// thread per record.

namespace zd {

struct CompressorCore {
  // Processes `channels` channels in place; the first two are detected, all are
  // gained. Returns the mean smoothed reduction (dB) of the call, also stored in
  // meanReduction (0 when frames <= 0 or there is no channel).
  float process(float* const* channelPointers, int frames) noexcept;

  // One detector and smoothing step for an externally measured sample (peak =
  // max |x|, power = x^2; the one matching rmsMode is used). Returns the
  // smoothed reduction (dB) and stores it in `reduction`; applies no gain,
  // leaves the mix and maxReduction alone.
  float processSample(float peak, float power) noexcept;
  // Zeroes the detector and smoother states and the meters; coefficients, levels and the mix
  // stay.
  void clearState() noexcept;

  float maxReduction = 0.0f;   // dB, largest while the mix is above 0.001; the owner clears it
  float meanReduction = 0.0f;  // dB, of the last process call
  int channels = 2;
  int rmsMode = 0;  // 0: peak detector; otherwise power detector with the blended release
  float rmsCoef = 1.0f;
  float attackCoef = 0.0f;
  float releaseCoef = 0.0f;
  float slowReleaseCoef = 0.0f;
  float mixCoef = 1.0f;
  float rmsState = 0.0f;
  float releaseState = 0.0f;      // dB
  float attackState = 0.0f;       // dB
  float slowReleaseState = 0.0f;  // dB
  float slowAttackState = 0.0f;   // dB
  float reduction = 0.0f;         // dB, the last smoothed reduction
  float threshold = 0.0f;         // dB
  float slope = 0.0f;             // share of the overshoot removed above the knee, 1 - 1/ratio
  float knee = 0.0f;              // dB, 0 = hard knee
  float makeup = 0.0f;            // dB
  float mix = 1.0f;
  float mixTarget = 1.0f;

 private:
  float level(float peak, float power) noexcept;
  float smooth(float levelDb) noexcept;
};

}  // namespace zd
