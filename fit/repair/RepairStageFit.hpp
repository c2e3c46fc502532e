#pragma once
// The fit of the chain's spectral repair: resonance taming, noise, room tail and breath
// settings and the de-click, decided from the spectral survey of the take and its room
// estimate. Writes the spectral section of the block being fitted and makes no audio.
//
// Threads: touches only its arguments; stateless (every call rewrites the same indices).
#include <cstdint>

#include "analysis/RoomEstimate.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/repair/RepairSurvey.hpp"

namespace zd::analysis {

// The voice f0 the resonance window is built from: the take's median f0 when above 50 Hz,
// else 150.
float spectralVoiceF0(float f0Median) noexcept;

// Survey, room estimate, then the rules below; the diagnostic lines under the fit's debug
// switch. `samples` is the mono take as it came in.
void assessSpectrum(const TakeAnalysis& take, const float* samples, int64_t count, int genre,
                    chain::Settings& settings, double sampleRate);

// The rules alone: every spectral setting from the survey's facts (and the map validity,
// threshold and noise permission the survey left in the block), the room estimate, the take's
// f0Median, voiceLevel and breathEvents, and the genre row (clamped into the table).
void applySpectralRules(const SpectralFacts& facts, const RoomEstimate& room, const TakeAnalysis& take, int genre,
                        chain::Settings& settings) noexcept;

}  // namespace zd::analysis
