// JACK client loaded at run time: the application runs on machines without JACK, and it
// never starts a server of its own (JackNoStartServer).
#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include "dsp/DenormalGuard.hpp"
#include "host/Plugin.hpp"
#include "host/app/AudioOutput.hpp"

namespace zd::app {

namespace {

// The few libjack entry points the client needs, looked up in the loaded library.
struct JackApi {
  void* library = nullptr;
  decltype(&jack_client_open) clientOpen = nullptr;
  decltype(&jack_client_close) clientClose = nullptr;
  decltype(&jack_get_sample_rate) getSampleRate = nullptr;
  decltype(&jack_get_buffer_size) getBufferSize = nullptr;
  decltype(&jack_port_register) portRegister = nullptr;
  decltype(&jack_port_get_buffer) portGetBuffer = nullptr;
  decltype(&jack_port_name) portName = nullptr;
  decltype(&jack_set_process_callback) setProcessCallback = nullptr;
  decltype(&jack_set_buffer_size_callback) setBufferSizeCallback = nullptr;
  decltype(&jack_activate) activate = nullptr;
  decltype(&jack_deactivate) deactivate = nullptr;
  decltype(&jack_get_ports) getPorts = nullptr;
  decltype(&jack_connect) connect = nullptr;
  decltype(&jack_free) free = nullptr;
  decltype(&jack_set_error_function) setErrorFunction = nullptr;
  decltype(&jack_set_info_function) setInfoFunction = nullptr;

  template <typename F>
  bool find(F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(library, name));
    return fn != nullptr;
  }

  bool load() {
    library = dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    bool ok = find(clientOpen, "jack_client_open") && find(clientClose, "jack_client_close") &&
              find(getSampleRate, "jack_get_sample_rate") && find(getBufferSize, "jack_get_buffer_size") &&
              find(portRegister, "jack_port_register") && find(portGetBuffer, "jack_port_get_buffer") &&
              find(portName, "jack_port_name") && find(setProcessCallback, "jack_set_process_callback") &&
              find(activate, "jack_activate") && find(deactivate, "jack_deactivate") &&
              find(getPorts, "jack_get_ports") && find(connect, "jack_connect") && find(free, "jack_free");
    find(setBufferSizeCallback, "jack_set_buffer_size_callback");
    find(setErrorFunction, "jack_set_error_function");
    find(setInfoFunction, "jack_set_info_function");
    if (!ok) {
      dlclose(library);
      library = nullptr;
    }
    return ok;
  }
};

void quietJackMessage(const char*) {}

void printJackError(const char* text) { std::fprintf(stderr, "JACK: %s\n", text); }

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
  void connectToPlayback() {
    const char** ports = api_.getPorts(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (ports == nullptr) return;
    for (int i = 0; i < 2 && ports[i] != nullptr; ++i) {
      api_.connect(client_, api_.portName(out_[i]), ports[i]);
    }
    api_.free(ports);
  }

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
  // Without a server libjack explains at length why it cannot connect; that is the
  // expected case here, so the attempt stays quiet.
  if (api.setErrorFunction) api.setErrorFunction(quietJackMessage);
  if (api.setInfoFunction) api.setInfoFunction(quietJackMessage);
  jack_status_t status{};
  jack_client_t* client = api.clientOpen(clientName, JackNoStartServer, &status);
  if (client == nullptr) return nullptr;
  if (api.setErrorFunction) api.setErrorFunction(printJackError);
  return std::make_unique<JackOutput>(api, client, clientName);
}

}  // namespace zd::app
