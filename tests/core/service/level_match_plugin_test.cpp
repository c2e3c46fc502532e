// Preset level matching on the real plug-in object, driven pass by pass on a dummy instance:
// the gain moves toward the learned loudness by at most 6 dB per compose, silence moves
// nothing, the list keeps the 32 most recently used combinations, and a new matched level
// reaches the chain file without counting as a new learned set.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/AppSettings.hpp"
#include "core/ParamIndex.hpp"
#include "RunningChainTestAccess.hpp"
#include "core/state/StateKeys.hpp"
#include "core/TestPlugins.hpp"
#include "fit/running/ChainCacheKey.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/running/RenderLoudness.hpp"
#include "support/EnvironmentScope.hpp"
#include "support/TestSupport.hpp"
#include "support/VoiceGenerator.hpp"

using DISTRHO::ZandrelPlugin;
using DISTRHO::makeTestPlugin;
using Access = DISTRHO::RunningChainTestAccess;

namespace {

namespace idx = zd::chain::idx;
namespace param = zd::param;
using zd::chain::Settings;

constexpr double kRate = 48000.0;
constexpr int kFx = 20;

const Settings& learnedBlock() {
  static const Settings block = [] {
    Settings s = zd::fit::chainFromStyle(0, 0, 90.0);
    s[idx::kBuiltFromStyle] = 0.0f;  // as if learned from the take
    for (int i = idx::kIntentTone; i <= idx::kRefitWanted; ++i) s[i] = 0.0f;
    return s;
  }();
  return block;
}

const std::vector<float>& voiceTake() {
  static const std::vector<float> take = [] {
    zd::test::VoiceOptions o;
    o.seconds = 3.0;
    o.seed = 3;
    return zd::test::makeVoice(o).samples;
  }();
  return take;
}

// A plug-in with the learned block in slot 0, the take stored whole as the excerpt, an FX preset.
std::unique_ptr<ZandrelPlugin> matchingPlugin(const std::vector<float>& take) {
  auto p = makeTestPlugin();
  Access::setSlot(*p, 0, learnedBlock());
  Access::setTake(*p, take, zd::analysis::TakeAnalysis{}, kRate, 0, static_cast<int64_t>(take.size()));
  p->setParameterValue(param::kFxPreset, static_cast<float>(kFx));
  return p;
}

float loudness(const Settings& block, const std::vector<float>& take) {
  return zd::fit::renderLoudness(block, take.data(), static_cast<int64_t>(take.size()), nullptr, nullptr, kRate);
}

TEST(LevelMatch, AQuieterComposedChainGainsSixThenThree) {
  const std::vector<float>& take = voiceTake();
  auto p = matchingPlugin(take);
  p->servicePass();
  const Settings first = Access::published(*p).block;
  std::vector<zd::fit::LevelMatch> list = Access::levelMatches(*p);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].fxPreset, kFx);
  EXPECT_EQ(list[0].settingsHash, zd::fit::learnedHash(learnedBlock()));
  EXPECT_EQ(list[0].offsetDb, first[idx::kOutputGain]);

  // Remember a level that leaves the composed chain 9 dB under the learned one; restoring
  // "levels" makes the next pass compose again.
  const float learned = loudness(learnedBlock(), take);
  const float composed = loudness(first, take);
  ASSERT_GT(learned, -60.0f);
  const float quiet = first[idx::kOutputGain] + (learned - composed) - 9.0f;
  list[0].offsetDb = quiet;
  p->setState("levels", zd::state::encodeLevels(list).c_str());
  p->servicePass();
  const Settings second = Access::published(*p).block;
  EXPECT_NEAR(second[idx::kOutputGain] - quiet, 6.0f, 1e-4);
  EXPECT_EQ(Access::levelMatches(*p)[0].offsetDb, second[idx::kOutputGain]);

  // The next compose of the same combination starts from there and makes up the rest.
  Access::learnedCounter(*p).fetch_add(1);
  p->servicePass();
  const Settings third = Access::published(*p).block;
  // The step is the loudness still missing (the output compensations follow the offset, so a
  // gain step is not quite a loudness step); here that is about the 3 dB left.
  const float missing = learned - loudness(second, take);
  EXPECT_NEAR(third[idx::kOutputGain] - second[idx::kOutputGain], missing, 1e-3);
  EXPECT_NEAR(missing, 3.0f, 0.5);
  EXPECT_LT(std::fabs(loudness(third, take) - learned), std::fabs(missing));
  // The offset records every move made to the gain.
  EXPECT_NEAR(third[idx::kLevelMatchOffset] - second[idx::kLevelMatchOffset],
              third[idx::kOutputGain] - second[idx::kOutputGain], 1e-4);
  EXPECT_EQ(Access::levelMatches(*p).size(), 1u);
}

