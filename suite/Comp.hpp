#pragma once
// zd::suite::Comp: the compressor: keeps the mic level change that its automatic make-up follows.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Comp {
  double sampleRate = 48000.0;
  OnOffFade fade;
  float keyLevelShift = 0.0f;  // dB, the mic's estimated level change

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void feedKey(const float* left, const float* right, int frames) noexcept;
  void autoMakeup() noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  void clear() noexcept;
};

}  // namespace zd::suite
