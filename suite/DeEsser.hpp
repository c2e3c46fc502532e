#pragma once
// zd::suite::DeEsser: the de-esser module, around the shared sibilance detector that the rack's listen pass also steps.
// This form carries the module's fade and the fields the rack writes and leaves the audio as it
// is; the module's own processing takes its place. Nothing here allocates after prepare.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/DeEsser.hpp"
#include "dsp/OnOffFade.hpp"
#include "suite/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct DeEsser {
  double sampleRate = 48000.0;
  OnOffFade fade;
  zd::DeEsser detector;

  void prepare(double rate);
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Follows the sibilance frequency from one mid sample and the detector's readings.
  void autoFrequency(float mid, float levelDb, float amount) noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  void clear() noexcept;
};

}  // namespace zd::suite
