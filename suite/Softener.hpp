#pragma once
// zd::suite::Softener: the softener.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Softener {
  double sampleRate = 48000.0;
  OnOffFade fade;

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  void clear() noexcept;
};

}  // namespace zd::suite
