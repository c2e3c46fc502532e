#pragma once
// zd::suite::MixContext: the in-the-mix context: listens to the vocal against the mix reference (null: the vocal alone). The rack configures it inline.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct MixContext {
  double sampleRate = 48000.0;
  OnOffFade fade;
  bool beat = false;  // ctx_role: Beat

  void prepare(double rate) noexcept;
  void feed(const float* vocalLeft, const float* vocalRight, const float* mixLeft, const float* mixRight,
            int frames) noexcept;
  void process(AudioBlock& block, const float* mixLeft, const float* mixRight, int frames) noexcept;
  void reset() noexcept;
};

}  // namespace zd::suite
