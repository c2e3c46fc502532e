#pragma once
// The tone fit's writes into the settings block: the reset of the six tonal
// plan bands, the fitted bands scaled by the genre's tone amount with the rules
// that follow them (mud under a body lift, the low shelf above a low cut, the
// air shelf), the further bands, and the ring notches.
//
// Threads: pure functions of their arguments; any thread.
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/tone/ToneFitPlan.hpp"

namespace zd::fit {

// Bands Low .. Air switched off at their start type, frequency and Q, gain 0,
// slope 24, dynamics 0. Their eighth values are left as they are.
void resetTonePlan(chain::Settings& settings, const ToneAnchors& anchors) noexcept;

// The gain a fitted gain is written with: s |g| up to 3 dB, then the rest of
// it in full (|g| + 3 s - 3), with the sign of g; 0 when under 0.4 dB.
float scaledToneGain(float gain, float toneAmount) noexcept;

// The fitted bands at their plan bands, then the mud, low shelf, gain copy and
// air shelf rules.
void writeToneBands(chain::Settings& settings, const ToneFitPlan& plan) noexcept;

// The three further bands: off, bell, 1000 Hz, 0 dB, Q 0.7, slope 24, 0, 0.
void resetFurtherBands(chain::Settings& settings) noexcept;

// Up to three of the take's resonance peaks as notches in the further bands,
// shallower where the plan's bands already cut there; the count goes to the block.
void writeRingNotches(chain::Settings& settings, const std::vector<analysis::ResonancePeak>& peaks, float toneAmount,
                      int row, double sampleRate) noexcept;

}  // namespace zd::fit
