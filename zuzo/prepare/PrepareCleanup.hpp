#pragma once
// The expensive clean-up stages of the preparation, cached in the session for one
// clean-up amount: the working copy with its notches, the noise reduction, the voice
// tracking, the low cut from the singer's pitch, the take analysis of the levelled voiced
// audio and the low-end profile; and, once per take, the four source figures.
//
// Threads: the Vora worker, inside prepareTake.
#include <vector>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/prepare/PrepareState.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/sound/Noise.hpp"

namespace zd::prep {

// Rebuilds the cached stages unless they belong to state.cleanup already. False when the
// job was cancelled; the session's cachedCleanup then stays -1.
bool runCleanupStages(PrepareState& state);

// The noise-reduction depth in dB for clean-up amount c (0 when under 1 dB).
float noiseReductionDepth(const Session& session, float c) noexcept;

// The level estimate the voice tracking sets its gates from, built from the block levels
// of the cleaned mono copy.
NoiseEstimate trackingEstimate(const Session& session, const std::vector<float>& blockLevels);

// The low cut in Hz from the pitches of the voiced frames (82.8 Hz with fewer than 20);
// medianF0 gets their median, or 0.
float lowCutFromPitch(const VoiceTrack& track, float& medianF0);

// A 4th-order Butterworth high-pass at min(hz, 0.4995 rate) (5 Hz at the least), as two
// second-order sections in cascade, each over the whole channel, on every channel.
void applyLowCut(AudioBuffer& audio, double hz);

}  // namespace zd::prep
