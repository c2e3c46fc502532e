#pragma once
// The stages of the preparation that run at every call, in the order of the stage table
// (PrepareStageTable.cpp). Each works on the shared state: it changes `audio` (and, unless
// it says otherwise, brings `mono` up to date) and writes its figures into the report. A
// stage that returns bool gives false when the job was cancelled inside it.
//
// Threads: the Vora worker, inside prepareTake.
#include <vector>

#include "dsp/filters/Biquad.hpp"
#include "zuzo/Report.hpp"
#include "zuzo/prepare/PrepareState.hpp"

namespace zd::prep {

// Report fields from the session's cached stages, and the fresh copy of the working copy;
// false when the working copy set aside cannot be read back (the cache is then forgotten).
bool startFromWorkingCopy(PrepareState& state);

// Clicks.cpp: lowers the frames the voice track marked as clicks (clean-up amount) and
// reports them with the short clicks bridged in the working copy.
void removeClicks(PrepareState& state);

// Pops.cpp: refreshes the voice level, then cuts the low band of plosive pops (level amount).
void cutPops(PrepareState& state);

// PrepareDeMud.cpp: tone EQ, fixed rings, boom and mud build-ups (de-mud amount).
void deMud(PrepareState& state);

// BuildUpCuts.cpp: the tone EQ's sections (each over the whole take in list order, from a
// zero state), then the boom and mud build-up cuts of the de-mud stage, the mud band at
// mudHz (the tone EQ may have moved it). Refreshes the voice level before the cuts.
void cutBuildUps(PrepareState& state, float mudHz, const std::vector<BiquadCoeffs>& toneEq);

// PrepareLevel.cpp: the phrase ride and the syllable leveling (level amount).
void ridePhrases(PrepareState& state);
void levelSyllables(PrepareState& state);

// PrepareDeEss.cpp: the split-band de-esser (de-ess amount).
void deEss(PrepareState& state);

// Breaths.cpp: lowers breaths and pauses outside the voice (clean-up and de-breath
// amounts). Changes `audio` only.
void lowerBreathsAndPauses(PrepareState& state);

// PrepareLoudness.cpp: gain to the loudness target under the true-peak ceiling, with phase
// rotation and the iterated peak limiter.
bool reachLoudness(PrepareState& state);

// PrepareMeasures.cpp: the after-preparation measures (and the before voice and pause
// levels), then the display series and the hand-over into result.
void measureAfter(PrepareState& state);
void fillDisplay(PrepareState& state, Result& result);

}  // namespace zd::prep
