#pragma once
// The plosive guard's fit: where the low band splits from the voice, how far
// above its usual vowel level the low band must rise to count as a pop, and how
// deep the guard cuts. The depth is what the take's pops need: the chain's own
// guard is run over the detector input at the fitted threshold, and the pops it
// would act on set the depth that brings their lows back to those of the loud
// vowels; a take whose guard would find nothing to cut gets none.
//
// Threads: a pure function on its arguments; allocates its frame lists per call.
#include <array>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "dsp/filters/Biquad.hpp"

namespace zd::fit {

// Writes the guard's split and detector frequencies, threshold and depth, and
// the count of bursts the guard would act on (left alone when too few vowel
// frames are found).
void fitPlosiveGuard(const analysis::TakeAnalysis& take, const std::vector<float>& working,
                     const std::vector<float>& detectorCopy, chain::Settings& settings, double sampleRate,
                     float lowPitchHz);

// The low-band detector: a fourth-order Butterworth low-pass at the detector
// frequency (held to 40..400 Hz) as two sections, lower Q first.
std::array<BiquadCoeffs, 2> plosiveLowBand(double sampleRate, double detectorHz) noexcept;

// The detection threshold (dB) from the vowel frames' ratios: the larger of
// P97 + 4.5 and P99.5 + 1.5, held to -18..6. The values are reordered.
float plosiveThreshold(std::vector<float>& vowelRatios) noexcept;

// Frames above the threshold at least gapFrames after the previous frame above
// it (the first always counts), walking the frames in time order.
int countPlosiveBursts(const std::vector<float>& frameRatios, float threshold, long gapFrames) noexcept;

// The voice band it is compared with: a Q 0.5 band-pass at 900 Hz.
BiquadCoeffs plosiveVoiceBand(double sampleRate) noexcept;

}  // namespace zd::fit
