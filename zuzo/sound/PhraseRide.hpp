#pragma once
// The phrase ride: a gain curve in dB per voice-track frame that lifts quiet
// phrases towards the take's reference level and evens out syllables within
// limits, and eases smoothly out of and into the phrases across the frames
// outside the voice, which it never lifts.
//
// Threads: a plain function on the caller's thread; it allocates only its
// output and a working copy.
#include <vector>

#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/VoiceTrack.hpp"

namespace zd::prep {

// gain gets the track's frameCount values. a weighs the phrase correction
// (towards the reference, at most d and less and less beyond d + 6 dB of
// deficit), b the phrase-to-syllable term, c the syllable-to-frame term; a
// ridden frame stays within [-24, d + 3] dB. largest and smallest, when given,
// receive the largest (at least 0) and the smallest (at most 0) gain over the
// ridden frames after smoothing.
void rideGainCurve(const LoudnessCurve& curve, const VoiceTrack& track, std::vector<float>& gain, float* largest,
                   float* smallest, float a, float b, float c, float d);

}  // namespace zd::prep
