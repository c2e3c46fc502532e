#pragma once
// The voice level curve: how loud the voice is at each voice-track frame, on
// the scale of the take's block levels, following the syllables inside the
// phrases and holding the nearer phrase's level in the pauses. Stages that
// judge a sound against the current voice (pops, "s" sounds, build-ups) read
// it.
//
// Threads: plain functions on the caller's thread; they allocate only their
// outputs and working vectors. voiceLevelCurve runs its two measures side by side
// in the arena the caller is in (zuzo/measure/WorkSplit.hpp).
#include <cstdint>
#include <vector>

#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/VoiceTrack.hpp"

namespace zd::prep {

// Fills curve (loudnessCurve of mono) and out (frameCount values in dB): the
// syllable level held over the pauses, moved onto the block-level scale by the
// median difference between block level and loudness over the voiced frames
// (0 with fewer than 5 of them), then smoothed by a Gaussian of 3 frames.
void voiceLevelCurve(const std::vector<float>& mono, double sampleRate, const VoiceTrack& track,
                     LoudnessCurve& curve, std::vector<float>& out);
// The same, with mono's K-weighted frames (FrameMeanSquares of the track's frames and hop)
// read already when meanSquares is given.
void voiceLevelCurveFrom(const std::vector<float>& mono, const std::vector<double>* meanSquares, double sampleRate,
                         const VoiceTrack& track, LoudnessCurve& curve, std::vector<float>& out);

// out = values on the phrase frames (phraseIndex >= 0), widened over the rest
// by widenMask; every value is fill when there is no phrase.
void holdPhraseLevels(const std::vector<float>& values, const VoiceTrack& track, std::vector<float>& out,
                      float fill);

// Every unmarked position takes the value of the nearer marked position (the
// earlier one when both are as near, the only one at either end); with nothing
// marked every value becomes fill. Marked positions keep their values.
void widenMask(std::vector<float>& values, const std::vector<std::uint8_t>& marks, float fill);

}  // namespace zd::prep
