#pragma once
// Bridging short clicks: the samples of a click are replaced by the sound on either side
// of it carried across, so that a voice goes on through the gap with its own pitch and
// formants and a pause goes on as the pause it was.
//
// Threads: plain functions; bridgeSpans on a buffer runs its channels side by side in the
// preparation's arena. Each allocates its own scratch.
#include <vector>

#include "dsp/filters/Biquad.hpp"
#include "zuzo/AudioBuffer.hpp"

#include "zuzo/measure/ShortClicks.hpp"

namespace zd::prep {

// Bridges every span of `spans` (in time order) in `samples`: the span's samples become
// those the sound around it (the 10 ms before, and the 10 ms after up to the next span)
// finds most likely under its linear prediction, so a voice's periods and formants run on
// through the gap. `amount` (0..1) is how much of the bridge replaces what was there: at 1
// all of it, at 0.5 half. `ringsAfter`, when given, is a high-pass the samples went
// through after the clicks got in: what it rang on after each click (a slow swing that
// outlasts the click many times) is taken out after the span too, as that filter makes it
// of what the bridge took out.
void bridgeSpans(std::vector<float>& samples, double rate, const std::vector<SampleSpan>& spans, float amount,
                 const BiquadCoeffs* ringsAfter = nullptr);
// The same spans bridged in every channel, so that the image does not jump.
void bridgeSpans(AudioBuffer& audio, const std::vector<SampleSpan>& spans, float amount,
                 const BiquadCoeffs* ringsAfter = nullptr);

}  // namespace zd::prep
