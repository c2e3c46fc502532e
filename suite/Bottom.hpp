#pragma once
// zd::suite::Bottom: the low-end module: follows the rack's pitch.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Bottom {
  double sampleRate = 48000.0;
  OnOffFade fade;
  float f0 = 0.0f;  // Hz, the rack's pitch median
  int32_t feedCounter = 0;  // samples fed since the last analyseBlock

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void feed(float left, float right) noexcept;
  void analyseBlock() noexcept;
  void followPitch() noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  void reset() noexcept;
};

}  // namespace zd::suite
