// The plug-in's state writer and another instance's reader of this entry run while the
// service pass publishes a heard song and then re-derives it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "PluginTestAccess.hpp"
#include "TestPlugins.hpp"
#include "master/analysis/MasterListen.hpp"

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::ZandrelPluginTestAccess;

namespace {

TEST(MasterServicePluginThread, StateAndEntryReadersBesideThePass) {
  std::unique_ptr<ZandrelPlugin> plugin = DISTRHO::makeTestPlugin();
  mastertest::playSong(Access::songListener(*plugin), 8.0);  // enough for a valid result

  std::atomic<bool> done{false};
  std::atomic<int> published{0};
  std::thread reader([&] {
    const zd::master::Entry& e = *plugin->entry();
    while (!done.load()) {
      const std::string state = plugin->getState("master");
      if (e.resultValid.load() == 1 && !state.empty()) published.fetch_add(1);
      (void)e.targetLufs.load();
      (void)e.glueAmount.load();
      std::this_thread::yield();
    }
  });
  plugin->servicePass();
  plugin->setParameterValue(229, 0.0f);  // master_glue off
  plugin->servicePass();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  plugin->servicePass();
  while (published.load() == 0) std::this_thread::yield();
  done.store(true);
  reader.join();
  EXPECT_EQ(Access::masterPublished(*plugin), 2);
}

}  // namespace
