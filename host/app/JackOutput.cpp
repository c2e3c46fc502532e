// JACK client loaded at run time: the application runs on machines without JACK, and it
// never starts a server of its own (JackNoStartServer).
#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include "dsp/DenormalGuard.hpp"
#include "host/Plugin.hpp"
#include "host/app/AudioOutput.hpp"
#include "host/jack/JackApi.hpp"

namespace zd::app {

namespace {

using zd::jack::JackApi;

class JackOutput final : public AudioOutput {
 public:
  JackOutput(JackApi api, jack_client_t* client, std::string name)
      : api_(api), client_(client), name_(std::move(name)) {
    rate_ = api_.getSampleRate(client_);
    frames_ = api_.getBufferSize(client_);
  }

  ~JackOutput() override {
    stop();
    api_.clientClose(client_);
    // The library stays loaded: RtAudio or JACK's own threads may still hold code in it.
  }

  double sampleRate() const override { return rate_; }
  uint32_t bufferSize() const override { return frames_.load(); }
  DISTRHO::SoundOutput kind() const override { return DISTRHO::SoundOutput::Jack; }
  std::string description() const override {
    return "audio through the JACK client \"" + name_ + "\" (" + std::to_string(static_cast<long>(rate_)) +
           " Hz, " + std::to_string(frames_.load()) + " frames)";
  }

  bool start(DISTRHO::Plugin& plugin) override {
    out_[0] = api_.portRegister(client_, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    out_[1] = api_.portRegister(client_, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    // The MIDI input is offered to other clients; no parameter maps a control change.
    midiIn_ = api_.portRegister(client_, "events_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (out_[0] == nullptr || out_[1] == nullptr || midiIn_ == nullptr) return false;
    plugin_.store(&plugin, std::memory_order_release);
    if (api_.setProcessCallback(client_, &JackOutput::process, this) != 0) return false;
    if (api_.setBufferSizeCallback) api_.setBufferSizeCallback(client_, &JackOutput::bufferSizeChanged, this);
    if (api_.activate(client_) != 0) return false;
    active_ = true;
    connectToPlayback();
    return true;
  }

  void stop() override {
    if (active_) {
      api_.deactivate(client_);
      active_ = false;
    }
    plugin_.store(nullptr, std::memory_order_release);
  }

 private:
  void connectToPlayback() { api_.connectPhysical(client_, out_, 2, JackPortIsInput); }

  // The plug-in only records the new size (its live path sizes itself at the next
  // preparation), so passing it on from JACK's thread is safe.
  static int bufferSizeChanged(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackOutput*>(arg);
    self->frames_ = frames;
    if (DISTRHO::Plugin* plugin = self->plugin_.load(std::memory_order_acquire)) plugin->hostSetBufferSize(frames);
    return 0;
  }

  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackOutput*>(arg);
    zd::DenormalGuard guard;
    float* outputs[2] = {static_cast<float*>(self->api_.portGetBuffer(self->out_[0], frames)),
                         static_cast<float*>(self->api_.portGetBuffer(self->out_[1], frames))};
    DISTRHO::Plugin* plugin = self->plugin_.load(std::memory_order_acquire);
    if (plugin != nullptr) {
      plugin->run(nullptr, outputs, frames);
    } else {
      for (float* out : outputs)
        for (jack_nframes_t i = 0; i < frames; ++i) out[i] = 0.0f;
    }
    return 0;
  }

  JackApi api_;
  jack_client_t* client_;
  std::string name_;
  double rate_ = 48000.0;
  std::atomic<uint32_t> frames_{512};
  jack_port_t* out_[2] = {nullptr, nullptr};
  jack_port_t* midiIn_ = nullptr;
  std::atomic<DISTRHO::Plugin*> plugin_{nullptr};
  bool active_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> openJackOutput(const char* clientName) {
  JackApi api;
  if (!api.load()) return nullptr;
  jack_client_t* client = api.openClient(clientName);
  if (client == nullptr) return nullptr;
  return std::make_unique<JackOutput>(api, client, clientName);
}

}  // namespace zd::app
