#pragma once
// zd::suite::Hiss: hiss reduction: analyses every block; its settings are written by the rack.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Hiss {
  double sampleRate = 48000.0;
  OnOffFade fade;
  int lookahead = 0;
  float gains[8][kMaxBlockFrames] = {};  // per band and sample

  void prepare(double rate, int lookaheadSamples) noexcept;
  void analyse(const float* left, const float* right, int frames) noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  void reset() noexcept;
};

}  // namespace zd::suite
