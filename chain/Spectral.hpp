#pragma once
// zd::chain::Spectral: the chain's spectral repair (a short-time Fourier processor that
// delays the audio by one frame). Here so far: its sizes, the switches and strengths its
// owner writes, and what the engine's latency bookkeeping reads; the frame pipeline joins it
// later.
#include <cstdint>

#include "chain/Settings.hpp"

namespace zd::chain {

class Spectral {
 public:
  // Written by the owner, then update().
  int32_t onSwitch = 1;     // the Spectral On parameter
  float resonance = 1.0f;   // the four repair strengths, 1 = 100 %
  float noise = 1.0f;
  float room = 1.0f;
  float breath = 1.0f;

  // Written by the engine's update.
  Settings settings;
  bool enabled = false;     // the block asks for the repair and the chain is on

  // Allocates; frame length N = 2048 (fs <= 50 kHz), 4096 (<= 100 kHz), else 8192.
  void prepare(int32_t channels, double sampleRate);
  void reset();
  // Recomputes the working depths from the settings copy and the strengths.
  void update();

  int32_t frameLength() const noexcept { return frameLength_; }
  int32_t latency() const noexcept { return frameLength_; }
  // Some repair has a depth above 0.
  bool anyRepairActive() const noexcept { return anyActive_; }

 private:
  double sampleRate_ = 48000.0;
  int32_t channels_ = 2;
  int32_t frameLength_ = 2048;
  bool anyActive_ = true;
};

}  // namespace zd::chain
