#pragma once
// A parameter ramp of the master chain (input gain, output gain, width, LOW blend): the value
// moves toward its target once per process call, by at most step × frames and never past it,
// and is interpolated inside the call so that the last sample carries the new value exactly.
//
// Threads: a plain value owned by its engine.
#include <cstdint>

namespace zd::master {

struct Ramp {
  float current = 1.0f;
  float target = 1.0f;
  float step = 0.0f;  // per sample

  // The block's values: sample j of n gets old + (j + 1)(next - old)/n, the last one next.
  struct Span {
    float old = 1.0f;
    float next = 1.0f;
    int32_t frames = 0;
    bool still() const noexcept { return old == next; }
    float at(int32_t j) const noexcept {
      return j + 1 >= frames ? next : old + static_cast<float>(j + 1) * (next - old) / static_cast<float>(frames);
    }
  };

  void jump(float value) noexcept { current = target = value; }

  Span advance(int32_t frames) noexcept {
    const float old = current;
    const float move = step * static_cast<float>(frames > 0 ? frames : 0);
    if (old < target) {
      current = old + move < target ? old + move : target;
    } else if (old > target) {
      current = old - move > target ? old - move : target;
    }
    return Span{old, current, frames};
  }
};

}  // namespace zd::master
