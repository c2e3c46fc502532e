/*
 * Holds the state every plug-in shares and the defaults for what a subclass leaves out. The host's
 * choices reach the constructor through a per-thread record instead of arguments; later changes
 * are stored first and then announced to the subclass.
 */
#include "host/Plugin.hpp"

namespace DISTRHO {

namespace {
// Per thread, so that tests on several threads can build instances side by side.
thread_local InstanceSetup tNextSetup;
}  // namespace

void setNextInstanceSetup(const InstanceSetup& setup) { tNextSetup = setup; }

InstanceSetup nextInstanceSetup() { return tNextSetup; }

// Reads the setup of the constructing thread. If none was stored there, the defaults apply: 48000
// Hz, 512 frames, not a dummy.
Plugin::Plugin(uint32_t parameterCount, uint32_t programCount, uint32_t stateCount)
    : parameterCount_(parameterCount),
      programCount_(programCount),
      stateCount_(stateCount),
      sampleRate_(tNextSetup.sampleRate),
      bufferSize_(tNextSetup.bufferSize),
      dummy_(tNextSetup.dummy) {}

Plugin::~Plugin() = default;

// Relaxed order makes each field atomic on its own but sets no order between the two.
void Plugin::setLatency(uint32_t frames) noexcept {
  latency_.store(frames, std::memory_order_relaxed);
  latencyReports_.fetch_add(1, std::memory_order_relaxed);
}

void Plugin::initAudioPort(bool input, uint32_t index, AudioPort& port) {
  // Plain numbered ports for a plug-in that does not describe its own.
  const std::string n = std::to_string(index + 1);
  port.hints = 0;
  port.name = (input ? "Audio Input " : "Audio Output ") + n;
  port.symbol = (input ? "audio_in_" : "audio_out_") + n;
}

void Plugin::initPortGroup(uint32_t groupId, PortGroup& group) {
  (void)groupId;
  (void)group;
}

void Plugin::initState(uint32_t index, State& state) {
  std::string key;
  std::string value;
  // A virtual call, so a subclass that overrides only the string form is still reached. The key
  // then doubles as the label.
  initState(index, key, value);
  state.key = key;
  state.defaultValue = value;
  state.label = key;
}

void Plugin::initState(uint32_t index, std::string& stateKey, std::string& defaultStateValue) {
  (void)index;
  (void)stateKey;
  (void)defaultStateValue;
}

std::string Plugin::getState(const char* key) const {
  (void)key;
  return std::string();
}

void Plugin::setState(const char* key, const char* value) {
  (void)key;
  (void)value;
}

void Plugin::hostSetSampleRate(double sampleRate) {
  // Stored before the call, so an override that asks getSampleRate gets the new rate.
  sampleRate_.store(sampleRate, std::memory_order_relaxed);
  sampleRateChanged(sampleRate);
}

void Plugin::hostSetBufferSize(uint32_t bufferSize) {
  bufferSize_.store(bufferSize, std::memory_order_relaxed);
  bufferSizeChanged(bufferSize);
}

}  // namespace DISTRHO
