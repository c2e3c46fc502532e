#pragma once
// zd::suite::PitchShiftLine: a pitch shifter of two delay taps sweeping a window of W samples
// half a window apart, crossfaded with a raised cosine so the tap that wraps is silent.
// A ratio above 1 raises the pitch. prepare allocates; process never does.
#include <cmath>
#include <cstdint>

#include "dsp/DelayRing.hpp"

namespace zd::suite {

class PitchShiftLine {
 public:
  // window: W in samples (> 0); maxBaseDelay: the largest base delay D the user passes.
  void prepare(float window, int maxBaseDelay) {
    window_ = window;
    inverse_ = 1.0f / window;
    line_.prepare(maxBaseDelay + static_cast<int>(std::ceil(window)) + 4);
    phase_ = 0.5f;
  }

  // window: W in samples (> 0); ringLength: the ring its user asks for, base delays and window
  // included.
  void prepareRing(float window, int ringLength) {
    window_ = window;
    inverse_ = 1.0f / window;
    line_.prepare(ringLength);
    phase_ = 0.5f;
  }

  std::uint32_t size() const noexcept { return line_.size(); }

  void clear() noexcept {
    line_.clear();
    phase_ = 0.5f;
  }

  float phase() const noexcept { return phase_; }

  // Starts the taps' sweep again from the middle of the window; the history stays.
  void restartPhase() noexcept { phase_ = 0.5f; }

  // Keeps the history current while the shifter is not listened to; the phase stays.
  void write(float x) noexcept { line_.write(x); }

  float process(float x, float ratio, float baseDelay) noexcept {
    line_.write(x);
    phase_ += (1.0f - ratio) * inverse_;
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
    } else if (phase_ < 0.0f) {
      phase_ += 1.0f;
    }
    constexpr float kTwoPi = 6.28318530717958647692f;
    const float c = std::cos(kTwoPi * phase_);
    const float other = phase_ < 0.5f ? phase_ + 0.5f : phase_ - 0.5f;
    const float a = line_.cubic(baseDelay + window_ * phase_);
    const float b = line_.cubic(baseDelay + window_ * other);
    return a * (0.5f - 0.5f * c) + b * (0.5f + 0.5f * c);
  }

 private:
  DelayRing line_;
  float window_ = 1.0f;
  float inverse_ = 1.0f;
  float phase_ = 0.5f;
};

}  // namespace zd::suite
