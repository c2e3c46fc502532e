#pragma once
// zd::fit::fitTone: the stage fit that sets the chain's tone EQ, the six
// tonal bands of the EQ plan (Low, Body, Mud, Box, Presence, Air), the air
// shelf and up to three ring notches, from the take's tone spectrum against the
// genre's curve (or a captured reference where it can be trusted).
//
// Threads: runs on the fit's thread and touches only its arguments; no state
// between calls. Allocates its grids and arrays per call. Reports no failure.
#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/measure/ReferenceProfile.hpp"

namespace zd::fit {

// The rate is the analysis' sampleRate. The settings block must hold the low
// cut frequency, the genre index and the intent controls already; the tone fit reads them
// (the intent's tone curve is fitted on top of the correction, see toneCorrection).
// reference: null, or a profile (one that is not valid counts as none).
// toneOffsets: null, or 24 third-octave points in dB added to the genre's curve (the tone
// loop's corrections).
void fitTone(const analysis::TakeAnalysis& take, const GenreProfile& genre, const ReferenceProfile* reference,
             chain::Settings& settings, const float* toneOffsets);

}  // namespace zd::fit
