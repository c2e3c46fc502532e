#pragma once
// The intent controls' tone target: 24 dB offsets on the third-octave centres (100 Hz .. 20 kHz)
// that tilt the curve for tone and pull the presence and air regions down for distance.
//
// Threads: pure functions; any thread.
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

}  // namespace zd::fit
