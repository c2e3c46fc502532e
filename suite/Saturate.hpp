#pragma once
// zd::suite::Saturate: the saturate module: its automatic drive follows 20 ms peak blocks.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Saturate {
  double sampleRate = 48000.0;
  OnOffFade fade;
  float peak = 0.0f;     // the current 20 ms block's peak
  int32_t counter = 0;   // samples into the block

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void autoDrive() noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  void clear() noexcept;
};

}  // namespace zd::suite