TEST(LevelMatch, SilenceMovesNothingButIsRecorded) {
  const std::vector<float> silence(static_cast<size_t>(kRate * 3), 0.0f);
  auto silent = matchingPlugin(silence);
  silent->servicePass();

  // The same selection without a take: no match runs. A remembered level under a hash no
  // slot has is never found.
  auto plain = makeTestPlugin();
  Access::setSlot(*plain, 0, learnedBlock());
  plain->setParameterValue(param::kFxPreset, static_cast<float>(kFx));
  zd::fit::LevelMatch stray;
  stray.fxPreset = kFx;
  stray.settingsHash = 12345u;
  stray.offsetDb = 20.0f;
  plain->setState("levels", zd::state::encodeLevels({stray}).c_str());
  plain->servicePass();

  const Settings a = Access::published(*silent).block;
  const Settings b = Access::published(*plain).block;
  EXPECT_EQ(a[idx::kOutputGain], b[idx::kOutputGain]);
  EXPECT_EQ(a[idx::kLevelMatchOffset], b[idx::kLevelMatchOffset]);
  const std::vector<zd::fit::LevelMatch> list = Access::levelMatches(*silent);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].offsetDb, a[idx::kOutputGain]);
  EXPECT_EQ(Access::levelMatches(*plain).size(), 1u);  // the stray entry alone
}

TEST(LevelMatch, AnExcerptOutsideTheTakeMatchesNothing) {
  const std::vector<float>& take = voiceTake();
  auto p = makeTestPlugin();
  Access::setSlot(*p, 0, learnedBlock());
  Access::setTake(*p, take, zd::analysis::TakeAnalysis{}, kRate, 10, static_cast<int64_t>(take.size()));
  p->setParameterValue(param::kFxPreset, static_cast<float>(kFx));
  const int before = Access::published(*p).generation;
  p->servicePass();
  EXPECT_EQ(Access::published(*p).generation, before + 1);
  EXPECT_TRUE(Access::levelMatches(*p).empty());
}

TEST(LevelMatch, TheListKeepsThe32MostRecentlyUsed) {
  auto p = makeTestPlugin();
  for (int i = 0; i < 32; ++i) Access::findOrAddLevelMatch(*p, i % 5, 0, i, 0, 7u);
  // Using the oldest makes it the newest; the 33rd combination then drops the second oldest.
  Access::findOrAddLevelMatch(*p, 0, 0, 0, 0, 7u);
  const zd::fit::LevelMatch added = Access::findOrAddLevelMatch(*p, 1, 1, 0, 0, 7u);
  EXPECT_EQ(added.target, 1);
  EXPECT_EQ(added.offsetDb, 0.0f);
  const std::vector<zd::fit::LevelMatch> list = Access::levelMatches(*p);
  ASSERT_EQ(list.size(), 32u);
  EXPECT_EQ(list[0].target, 1);
  EXPECT_EQ(list[1].stylePreset, 0);
  EXPECT_EQ(list[2].stylePreset, 31);
  EXPECT_EQ(list[31].stylePreset, 2);
  for (const zd::fit::LevelMatch& m : list) EXPECT_NE(m.stylePreset, 1);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string levelsLine(const std::string& text) {
  const size_t at = text.find("\nlevels=");
  if (at == std::string::npos) return std::string();
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(LevelMatch, ANewLevelIsNoNewLearnedSetButReachesTheChainFile) {
  zd::test::EnvironmentScope env;
  env.set("TESK_DATA_DIR", zd::test::makeTempFolder("levelmatch"));
  {
    std::lock_guard<std::mutex> lock(zd::appSettingsMutex());
    zd::loadAppSettings();
    zd::appSettings().autosave = true;
  }
  const std::vector<float>& take = voiceTake();
  auto p = matchingPlugin(take);
  p->activate();
  const int learned = Access::learnedCounter(*p).load();
  ASSERT_TRUE(zd::test::waitUntil([&] {
    p->servicePass();
    return !p->chainStoreView().savedTime.empty();
  }));
  const std::string path = p->chainStoreView().path;
  const std::string firstLevels = levelsLine(readFile(path));
  EXPECT_NE(firstLevels, "levels=");
  EXPECT_EQ(Access::learnedCounter(*p).load(), learned);

  // The remembered level is set 20 dB down without counting; a rate change then composes and
  // matches again, and only the new level tells the store the chain changed.
  std::vector<zd::fit::LevelMatch> list = Access::levelMatches(*p);
  ASSERT_EQ(list.size(), 1u);
  list[0].offsetDb -= 20.0f;
  Access::setLevelMatches(*p, list);
  const uint32_t updates = Access::levelMatchUpdates(*p);
  p->prepareForRate(44100.0);
  ASSERT_TRUE(zd::test::waitUntil([&] {
    p->servicePass();
    return Access::levelMatchUpdates(*p) != updates;
  }));
  ASSERT_TRUE(zd::test::waitUntil([&] {
    p->servicePass();
    return levelsLine(readFile(path)) != firstLevels;
  }));
  EXPECT_EQ(levelsLine(readFile(path)), "levels=" + zd::state::encodeLevels(Access::levelMatches(*p)));
  EXPECT_EQ(Access::learnedCounter(*p).load(), learned);
}

}  // namespace
