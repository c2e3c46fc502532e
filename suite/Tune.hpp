#pragma once
// zd::suite::Tune: the tune module. Its latency is 40 ms, or none while it tracks without delay.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Tune {
  double sampleRate = 48000.0;
  OnOffFade fade;
  bool tracking = false;  // tracking > 0.5

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void feed(const float* left, const float* right, int frames) noexcept;
  int latencySamples() const noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  void reset() noexcept;
};

}  // namespace zd::suite
