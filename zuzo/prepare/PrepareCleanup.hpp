#pragma once
// The expensive clean-up stages of the preparation, cached in the session for one
// clean-up amount: the working copy with its notches and its short clicks bridged, the
// noise reduction, the voice tracking, the low cut from the singer's pitch, the take
// analysis of the levelled voiced audio and the low-end profile; and, once per take, the
// four source figures.
//
// Threads: the Vora worker, inside prepareTake.
#include <vector>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/prepare/PrepareState.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/measure/Noise.hpp"

namespace zd::prep {

// The cache: the stages below are kept in the session for one clean-up amount. A rebuild
// first marks the cache empty (-1), so a rebuild that gives up half way is redone next
// time, and marks it as the amount's once its last stage has run.
bool cleanupStagesHold(const PrepareState& state) noexcept;
void startCleanupRebuild(PrepareState& state) noexcept;
void keepCleanupStages(PrepareState& state) noexcept;

// Figures taken from the cached result alone, measured once per cached clean-up amount
// (see CleanupFigures). A figure holds while the cache holds for the amount it was taken for.
bool cleanupFigureHolds(const PrepareState& state, float takenFor) noexcept;

// The kept figure, measured into it first (measure(values)) when it does not hold.
template <class Measure>
const std::vector<float>& keptCleanupFigure(PrepareState& state, KeptFigure& kept, Measure&& measure) {
  if (!cleanupFigureHolds(state, kept.takenFor)) {
    measure(kept.values);
    kept.takenFor = cleanupStagesHold(state) ? state.cleanup : -1.0f;
  }
  return kept.values;
}

// The voice level (state.curve and state.voiceCurve) of the working copy once its clicks
// are out: the clicks stage depends on the clean-up amount alone, so the figure does too.
void refreshCleanVoiceLevel(PrepareState& state);
// Block levels of the source's mono mix, one per voice-track frame (the track's hop).
const std::vector<float>& sourceBlockLevels(PrepareState& state);

// The working copy out of memory into the session's stash once the clean-up stages no
// longer read it, and back into state.audio for a run that starts from it. A copy that
// cannot be read back is gone: false, and the cache no longer holds.
// Setting it aside is two steps, so that the copy can still be read while it is written
// out: keepWorkingCopy stashes it and leaves it in memory, releaseWorkingCopy frees it;
// leftInto, when given, gets the left channel's samples instead of their being freed.
void keepWorkingCopy(Session& session);
void releaseWorkingCopy(Session& session, std::vector<float>* leftInto = nullptr);
bool restoreWorkingCopy(PrepareState& state);

// The cached stages, in the order they run; those returning bool give false when the job
// was cancelled inside them.

// The working copy from the source with its notches; the mono mix of it is set aside for
// the source figures while the source is unmeasured.
bool rebuildWorkingCopy(PrepareState& state);
// Clicks.cpp: the short clicks of the working copy bridged (clean-up amount), the rumble cut's ringing
// after them with them. They go ahead of everything else that would hear them: the noise
// reduction would keep the noise around them and the voice track would take them for loud
// events or voice.
void bridgeWorkingClicks(PrepareState& state);
// Noise reduction of the working copy, reporting inside [0, 0.3] of the window.
bool reduceWorkingNoise(PrepareState& state);
// Voice tracking of the cleaned mono mix, reporting inside [0.3, 0.48] of the window.
bool trackWorkingVoice(PrepareState& state);
// The low cut from the singer's pitch, on every channel of the working copy.
void cutBelowThePitch(PrepareState& state);
// The take analysis of the levelled mono mix, and the low-end profile taken from it.
bool analyseLevelledTake(PrepareState& state);
// Once per take, after the take analysis: the spreads of the copy set aside before noise
// reduction, which is then levelled with the analysis copy's ride; false when that copy
// cannot be read back.
bool levelSourceCopy(PrepareState& state);
// Once per take: the source figures from that levelled copy; false as levelSourceCopy.
bool measureSourceFigures(PrepareState& state);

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
