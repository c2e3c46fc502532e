#pragma once
// zd::suite::PendingValue: a value the rack's analysis found (a new pitch median, the mic's level
// change), on its way to the module that uses it. The rack hands it over a fixed number of
// samples after the sample that completed it, so it takes effect at the same place in the
// stream however the host cuts the stream into calls. A plain value on the rack's thread.
#include <cstdint>

namespace zd::suite {

struct PendingValue {
  float value = 0.0f;
  int32_t countdown = -1;  // samples until the value is due; -1: none pending

  void schedule(float v, int32_t samples) noexcept {
    value = v;
    countdown = samples;
  }
  void clear() noexcept { countdown = -1; }
  // True when the value is due at the next sample; take() then hands it over.
  bool due() const noexcept { return countdown == 0; }
  float take() noexcept {
    countdown = -1;
    return value;
  }
  // For a module that takes the value sample by sample: true at the sample it is due (read
  // value then).
  bool arrives() noexcept {
    if (countdown < 0) return false;
    if (countdown == 0) {
      countdown = -1;
      return true;
    }
    --countdown;
    return false;
  }
  // Moves the countdown over samples that the module has processed.
  void elapse(int32_t samples) noexcept {
    if (countdown > 0) countdown = countdown > samples ? countdown - samples : 0;
  }
};

}  // namespace zd::suite
