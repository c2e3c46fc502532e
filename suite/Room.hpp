#pragma once
// zd::suite::Room: the room: runs in processPost on the send the rack wrote into its inputs.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Room {
  double sampleRate = 48000.0;
  OnOffFade fade;

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Adds the room of the sent signal (the inputs) to block.
  void process(const float* inputLeft, const float* inputRight, AudioBlock& block, int frames) noexcept;
  void reset() noexcept;
};

}  // namespace zd::suite
