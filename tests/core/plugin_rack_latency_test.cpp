// The latency the plug-in reports for its rack is the rack's own: for every combination of the
// switches that carry latency, the reported figure minus the chain's terms equals the latency of
// a rack given the same values.
#include <gtest/gtest.h>

#include <memory>

#include "core/ParamIndex.hpp"
#include "PluginTestAccess.hpp"
#include "TestPlugins.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/Rack.hpp"

using DISTRHO::ZandrelPlugin;

namespace {

std::unique_ptr<ZandrelPlugin> makePlugin(double rate) {
  DISTRHO::InstanceSetup setup;
  setup.sampleRate = rate;
  setup.bufferSize = 512;
  setup.dummy = true;
  return DISTRHO::makeTestPlugin(setup);
}

TEST(PluginRackLatency, ReportedRackShareIsTheRacksLatency) {
  namespace idx = zd::suite::idx;
  for (int bits = 0; bits < 16; ++bits) {
    const float suiteOn = (bits & 1) ? 1.0f : 0.0f;
    const float satOn = (bits & 2) ? 1.0f : 0.0f;
    const float tuneOn = (bits & 4) ? 1.0f : 0.0f;
    const float tracking = (bits & 8) ? 1.0f : 0.0f;
    auto plugin = makePlugin(48000.0);
    plugin->setParameterValue(zd::param::kSuiteOn, suiteOn);
    plugin->setParameterValue(zd::param::kSaturateOn, satOn);
    plugin->setParameterValue(zd::param::kTuneOn, tuneOn);
    plugin->setParameterValue(zd::param::kTracking, tracking);
    plugin->sampleRateChanged(48000.0);
    plugin->activate();
    const int32_t terms = plugin->chainEngine().reportedLatencyTerms();
    EXPECT_EQ(terms, tracking > 0.5f ? 197 : 1397) << bits;

    zd::suite::ParamBlock block = zd::suite::ParamBlock::defaults();
    block[idx::suiteOn] = suiteOn;
    block[idx::satOn] = satOn;
    block[idx::tuneOn] = tuneOn;
    block[idx::tracking] = tracking;
    zd::suite::Rack rack;
    rack.prepare(48000.0, 1349, 48);
    rack.setParameters(block);
    EXPECT_EQ(static_cast<int32_t>(plugin->getLatency()) - terms, rack.latency()) << bits;
  }
}

}  // namespace
