#pragma once
// The on/off crossfade that a switchable processor carries: the owner sets the
// target (1 on, 0 off), the processor moves the current wet share towards it by
// `step` per sample and mixes dry and processed audio with the per-sample ramp.
// Used on the owner's audio thread only.

namespace zd {

struct OnOffFade {
  float current = 0.0f;  // wet share now, 0..1
  float target = 0.0f;   // 1 when enabled, 0 when not
  float step = 0.0f;     // change per sample, set by the owner's prepare

  // Fully off: nothing to mix and nothing to advance; the owner skips its work.
  bool fullyOff() const noexcept { return current <= 0.0f && target <= 0.0f; }

  // The wet share of sample i of the block just advanced over.
  struct Ramp {
    float start = 0.0f;
    float increment = 0.0f;
    float at(int i) const noexcept { return start + static_cast<float>(i + 1) * increment; }
  };

  // Moves `current` towards `target` by step × frames without passing it and
  // returns the ramp from the old value to the new one.
  Ramp advance(int frames) noexcept {
    const float old = current;
    const float move = step * static_cast<float>(frames > 0 ? frames : 0);
    float next = old;
    if (old < target) {
      next = old + move < target ? old + move : target;
    } else if (old > target) {
      next = old - move > target ? old - move : target;
    }
    current = next;
    return Ramp{old, frames > 0 ? (next - old) / static_cast<float>(frames) : 0.0f};
  }
};

}  // namespace zd

namespace zd::suite {
using OnOffFade = zd::OnOffFade;
}  // namespace zd::suite
