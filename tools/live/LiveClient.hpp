#pragma once
// A live tool's JACK client: two input and two output ports, a process callback that hands
// each period to the tool's render in place, and the figures a run ends with (callbacks,
// xruns, the worst and mean callback time as a share of the period, allocations on the
// callback thread). Opened with JackNoStartServer: it never starts a server.
//
// Per period the callback marks its thread for the allocation counter, holds one
// DenormalGuard, fills the period from the input file (silence after its end) or the input
// ports, lets the tool render it, and keeps what came out for the recording.
// SIGINT and SIGTERM, once the client is opened, ask the run to stop; finish then deactivates
// and closes.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/jack/JackApi.hpp"
#include "zuzo/AudioBuffer.hpp"

namespace zd::live {

class LiveClient {
 public:
  // Renders one period in place; left and right hold the period's input on entry. Runs on
  // the callback thread: no allocation, lock, log or exception.
  using Render = void (*)(void* context, float* left, float* right, uint32_t frames);

  explicit LiveClient(std::string tool) : tool_(std::move(tool)) {}
  LiveClient(const LiveClient&) = delete;
  LiveClient& operator=(const LiveClient&) = delete;

  // Catches SIGINT and SIGTERM, loads libjack and opens the client; false, with the line
  // printed, when no server answered.
  bool open(const std::string& name);
  double rate() const noexcept { return rate_; }
  uint32_t period() const;
  void close();

  // Plays the buffer (mono on both sides) from the first callback on in place of the input ports.
  void play(const AudioBuffer& input);
  // Keeps up to this long (plus a period) of what the callback produced.
  void record(double seconds);

  // Registers the ports and the callbacks; false, with the line printed and the client
  // closed, when JACK refuses them.
  bool registerPorts(Render render, void* context);
  // Activates and joins the physical ports when asked; false, with the line printed and the
  // client closed, when JACK does not activate the client.
  bool start(bool connectPhysical);
  // Until a signal, or until `seconds` (when above 0) were played.
  bool running(double seconds) const;
  // Deactivates, closes and prints the figures line.
  void finish();

  // The mean callback time as a share of the period: wall clock, and the callback thread's
  // own CPU time (what a loaded machine's preemption leaves out).
  double meanShare() const { return mean(shareSum_); }
  double meanCpuShare() const { return mean(cpuShareSum_); }
  AudioBuffer recording() const;

 private:
  static int process(jack_nframes_t frames, void* arg);
  static void renderPeriod(LiveClient* live, jack_nframes_t frames);
  static int xrun(void* arg);
  double mean(double sum) const { return callbacks_.load() > 0 ? sum / static_cast<double>(callbacks_.load()) : 0.0; }

  std::string tool_;
  jack::JackApi api_;
  jack_client_t* client_ = nullptr;
  jack_port_t* in_[2] = {nullptr, nullptr};
  jack_port_t* out_[2] = {nullptr, nullptr};
  double rate_ = 48000.0;
  Render render_ = nullptr;
  void* context_ = nullptr;

  const float* inputLeft_ = nullptr;
  const float* inputRight_ = nullptr;
  int64_t inputFrames_ = 0;
  std::vector<float> recordLeft_, recordRight_;
  int64_t recorded_ = 0;

  int64_t played_ = 0;  // frames the callback produced
  std::atomic<int64_t> playedFrames_{0};
  std::atomic<long> callbacks_{0};
  std::atomic<long> xruns_{0};
  // Callback thread; read after deactivation.
  double worstShare_ = 0.0;
  double shareSum_ = 0.0;
  double cpuShareSum_ = 0.0;
};

}  // namespace zd::live
