#pragma once
// Fills a key capture through its own feed, as a feeder would: a restart at the input rate,
// 1024-frame blocks, then the end of the input.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fit/learn/ListenCapture.hpp"

namespace zd::test {

// True when the capture completed (state 2).
inline bool fillCapture(zd::fit::ListenCapture& capture, const std::vector<float>& input, double rate) {
  capture.restart(rate);
  capture.state.store(zd::fit::kCaptureRunning);
  for (size_t at = 0; at < input.size(); at += 1024) {
    const auto count = static_cast<uint32_t>(std::min<size_t>(1024, input.size() - at));
    if (capture.feed(input.data() + at, nullptr, count)) return true;
  }
  static const float kZeros[256] = {};
  capture.endOfInput.store(true);
  return capture.feed(kZeros, nullptr, 256);
}

}  // namespace zd::test
