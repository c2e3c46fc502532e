#pragma once
// Base class of a plug-in object and the contract between it and the host that runs it.
//
// Threads: the host constructs, describes, activates and destroys the plug-in on its main
// thread; `run` is called on the audio thread only; parameter calls may come from the main
// thread or a host event thread at any time. The base's own fields are set by the host
// before the constructor runs (see InstanceSetup) and changed only through the host calls
// at the bottom, from the main thread.
#include <atomic>
#include <cstdint>
#include <string>

#include "host/Records.hpp"

namespace DISTRHO {

// What the host decides about an instance before it creates it. The host (or a test) stores
// it with setNextInstanceSetup on the thread that then calls createPlugin, so that the
// constructor's getSampleRate, getBufferSize and isDummyInstance already answer.
struct InstanceSetup {
  double sampleRate = 48000.0;
  uint32_t bufferSize = 512;
  bool dummy = false;  // an instance built only to read the description: it never processes
};

// Applies to every plug-in constructed afterwards on the calling thread.
void setNextInstanceSetup(const InstanceSetup& setup);
InstanceSetup nextInstanceSetup();

class Plugin {
 public:
  Plugin(uint32_t parameterCount, uint32_t programCount, uint32_t stateCount);
  virtual ~Plugin();

  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Facts the host set.
  double getSampleRate() const noexcept { return sampleRate_.load(std::memory_order_relaxed); }
  uint32_t getBufferSize() const noexcept { return bufferSize_.load(std::memory_order_relaxed); }
  bool isDummyInstance() const noexcept { return dummy_; }

  // The plug-in reports its processing latency in frames; the host reads it with getLatency.
  void setLatency(uint32_t frames) noexcept;

  uint32_t getParameterCount() const noexcept { return parameterCount_; }
  uint32_t getProgramCount() const noexcept { return programCount_; }
  uint32_t getStateCount() const noexcept { return stateCount_; }

  // Descriptive getters.
  virtual const char* getName() const { return getLabel(); }
  virtual const char* getLabel() const = 0;
  virtual const char* getDescription() const { return ""; }
  virtual const char* getMaker() const = 0;
  virtual const char* getHomePage() const { return ""; }
  virtual const char* getLicense() const = 0;
  virtual uint32_t getVersion() const = 0;
  virtual int64_t getUniqueId() const = 0;

  // Description, asked once per item at start-up.
  virtual void initAudioPort(bool input, uint32_t index, AudioPort& port);
  virtual void initParameter(uint32_t index, Parameter& parameter) = 0;
  virtual void initPortGroup(uint32_t groupId, PortGroup& group);
  virtual void initState(uint32_t index, State& state);
  // The older form with a separate default value; kept so that overriding either works.
  virtual void initState(uint32_t index, std::string& stateKey, std::string& defaultStateValue);
  virtual bool isStateFile(uint32_t index) { return (void)index, false; }

  // Parameters and state.
  virtual float getParameterValue(uint32_t index) const = 0;
  virtual void setParameterValue(uint32_t index, float value) = 0;
  virtual std::string getState(const char* key) const;
  virtual void setState(const char* key, const char* value);

  // Processing.
  virtual void activate() {}
  virtual void deactivate() {}
  virtual void run(const float** inputs, float** outputs, uint32_t frames) = 0;
  virtual void bufferSizeChanged(uint32_t newBufferSize) { (void)newBufferSize; }
  virtual void sampleRateChanged(double newSampleRate) { (void)newSampleRate; }

  // Host side. Main thread only.
  uint32_t getLatency() const noexcept { return latency_.load(std::memory_order_relaxed); }
  // How many times the plug-in called setLatency; lets a host tell a repeated report from none.
  uint32_t latencyReportCount() const noexcept { return latencyReports_.load(std::memory_order_relaxed); }
  // Stores the new rate and calls sampleRateChanged, also when the rate is the same.
  void hostSetSampleRate(double sampleRate);
  // Stores the new size and calls bufferSizeChanged.
  void hostSetBufferSize(uint32_t bufferSize);

 private:
  const uint32_t parameterCount_;
  const uint32_t programCount_;
  const uint32_t stateCount_;
  std::atomic<double> sampleRate_;
  std::atomic<uint32_t> bufferSize_;
  const bool dummy_;
  std::atomic<uint32_t> latency_{0};
  std::atomic<uint32_t> latencyReports_{0};
};

// Implemented by the plug-in: allocates and constructs the one plug-in object.
Plugin* createPlugin();

}  // namespace DISTRHO
