#pragma once
// The analyzer's breath pass over its own frame classes.
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::analysis {

// Turns the Unvoiced frames of analysis.frameClasses that are noise-like
// (flatness > 0.2) and more than 9 dB under voiceLevel into Breath, reverts runs
// too short to be a breath next to the voice, and fills breathLevel,
// breathLevelHigh, breathEvents and breathFrames. flatness and rms (dB) hold
// one value per frame. Reads voiceLevel.
void findBreaths(TakeAnalysis& analysis, const std::vector<float>& flatness, const std::vector<float>& rms);

}  // namespace zd::analysis
