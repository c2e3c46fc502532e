// Standalone entry point: without a display it says so and ends before touching audio;
// else it opens the window first (a display that refuses it ends the program with one line,
// before any audio library had a word), then the audio output, creates the plug-in for its
// rate and block size, describes and activates it, gives it to the window and runs the user
// interface on the main thread until the window closes, and stops on SIGINT or SIGTERM too.
// Shutdown order: the UI destroyed (which stops playback), audio stopped, plug-in
// deactivated, plug-in destroyed, the window closed.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/Plugin.hpp"
#include "host/app/AudioOutput.hpp"
#include "host/app/Texts.hpp"
#include "host/window/GlfwHost.hpp"

namespace {

std::atomic<bool> gQuit{false};

extern "C" void onQuitSignal(int) { gQuit.store(true); }

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// What the host learns of the plug-in before it runs it.
struct Description {
  std::vector<DISTRHO::AudioPort> outputs;
  std::vector<DISTRHO::Parameter> parameters;
  std::vector<DISTRHO::State> states;
};

Description describe(DISTRHO::Plugin& plugin) {
  Description d;
  // This host has two audio outputs and no audio inputs.
  d.outputs.resize(2);
  for (uint32_t i = 0; i < 2; ++i) plugin.initAudioPort(false, i, d.outputs[i]);
  d.parameters.resize(plugin.getParameterCount());
  for (uint32_t i = 0; i < plugin.getParameterCount(); ++i) plugin.initParameter(i, d.parameters[i]);
  d.states.resize(plugin.getStateCount());
  for (uint32_t i = 0; i < plugin.getStateCount(); ++i) plugin.initState(i, d.states[i]);
  return d;
}

std::unique_ptr<zd::app::AudioOutput> openOutput() {
  if (auto jack = zd::app::openJackOutput(zd::app::texts::kClientName)) return jack;
  if (auto rt = zd::app::openRtAudioOutput(zd::app::texts::kClientName)) return rt;
  return zd::app::openSilentClock(48000.0, 512);
}

}  // namespace

int main() {
  // The program is its window: with nowhere to show it, no audio client is opened at all.
  if (!DISTRHO::displayAvailable()) {
    std::fprintf(stderr, "%s\n", zd::app::texts::kNoDisplay);
    return 1;
  }
  // Before the window: once it shows, whoever sees it may ask the program to stop, and the
  // window's own set-up takes a while after it is mapped.
  installSignalHandlers();
  std::unique_ptr<DISTRHO::GlfwHost> window = DISTRHO::GlfwHost::open(nullptr, zd::app::texts::kWindowTitle);
  if (!window) {
    const std::string reason = DISTRHO::GlfwHost::openFailure();
    if (reason.empty())
      std::fprintf(stderr, "%s", zd::app::texts::kNoWindow);
    else
      std::fprintf(stderr, zd::app::texts::kNoWindowBecause, reason.c_str());
    return 1;
  }

  std::unique_ptr<zd::app::AudioOutput> output = openOutput();

  DISTRHO::InstanceSetup setup;
  setup.sampleRate = output->sampleRate();
  setup.bufferSize = output->bufferSize();
  setup.dummy = false;
  DISTRHO::setNextInstanceSetup(setup);

  std::unique_ptr<DISTRHO::Plugin> plugin;
  try {
    plugin.reset(DISTRHO::createPlugin());
  } catch (const std::exception& e) {
    std::fprintf(stderr, zd::app::texts::kPluginFailed, e.what());
    return 1;
  }
  if (!plugin) {
    std::fprintf(stderr, zd::app::texts::kPluginFailed, "no plug-in object");
    return 1;
  }

  Description description = describe(*plugin);
  (void)description;
  plugin->activate();

  if (!output->start(*plugin)) {
    std::fprintf(stderr, "%s", zd::app::texts::kAudioFailed);
    output.reset();
    output = zd::app::openSilentClock(setup.sampleRate, setup.bufferSize);
    if (!output->start(*plugin)) {
      std::fprintf(stderr, "%s", zd::app::texts::kClockFailed);
      plugin->deactivate();
      plugin.reset();
      return 1;
    }
  }
  std::fprintf(stderr, zd::app::texts::kAudioLine, output->description().c_str());
  window->attach(plugin.get(), output->kind());
  // Returns once the window is closed or a signal asked to quit; the UI is gone then.
  const bool windowRan = window->run(gQuit);
  if (!windowRan) std::fprintf(stderr, "%s", zd::app::texts::kUiFailed);

  output->stop();
  plugin->deactivate();
  plugin.reset();
  output.reset();
  return windowRan ? 0 : 1;
}
