#pragma once
// The intent controls' tone target: 24 dB offsets on the third-octave centres (100 Hz .. 20 kHz)
// that tilt the curve for tone and pull the presence and air regions down for distance.
//
// Threads: pure functions; any thread.
#include <vector>

#include "dsp/filters/ThirdOctaveCurve.hpp"

namespace zd::fit {

// The intent controls' offsets, each -1..1 (clamped on use).
struct IntentOffsets {
  float tone = 0.0f;
  float density = 0.0f;
  float distance = 0.0f;
};

// True when tone, density and distance all lie within 0.005 of 0 (or intent is null): such an
// intent moves no curve.
bool isNeutralIntent(const IntentOffsets* intent) noexcept;

// Fills curve with the offsets of intent (tone and distance clamped to -1..1) and returns true;
// returns false, curve untouched, for a neutral intent.
bool intentToneCurve(const IntentOffsets* intent, float (&curve)[kThirdOctavePoints]) noexcept;

// How far the curve moves the level of a voice's band 200 Hz .. 5 kHz, the band its esses are
// measured against: 10 log10 of the mean of 10^(curve / 10) weighted by the voice's third-octave
// powers (levels in dB on centres; 0 without any). A tilt lifts the esses against the voice by
// its value there less this.
float intentVoiceMoveDb(const float* curve, const std::vector<float>& centres, const std::vector<float>& levels);

}  // namespace zd::fit
