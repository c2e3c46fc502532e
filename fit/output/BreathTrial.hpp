#pragma once
// What a breath trim would leave of the breaths once the chain's front end and
// both compressors have had their say: a copy of the stage input with its
// Breath frames ducked by the trim, rendered through the input trim, the low
// cut, the expander, the rider and comp 1 and comp 2, each set up by the
// chain's own stage setup, and measured as the first measurement did.
//
// Threads: pure apart from the marks the measure may fill; every call prepares
// its own stages and allocates its render.
#include <array>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/output/BreathMeasure.hpp"

namespace zd::fit {

struct BreathTrialContext {
  const std::vector<float>& stageInput;  // every trial starts from these samples
  const analysis::TakeAnalysis& take;
  double sampleRate = 48000.0;
  const chain::Settings& settings;
  std::array<float, chain::idx::kRecordStride> lowCutBand{};  // the EQ plan's low cut record
  float expanderRange = 0.0f;  // dB, the range the chain's expander will have
  int blockSize = 256;
  BreathMarks* marks = nullptr;  // the stretches the first measurement kept
};

// The stage input with the trim (dB) taken off its Breath frames, rendered
// through the stages; the rider's look-ahead delay removed, same length.
std::vector<float> renderBreathTrial(const BreathTrialContext& context, float trimDb);

// measureBreaths of renderBreathTrial with the context's marks.
float breathTrial(const BreathTrialContext& context, float trimDb);

}  // namespace zd::fit
