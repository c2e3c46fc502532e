#pragma once
// zd::master::Engine: the master chain on the master bus. So far: its preparation and the
// look-ahead of its limiter, which the plug-in counts in its latency and sizes its master
// look-ahead lines by. The chain itself joins it later.
//
// Threads: prepare runs on the plug-in's main thread.
#include <cstdint>

namespace zd::master {

class Engine {
 public:
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void prepare(double sampleRate);

  double sampleRate() const noexcept { return sampleRate_; }
  // The limiter's look-ahead: max(8, lround(0.003 fs)) samples.
  int32_t lookahead() const noexcept { return lookahead_; }

 private:
  double sampleRate_ = 48000.0;
  int32_t lookahead_ = 144;
};

}  // namespace zd::master
