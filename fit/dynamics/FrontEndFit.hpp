#pragma once
// The front end of the fitted chain (input trim, low cut, cleanup expander, level rider, high
// cut off) from the take's analysis alone, and the fit pipeline's renders of the front end and
// of the plosive guard through the chain's own stage classes.
//
// Threads: functions on their arguments; the renders allocate their stages and copies per call.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "fit/presets/GenreProfiles.hpp"

namespace zd::fit {

// What the start values leave for the later stages.
struct FrontEndLevels {
  float voiceAfterTrim = 0.0f;  // the take's voiceLevel plus the trim (dB)
  float noiseAfterTrim = 0.0f;  // its noiseLevel plus the trim (dB)
  float lowPitch = 0.0f;        // the low f0 estimate F (Hz), for the plosive guard fit
  float spreadFactor = 1.0f;    // 0.05 loudness spread + 0.5, held to 1..1.5
};

// Writes settings 2..9, 13..18 and 69..74. density: the intent's density, -1..1.
FrontEndLevels setFrontEndStart(const analysis::TakeAnalysis& take, const GenreProfile& genre, float density,
                                double sampleRate, chain::Settings& settings);

// A value of a spectrum on the band centres at hz: linear in log2 frequency between the first
// centre at or above hz and the one before it; the end values outside the centres. 0 without
// centres.
float spectrumAt(const std::vector<float>& centres, const std::vector<float>& values, float hz) noexcept;

// The copies the front-end render leaves for the later stages.
struct FrontEndCopies {
  BlockLevels levels;             // of the trimmed working copy
  std::vector<float> delayedDry;  // the trimmed copy, delayed by the expander's look-ahead
  std::vector<float> filtered;    // after the low cut and the hum notches
  int riderLookahead = 0;         // samples
  int expanderLookahead = 0;      // samples; still in the working copy after the front end
  float riderMoved = 0.0f;        // the rider's largest gain magnitude over the render (dB)
};

// Trim, low cut and hum notches, cleanup expander and rider over working, block by block.
// makeupCarry: the previous pass's compressor make-up sum (dB), widening the expander's range.
void renderFrontEnd(std::vector<float>& working, const chain::Settings& settings, double sampleRate, int blockLength,
                    float makeupCarry, FrontEndCopies& copies);

// The plosive guard's fit and, when it cuts at all, its render, the delayed dry copy keying the
// detector when the fit chose its own detector frequency. The dry copy is released either way.
// Returns whether the guard rendered.
bool plosiveGuardStage(const analysis::TakeAnalysis& take, std::vector<float>& working,
                       std::vector<float>& delayedDry, chain::Settings& settings, double sampleRate, int blockLength,
                       float lowPitch);

}  // namespace zd::fit
