// The default output device through RtAudio. RtAudio reports trouble by exceptions; they are
// caught here, at the edge, and become "no device" so that the silent clock takes over.
#include <rtaudio/RtAudio.h>

#include <atomic>
#include <exception>
#include <string>

#include "dsp/DenormalGuard.hpp"
#include "host/Plugin.hpp"
#include "host/app/AudioOutput.hpp"

namespace zd::app {

namespace {

constexpr unsigned kRate = 48000;
constexpr unsigned kFrames = 512;

class RtAudioOutput final : public AudioOutput {
 public:
  bool open(const char* streamName) {
    try {
      audio_.showWarnings(false);
      // With no sound card RtAudio reports zero devices rather than failing.
      if (audio_.getDeviceCount() == 0) return false;
      const unsigned device = audio_.getDefaultOutputDevice();
      RtAudio::DeviceInfo info = audio_.getDeviceInfo(device);
      if (!info.probed || info.outputChannels < 2) return false;
      deviceName_ = info.name;
      RtAudio::StreamParameters out;
      out.deviceId = device;
      out.nChannels = 2;
      out.firstChannel = 0;
      RtAudio::StreamOptions options;
      options.flags = RTAUDIO_NONINTERLEAVED;
      options.streamName = streamName;  // the JACK client name when RtAudio plays through JACK
      unsigned frames = kFrames;
      audio_.openStream(&out, nullptr, RTAUDIO_FLOAT32, kRate, &frames, &RtAudioOutput::process, this, &options);
      frames_ = frames;
      rate_ = audio_.getStreamSampleRate();
      if (rate_ <= 0.0) rate_ = kRate;
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  ~RtAudioOutput() override {
    stop();
    try {
      if (audio_.isStreamOpen()) audio_.closeStream();
    } catch (const std::exception&) {
    }
  }

  double sampleRate() const override { return rate_; }
  uint32_t bufferSize() const override { return frames_; }
  DISTRHO::SoundOutput kind() const override { return DISTRHO::SoundOutput::DefaultDevice; }
  std::string description() const override {
    return "audio through RtAudio on \"" + deviceName_ + "\" (" + std::to_string(static_cast<long>(rate_)) + " Hz, " +
           std::to_string(frames_) + " frames)";
  }

  bool start(DISTRHO::Plugin& plugin) override {
    plugin_.store(&plugin, std::memory_order_release);
    try {
      audio_.startStream();
      return true;
    } catch (const std::exception&) {
      plugin_.store(nullptr, std::memory_order_release);
      return false;
    }
  }

  void stop() override {
    try {
      if (audio_.isStreamRunning()) audio_.stopStream();
    } catch (const std::exception&) {
    }
    plugin_.store(nullptr, std::memory_order_release);
  }

 private:
  static int process(void* outputBuffer, void*, unsigned frames, double, RtAudioStreamStatus, void* user) {
    auto* self = static_cast<RtAudioOutput*>(user);
    zd::DenormalGuard guard;
    // Non-interleaved: the left channel's frames, then the right channel's.
    float* left = static_cast<float*>(outputBuffer);
    float* outputs[2] = {left, left + frames};
    DISTRHO::Plugin* plugin = self->plugin_.load(std::memory_order_acquire);
    if (plugin != nullptr) {
      plugin->run(nullptr, outputs, frames);
    } else {
      for (unsigned i = 0; i < 2 * frames; ++i) left[i] = 0.0f;
    }
    return 0;
  }

  RtAudio audio_;
  std::string deviceName_;
  double rate_ = kRate;
  uint32_t frames_ = kFrames;
  std::atomic<DISTRHO::Plugin*> plugin_{nullptr};
};

}  // namespace

std::unique_ptr<AudioOutput> openRtAudioOutput(const char* streamName) {
  try {
    auto output = std::make_unique<RtAudioOutput>();
    if (!output->open(streamName)) return nullptr;
    return output;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace zd::app
