#pragma once
// zd::fit::checkToneLoop: listens to what a fitted chain made of the take. It notches
// resonances the chain itself produces (up to three further EQ band records) and measures how
// far the output's tone misses the target curve beyond the genre's dead band.
//
// Threads: a pure function of its arguments and the read-only genre tables; allocates the
// output's analysis per call, whose frames are split over the arena the caller is in.
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "fit/measure/ReferenceProfile.hpp"

namespace zd::fit {

// The cut a ring notch gets for a peak of this prominence (dB, positive): 0.6 x it, at most 4.
float ringNotchDepth(float prominence) noexcept;

// The further EQ band record (0..2) a new ring notch of this prominence goes into: the first
// one off, else the weakest notch (the largest gain, the earlier on a tie) when the new one cuts
// at least 2 dB more than it does; -1 when none.
int ringNotchSlot(const chain::Settings& block, float prominence) noexcept;

// take: the analysed take; output: the fitted chain's rendering of it at sampleRate. block: the
// candidate, which may receive ring notches. corrections: receives, per third-octave centre,
// the dB the output lacks (0 where nothing was measured). intentCurve: null or 24 dB offsets
// added to the target. Returns the weighted rms excess in dB, 0 when it is 0.2 dB or less or
// when the output is shorter than 4 s or its analysis is not valid.
float checkToneLoop(const analysis::TakeAnalysis& take, const std::vector<float>& output, int genre,
                    const ReferenceProfile* reference, chain::Settings& block,
                    float (&corrections)[kThirdOctavePoints], double sampleRate, const float* intentCurve);

}  // namespace zd::fit
