// Learning a vocal chain from a file, end to end: the real plug-in with its service thread, the
// file reader, the take job and the real chain fitter on a spoken take.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LearnJobsTestAccess.hpp"
#include "core/ParamIndex.hpp"
#include "core/TestPlugins.hpp"
#include "support/EnvironmentScope.hpp"
#include "support/SpokenTake.hpp"
#include "support/TestSupport.hpp"

using DISTRHO::ZandrelPlugin;
using DISTRHO::makeTestPlugin;
using Access = DISTRHO::LearnJobsTestAccess;

namespace {

// About 12 s of speech written at 96 kHz, so the capture halves the rate.
std::string spokenTakeAt96k() {
  const std::string dir = zd::test::makeTempFolder("learn_from_file");
  const std::string take = zd::test::makeSpokenTake(dir, 3, 0.5, 0.001);
  if (take.empty()) return {};
  const std::string out = dir + "/take96k.wav";
  if (zd::test::runCommand("sox -R '" + take + "' -r 96000 -b 32 -e floating-point '" + out + "'") != 0) return {};
  return out;
}

TEST(LearnFromFile, SpokenTakeEndsAsFiveLearnedChains) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string path = spokenTakeAt96k();
  ASSERT_FALSE(path.empty());

  // A data folder of its own, where the plug-in's autosave writes the chain file.
  zd::test::EnvironmentScope env;
  const std::string data = zd::test::makeTempFolder("learn_from_file_data");
  env.set("TESK_DATA_DIR", data);

  auto plugin = makeTestPlugin(false);
  ASSERT_TRUE(plugin->serviceRunning());
  plugin->activate();
  ZandrelPlugin& p = *plugin;
  std::vector<int> phases;
  auto record = [&] {
    const int now = Access::listenPhase(p).load();
    if (phases.empty() || phases.back() != now) phases.push_back(now);
    return now;
  };

  {
    // The take job waits for the take store's lock, so the test sees it analysing.
    std::unique_lock<std::mutex> store = Access::holdTakeStore(p);
    p.listenToFile(path);
    record();
    ASSERT_TRUE(zd::test::waitUntil([&] { return record() == zd::fit::kPhaseAnalysingTake; }));
    EXPECT_EQ(Access::statusText(p), "Analyzing the take...");
    const zd::fit::ListenCapture& capture = Access::takeCapture(p);
    EXPECT_EQ(capture.decimation, 2);
    EXPECT_EQ(capture.decimatedRate, 48000.0);
  }
  ASSERT_TRUE(zd::test::waitUntil([&] { return record() == zd::fit::kPhaseChainReady; }, std::chrono::minutes(10)));
  EXPECT_EQ(phases, (std::vector<int>{zd::fit::kPhaseListening, zd::fit::kPhaseAnalysingTake, zd::fit::kPhaseBuilding,
                                      zd::fit::kPhaseChainReady}));

  ZandrelPlugin::StatusSnapshot s;
  p.statusSnapshot(s);
  EXPECT_EQ(s.fitStepsDone, 5);
  EXPECT_EQ(s.fitStepsTotal, 5);
  EXPECT_EQ(s.filledSlots, 0b0101010101);
  EXPECT_STREQ(s.statusText, "");
  EXPECT_TRUE(s.haveTake);
  EXPECT_GT(s.voiceModel[zd::analysis::VoiceModel::kValid], 0.5f);
  EXPECT_GT(s.voiceModel[zd::analysis::VoiceModel::kF0Median], 60.0f);
  EXPECT_LT(s.voiceModel[zd::analysis::VoiceModel::kF0Median], 400.0f);
  for (int slot = 0; slot < ZandrelPlugin::kSlotCount; slot += 2) {
    EXPECT_FALSE(Access::slot(p, slot).isOn(zd::chain::idx::kBuiltFromStyle)) << "slot " << slot << " is the take's";
  }

  const Access::TakeStore store = Access::takeStore(p);
  EXPECT_EQ(store.rate, 48000.0);
  EXPECT_GT(store.samples.size(), static_cast<size_t>(48000.0 * 10.0));
  EXPECT_EQ(store.excerptLength, static_cast<int64_t>(6.0 * 48000.0));
  EXPECT_GE(store.excerptStart, 0);
  EXPECT_LE(store.excerptStart + store.excerptLength, static_cast<int64_t>(store.samples.size()));

  // The learned slots survive the host's save and restore.
  const std::string sets = p.getState("sets");
  auto restored = makeTestPlugin(true);
  restored->setState("sets", sets.c_str());
  EXPECT_EQ(restored->getState("sets"), sets);
  EXPECT_EQ(Access::filledSlots(*restored), 0b0101010101);

  // Style 0 and Target 0: the current block is slot 0 with the controls applied.
  EXPECT_EQ(s.chainFacts[0], 0);
  EXPECT_EQ(s.chainFacts[1], 0);
  EXPECT_EQ(s.chainFacts[2], 0);
  EXPECT_EQ(s.chainFacts[3], 0);
  ASSERT_TRUE(s.currentSettings.isOn(zd::chain::idx::kChainOn));
  const zd::chain::Settings slot0 = Access::slot(p, 0);
  for (int i = 0; i < zd::chain::Settings::kSize; ++i) {
    if (i >= 237 && i <= 239) continue;  // what the controls set
    EXPECT_EQ(s.currentSettings[i], slot0[i]) << "index " << i;
  }
  p.prepareForRate(48000.0);
  EXPECT_EQ(Access::appliedSettingsKey(p), Access::currentGeneration(p));

  // The chain file the closing plug-in writes carries the learned slots. The store writes once a
  // control has moved, so one moves and goes back.
  p.setParameterValue(zd::param::kTarget, 1.0f);
  p.setParameterValue(zd::param::kTarget, 0.0f);
  plugin.reset();
  ASSERT_TRUE(std::filesystem::is_directory(data + "/chains"));
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(data + "/chains")) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0]);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\nsets=" + sets + "\n"), std::string::npos);
}

}  // namespace
