#pragma once
// The breath stage's search for its trim, held apart from the fit that measured it: nothing
// after the breath stage reads the two fields the search writes or changes the audio it reads,
// so a tone loop runs the search beside the fit's check and its next pass. The search holds
// what it reads (the block as the stage found it, the stage input, the breath stretches the
// first measure kept), so it gives the trim the stage in its place would give.
//
// Threads: prepared on the fit's thread; run on any one thread, once; the take it points to
// must outlive it unchanged. applyBreathTrim writes only the two breath fields of a block.
#include <atomic>
#include <cstddef>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/PipelineRules.hpp"
#include "fit/output/BreathMeasure.hpp"

namespace zd::fit {

struct BreathSearch {
  const analysis::TakeAnalysis* take = nullptr;  // null until prepared: no search to run
  chain::Settings settings{};     // the block as the breath stage found it
  std::vector<float> stageInput;  // the working copy after the tone fit; every trial starts there
  BreathMarks marks;              // the stretches the first measure kept
  double sampleRate = 48000.0;
  int block = 256;
  float wanted = 0.0f;    // dB the louder breaths should sit under the voice
  float measured = -99.0f;  // where they sit on the fit's output
  float voice = -99.0f;
  float breath = -99.0f;
  std::size_t frames = 0;
};

// Measures the breaths on the fit's output and takes over what the trials need; stageInput is
// moved in (left empty).
void prepareBreathSearch(BreathSearch& search, const analysis::TakeAnalysis& take, const chain::Settings& settings,
                         const std::vector<float>& output, std::vector<float>& stageInput, int genre,
                         double sampleRate, int block);

// The trim the trials find (they render the stage input one after another). stop, drop: null,
// or flags that, once raised, end the trials at once; the trim must then be dropped.
BreathTrim runBreathSearch(BreathSearch& search, const std::atomic<bool>* stop = nullptr,
                           const std::atomic<bool>* drop = nullptr);

// The breath stage's two fields from the trim found.
void applyBreathTrim(const BreathTrim& found, chain::Settings& settings) noexcept;

}  // namespace zd::fit
