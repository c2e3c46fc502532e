// The host layer's plug-in base: what the host decides before construction reaches the
// constructor, and the host calls reach the plug-in.
#include <gtest/gtest.h>

#include <thread>

#include "host/Plugin.hpp"

namespace {

// Records what the base class reports during construction and what the change hooks receive; the
// other overrides are stubs that make the class concrete.
class ProbePlugin : public DISTRHO::Plugin {
 public:
  // The counts are parameters, programs and states, in that order. The base is constructed before
  // the members, so its getters can already be called in this list.
  ProbePlugin() : Plugin(3, 1, 2), rateSeenByConstructor(getSampleRate()), dummySeenByConstructor(isDummyInstance()) {
    setLatency(64);
  }
  const char* getLabel() const override { return "probe"; }
  const char* getMaker() const override { return "test"; }
  const char* getLicense() const override { return "none"; }
  uint32_t getVersion() const override { return 1; }
  int64_t getUniqueId() const override { return 1; }
  void initParameter(uint32_t, DISTRHO::Parameter&) override {}
  float getParameterValue(uint32_t) const override { return 0.0f; }
  void setParameterValue(uint32_t, float) override {}
  void run(const float**, float**, uint32_t) override {}
  // Counts calls rather than changes, so a repeated rate shows up.
  void sampleRateChanged(double rate) override {
    ++rateChanges;
    lastRate = rate;
  }
  void bufferSizeChanged(uint32_t size) override { lastSize = size; }

  double rateSeenByConstructor;
  bool dummySeenByConstructor;
  int rateChanges = 0;
  double lastRate = 0.0;
  uint32_t lastSize = 0;
};

}  // namespace

TEST(HostPluginBase, SetupIsSeenByTheConstructor) {
  // Has to come before the construction it is meant for: rate, buffer size, then the dummy flag.
  DISTRHO::setNextInstanceSetup({96000.0, 1024, true});
  ProbePlugin dummy;
  EXPECT_EQ(dummy.rateSeenByConstructor, 96000.0);
  EXPECT_TRUE(dummy.dummySeenByConstructor);
  EXPECT_EQ(dummy.getBufferSize(), 1024u);
  EXPECT_EQ(dummy.getParameterCount(), 3u);
  EXPECT_EQ(dummy.getProgramCount(), 1u);
  EXPECT_EQ(dummy.getStateCount(), 2u);

  // The setup belongs to the thread that set it.
  bool otherThreadDummy = true;
  // The flag starts as true, so the false expected below can only come from the instance built on
  // this thread; join makes it readable here.
  std::thread([&] {
    ProbePlugin other;
    otherThreadDummy = other.isDummyInstance();
  }).join();
  EXPECT_FALSE(otherThreadDummy);
  // Puts the defaults back, which the next instance shows as a non-dummy at 48000 Hz.
  DISTRHO::setNextInstanceSetup(DISTRHO::InstanceSetup());
  ProbePlugin plain;
  EXPECT_FALSE(plain.isDummyInstance());
  EXPECT_EQ(plain.getSampleRate(), 48000.0);
}

TEST(HostPluginBase, HostCallsReachThePlugin) {
  // Keeps this test independent of a setup left on the thread earlier.
  DISTRHO::setNextInstanceSetup(DISTRHO::InstanceSetup());
  ProbePlugin plugin;
  EXPECT_EQ(plugin.getLatency(), 64u);
  // The one report comes from setLatency in the probe's constructor.
  EXPECT_EQ(plugin.latencyReportCount(), 1u);
  plugin.hostSetSampleRate(44100.0);
  plugin.hostSetSampleRate(44100.0);  // the same rate is passed on as well
  EXPECT_EQ(plugin.rateChanges, 2);
  EXPECT_EQ(plugin.lastRate, 44100.0);
  EXPECT_EQ(plugin.getSampleRate(), 44100.0);
  plugin.hostSetBufferSize(128);
  // The hook and the getter are checked separately, as the host call must both store the value and
  // pass it on.
  EXPECT_EQ(plugin.lastSize, 128u);
  EXPECT_EQ(plugin.getBufferSize(), 128u);
  // Base descriptions: numbered ports, no state, the label as the name.
  DISTRHO::AudioPort port;
  // Port indexes start at 0 but the symbols count from 1, so output 1 is "audio_out_2".
  plugin.initAudioPort(false, 1, port);
  EXPECT_EQ(port.symbol, "audio_out_2");
  DISTRHO::State state;
  plugin.initState(0, state);
  EXPECT_TRUE(state.key.empty());
  EXPECT_STREQ(plugin.getName(), "probe");
  EXPECT_TRUE(plugin.getState("x").empty());
}
