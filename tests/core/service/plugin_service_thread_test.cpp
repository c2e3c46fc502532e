// The service thread runs its passes while the main thread and a user-interface stand-in
// write parameters, hand over captures and take snapshots. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/PluginTestAccess.hpp"
#include "core/TestPlugins.hpp"
#include "support/TestSupport.hpp"

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::ZandrelPluginTestAccess;

TEST(PluginServiceThread, RunsBesideParameterWritesSnapshotsAndHandOvers) {
  DISTRHO::InstanceSetup setup;
  setup.sampleRate = 48000.0;
  setup.bufferSize = 512;
  setup.dummy = false;
  std::unique_ptr<ZandrelPlugin> plugin = DISTRHO::makeTestPlugin(setup);
  ASSERT_TRUE(plugin->serviceRunning());

  std::atomic<bool> done{false};
  std::thread ui([&] {
    ZandrelPlugin::StatusSnapshot status;
    ZandrelPlugin::MeterSnapshot meters;
    while (!done.load()) {
      plugin->statusSnapshot(status);
      plugin->meterSnapshot(meters);
      plugin->setParameterValue(406, static_cast<float>(status.filledSlots % 7));
    }
  });

  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  int round = 0;
  while (std::chrono::steady_clock::now() < until) {
    for (uint32_t i = 0; i < zd::kParamCount; ++i) plugin->setParameterValue(i, static_cast<float>((i + round) % 5));
    Access::takeCapture(*plugin).state.store(2);
    Access::referenceCapture(*plugin).state.store(2);
    plugin->setStatusText(round % 2 ? "listening" : nullptr);
    ++round;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  done.store(true);
  ui.join();

  // Every capture handed over was claimed and finished by the service thread.
  zd::test::waitUntil([&] {
    return Access::takeCapture(*plugin).state.load() == 0 && Access::referenceCapture(*plugin).state.load() == 0;
  });
  EXPECT_EQ(Access::takeCapture(*plugin).state.load(), 0);
  EXPECT_EQ(Access::referenceCapture(*plugin).state.load(), 0);
  EXPECT_GT(plugin->parameterChangeCount(), 0u);
  plugin.reset();
}
