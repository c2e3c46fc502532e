#pragma once
// zd::suite::VocalFx: the vocal FX lane: keeps its own copy of the rows it reads; the rack configures it inline.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstddef>
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct VocalFx {
  double sampleRate = 48000.0;
  OnOffFade fade;
  static constexpr std::size_t kRows = ParamBlock::kSize - idx::vfxFirst;
  float params[kRows] = {};  // suite indices 109..367

  void prepare(double rate) noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  void reset() noexcept;
};

}  // namespace zd::suite
