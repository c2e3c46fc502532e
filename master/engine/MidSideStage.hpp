#pragma once
// The master's mid/side stage: the side signal blended toward its fourth-order high-pass
// (LOW, which keeps the lows centred) and scaled (WIDTH). At width 1 with no blend and both
// ramps still the audio is left exactly as it came; the high-pass keeps running on the side
// signal so that it is current when LOW comes on.
//
// Threads: a plain value owned by its engine; nothing here allocates or locks.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "master/engine/Ramp.hpp"

namespace zd::master {

class MidSideStage {
 public:
  static constexpr double kQ = 0.7071;

  // High-pass at min(0.4995 fs, 100 Hz) with LOW off in use; width 1, blend 0; states kept.
  void prepare(double sampleRate) noexcept;
  // hz 0 is off. The high-pass is redesigned only for a move of more than 0.5 Hz, from a
  // cleared state when immediate or when it was off; the frequency in use is hz either way.
  void setLow(float hz, bool immediate) noexcept;
  void setWidth(float gain, bool immediate) noexcept;
  void clear() noexcept;
  void process(AudioBlock block, int32_t frames) noexcept;

  float lowInUse() const noexcept { return lowInUse_; }
  const BiquadSection& sideHighPass(int32_t k) const noexcept { return side_[k]; }
  const Ramp& width() const noexcept { return width_; }
  const Ramp& blend() const noexcept { return blend_; }

 private:
  void design(double hz) noexcept;

  double sampleRate_ = 48000.0;
  BiquadSection side_[2];
  float lowInUse_ = 0.0f;
  Ramp width_;
  Ramp blend_{0.0f, 0.0f, 0.0f};
};

}  // namespace zd::master
