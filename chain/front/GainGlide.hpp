#pragma once
// A gain that glides once per 32-frame chunk toward its target and ramps linearly inside the
// chunk, ending each chunk exactly on the chunk's new value. The chain's input and output gains.
#include <cstdint>

#include "dsp/AudioBlock.hpp"

namespace zd::chain {

struct GainGlide {
  int32_t channels = 2;
  float coefficient = 0.0f;  // per chunk
  float current = 1.0f;
  float target = 1.0f;

  void prepare(double sampleRate) noexcept;
  void set(float gain, bool force) noexcept;
  void process(AudioBlock block, int frames) noexcept;
};

}  // namespace zd::chain
