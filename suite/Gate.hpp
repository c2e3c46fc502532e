#pragma once
// zd::suite::Gate: the gate: fills its per-sample gain array on every block; the rack applies it first in processPre.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Gate {
  double sampleRate = 48000.0;
  OnOffFade fade;
  int lookahead = 0;
  float gains[kMaxBlockFrames] = {};  // this block's gain per sample, filled by detect

  void prepare(double rate, int lookaheadSamples) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Fills gains[0, frames) for this block (unity until the gate's detector lands).
  void detect(const float* left, const float* right, int frames) noexcept;
  void clear() noexcept;
};

}  // namespace zd::suite
