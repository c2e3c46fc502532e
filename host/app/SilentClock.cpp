// With no output device the plug-in still runs on a real-time clock: its audio thread keeps
// its timing, and the block it produces goes nowhere.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dsp/DenormalGuard.hpp"
#include "host/Plugin.hpp"
#include "host/app/AudioOutput.hpp"

namespace zd::app {

namespace {

class SilentClock final : public AudioOutput {
 public:
  SilentClock(double rate, uint32_t frames) : rate_(rate), frames_(frames), left_(frames), right_(frames) {}
  // The thread must be joined before the members go: the loop uses the buffers, and destroying a
  // joinable std::thread ends the program.
  ~SilentClock() override { stop(); }

  double sampleRate() const override { return rate_; }
  uint32_t bufferSize() const override { return frames_; }
  DISTRHO::SoundOutput kind() const override { return DISTRHO::SoundOutput::None; }
  std::string description() const override {
    return "no audio output device: running on a silent clock (" + std::to_string(static_cast<long>(rate_)) +
           " Hz, " + std::to_string(frames_) + " frames), nothing is heard";
  }

  bool start(DISTRHO::Plugin& plugin) override {
    // While a thread exists, a further start keeps it and its plug-in, ignoring the argument.
    if (thread_.joinable()) return true;
    // An earlier stop leaves the flag set, and the new loop would end before its first block.
    stop_.store(false);
    try {
      // The plug-in is held by reference, so it must outlive the thread, that is, until stop
      // returns.
      thread_ = std::thread([this, &plugin] { loop(plugin); });
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

  void stop() override {
    // The flag is read once per block, so the join can wait for the current run and sleep.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void loop(DISTRHO::Plugin& plugin) {
    zd::DenormalGuard guard;
    using Clock = std::chrono::steady_clock;
    // 512 frames at 48000 Hz give about 10.67 ms.
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames_ / rate_));
    auto deadline = Clock::now();
    float* outputs[2] = {left_.data(), right_.data()};
    while (!stop_.load()) {
      plugin.run(nullptr, outputs, frames_);
      // Absolute deadlines: a late block does not shift the ones after it.
      deadline += period;
      // A deadline already past returns at once, so late blocks run back to back until the clock
      // has caught up.
      std::this_thread::sleep_until(deadline);
    }
  }

  double rate_;
  uint32_t frames_;
  std::vector<float> left_;
  std::vector<float> right_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioOutput> openSilentClock(double sampleRate, uint32_t bufferSize) {
  return std::make_unique<SilentClock>(sampleRate, bufferSize);
}

}  // namespace zd::app
