// The master service pass through the plug-in's regular service pass on a dummy instance (no
// thread): a heard song published with its report and entry fields, too little heard, the
// fingerprint of the master parameters, and a re-derive after a parameter settles.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "PluginTestAccess.hpp"
#include "TestPlugins.hpp"
#include "master/analysis/MasterListen.hpp"
#include "master/Texts.hpp"

using DISTRHO::ZandrelPlugin;
using DISTRHO::makeTestPlugin;
using Access = DISTRHO::ZandrelPluginTestAccess;
using zd::master::SongListener;

namespace {

constexpr uint32_t kMasterTarget = 219;
constexpr uint32_t kMasterGlue = 229;

TEST(MasterServicePlugin, ATwoSecondListenIsTooLittle) {
  auto plugin = makeTestPlugin();
  SongListener& l = Access::songListener(*plugin);
  mastertest::playSong(l, 2.0);
  EXPECT_EQ(plugin->servicePass(), ZandrelPlugin::ServicePass::Regular);
  EXPECT_EQ(Access::statusText(*plugin), zd::master::texts::kTooLittleOfTheSong);
  EXPECT_EQ(Access::masterState(*plugin), 0);
  EXPECT_EQ(l.state(), SongListener::kIdle);
  EXPECT_EQ(Access::masterPublished(*plugin), 0);
}

TEST(MasterServicePlugin, AThirtySecondListenIsPublished) {
  auto plugin = makeTestPlugin();
  SongListener& l = Access::songListener(*plugin);
  mastertest::playSong(l, 30.0);
  plugin->servicePass();
  EXPECT_EQ(Access::masterState(*plugin), 3);
  EXPECT_EQ(l.state(), SongListener::kDone);
  // The counter the chain store folds into its change fingerprint.
  EXPECT_EQ(Access::masterPublished(*plugin), 1);
  EXPECT_EQ(Access::statusText(*plugin), "");

  const zd::master::MasterSnapshot s = Access::masterService(*plugin).snapshot();
  ASSERT_FALSE(s.report.empty());
  char lufs[16];
  std::snprintf(lufs, sizeof lufs, "%.1f", s.measurement[zd::master::measure::kIntegratedLufs]);
  EXPECT_NE(s.report[0].text.find(lufs), std::string::npos) << s.report[0].text;
  const zd::master::Entry& e = *plugin->entry();
  EXPECT_EQ(e.resultValid.load(), 1);
  EXPECT_EQ(e.targetLufs.load(), s.settings[zd::master::settings::kTargetLufs]);
  EXPECT_EQ(e.lra.load(), s.measurement[zd::master::measure::kLra]);
  // The result goes out with the plug-in state.
  EXPECT_FALSE(plugin->getState("master").empty());

  // Further passes leave a matching result alone.
  plugin->servicePass();
  EXPECT_EQ(Access::masterPublished(*plugin), 1);
}

TEST(MasterServicePlugin, ParameterHash) {
  auto plugin = makeTestPlugin();
  EXPECT_EQ(static_cast<uint32_t>(plugin->masterParameterHash()), 0xc992b58du);
  plugin->setParameterValue(kMasterTarget, 4.0f);
  EXPECT_EQ(static_cast<uint32_t>(plugin->masterParameterHash()), 0x4d8cc849u);
}

TEST(MasterServicePlugin, AGlueChangeIsReDerivedAfterItSettles) {
  auto plugin = makeTestPlugin();
  mastertest::playSong(Access::songListener(*plugin), 30.0);
  plugin->servicePass();
  ASSERT_EQ(Access::masterPublished(*plugin), 1);

  plugin->setParameterValue(kMasterGlue, 0.0f);
  // The pass that first sees the new hash never re-derives, however late it runs.
  plugin->servicePass();
  EXPECT_EQ(Access::masterPublished(*plugin), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  plugin->servicePass();
  EXPECT_EQ(Access::masterPublished(*plugin), 2);
  EXPECT_EQ(Access::masterService(*plugin).snapshot().settings[zd::master::settings::kGlueOn], 0.0f);
  EXPECT_EQ(plugin->entry()->glueActive.load(), 0);
  plugin->servicePass();
  EXPECT_EQ(Access::masterPublished(*plugin), 2);
}

}  // namespace
