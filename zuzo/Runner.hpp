#pragma once
// The Vora job runner, as far as the plug-in object needs it today: it is constructed and
// destroyed with the plug-in, and its player runs inside the plug-in's audio callback. The
// worker, requests, status and the player itself join it later.
#include <cstdint>

namespace zd::prep {

class Runner {
 public:
  Runner() = default;
  ~Runner() = default;
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Audio thread: mixes the current take into the two (already zeroed) outputs. Nothing is
  // published yet, so it leaves them silent. Never locks or allocates.
  void renderPlayback(float* left, float* right, uint32_t frames, double sampleRate) noexcept {
    (void)left;
    (void)right;
    (void)frames;
    (void)sampleRate;
  }
};

}  // namespace zd::prep
