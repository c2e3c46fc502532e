#pragma once
// zd::suite::Rack: the Suite module rack, the vocal chain's insert. The plug-in owns one,
// prepares it at every preparation and points its chain engine at it.
//
// Threads: prepare runs on the plug-in's main thread while no block renders; the engine's
// calls come from the thread that renders the chain. The modules join the rack later; until
// then it holds its rate and the two latency figures its modules will take.
#include <cstdint>

#include "suite/ChainInsert.hpp"

namespace zd::suite {

class Rack final : public ChainInsert {
 public:
  Rack() = default;
  ~Rack() override = default;
  Rack(const Rack&) = delete;
  Rack& operator=(const Rack&) = delete;

  // fixedDelay: the chain engine's fixed delay in samples (two modules align to it);
  // limiterLatency: the rest of the engine's fixed path latency (the rack's limiter takes it).
  void prepare(double sampleRate, int32_t fixedDelay, int32_t limiterLatency);

  bool isActive() const override;
  void analyse(const float* left, const float* right, int frames) override;
  void listen(const float* left, const float* right, int frames) override;
  void setSend(float gain) override;
  int latency() const override;
  void processPre(AudioBlock& block, int frames) override;
  void processPost(AudioBlock& block, int frames) override;
  bool limit(AudioBlock& block, int frames, PeakMeter& meter) override;
  void reset() override;

  double sampleRate() const noexcept { return sampleRate_; }
  int32_t fixedDelay() const noexcept { return fixedDelay_; }
  int32_t limiterLatency() const noexcept { return limiterLatency_; }

 private:
  double sampleRate_ = 48000.0;
  int32_t fixedDelay_ = 0;
  int32_t limiterLatency_ = 0;
};

}  // namespace zd::suite
