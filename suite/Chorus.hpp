#pragma once
// zd::suite::Chorus: the chorus: takes the engine's send level.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Chorus {
  double sampleRate = 48000.0;
  OnOffFade fade;
  float sendLevel = 1.0f;  // the engine's send, 0..1

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  void clear() noexcept;
};

}  // namespace zd::suite
