// The default output device through RtAudio. RtAudio reports trouble by exceptions; they are
// caught here, at the edge, and become "no device" so that the silent clock takes over.
// The libraries under it keep quiet: the user reads this program's one line on the output.
#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>

#include <atomic>
#include <exception>
#include <iostream>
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

// ALSA prints every failed lookup of its configuration (a machine without a sound card gets
// a dozen lines); its answers reach RtAudio as errors all the same.
extern "C" void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// RtAudio's constructor probes each of its back ends and prints their warnings before
// showWarnings can be switched off; std::cerr is muted while it runs.
class MutedCerr {
 public:
  MutedCerr() : state_(std::cerr.rdstate()) { std::cerr.setstate(std::ios::failbit); }
  ~MutedCerr() { std::cerr.clear(state_); }
  MutedCerr(const MutedCerr&) = delete;
  MutedCerr& operator=(const MutedCerr&) = delete;

 private:
  std::ios::iostate state_;
};

}  // namespace

std::unique_ptr<AudioOutput> openRtAudioOutput(const char* streamName) {
  snd_lib_error_set_handler(ignoreAlsaMessage);
  try {
    const MutedCerr muted;
    auto output = std::make_unique<RtAudioOutput>();
    if (!output->open(streamName)) return nullptr;
    return output;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace zd::app
