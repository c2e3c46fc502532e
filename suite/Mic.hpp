#pragma once
// zd::suite::Mic: the mic module: its automatic low cut follows the rack's pitch; the rack prepares and configures it inline.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Mic {
  double sampleRate = 48000.0;
  OnOffFade fade;
  float f0 = 0.0f;          // Hz, the rack's pitch median (0: none)
  float targetCut = 0.0f;   // log2 of the low cut in Hz it glides to
  bool autoCut = false;     // mic_autocut
  float lowCut = 80.0f;     // mic_hpf, Hz

  // The rack's inline prepare.
  void prepareFor(double rate) noexcept;
  // Redesigns the filters (force: even when the settings did not move).
  void design(bool force) noexcept;
  void clearFilters() noexcept;
  void process(AudioBlock& block, int frames) noexcept;
};

}  // namespace zd::suite
