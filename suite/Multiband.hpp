#pragma once
// zd::suite::Multiband: the multiband compressor. A band-count change while it sounds waits in its pending block.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Multiband {
  double sampleRate = 48000.0;
  OnOffFade fade;
  int bandCount = 3;
  ParamBlock storedParams;   // the block waiting for a rebuild
  bool rebuildPending = false;

  void prepare(double rate) noexcept;
  // The band count that mb_bands selects: 3, 4, 6, 8 or 16.
  static int bandCountFor(float value) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void feed(const float* left, const float* right, int frames) noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  void clear() noexcept;
};

}  // namespace zd::suite
