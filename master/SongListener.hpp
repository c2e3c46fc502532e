#pragma once
// zd::master::SongListener: listens to the whole song on the master bus. So far the plug-in
// needs its lifecycle and its answer to a rate change; the listen itself joins it later.
//
// Threads: prepare runs on the plug-in's main thread.
#include <atomic>
#include <cstdint>

namespace zd::master {

class SongListener {
 public:
  enum State : int32_t { kIdle = 0, kListening = 1, kAnalysing = 2 };

  SongListener() = default;
  SongListener(const SongListener&) = delete;
  SongListener& operator=(const SongListener&) = delete;

  // True when the rate changed while a listen was running (listening or analysing); that
  // listen is then reset.
  bool prepare(double sampleRate);

  double sampleRate() const noexcept { return sampleRate_; }
  int32_t state() const noexcept { return state_.load(); }

 private:
  double sampleRate_ = 0.0;
  std::atomic<int32_t> state_{kIdle};
};

}  // namespace zd::master
