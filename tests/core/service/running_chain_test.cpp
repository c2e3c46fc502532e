// The running chain on the real plug-in object, driven pass by pass on a dummy instance: what
// each selection composes and publishes, the controls-only path, the busy rules, the intent
// nudge without a take, and the backup slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/ParamIndex.hpp"
#include "RunningChainTestAccess.hpp"
#include "core/TestPlugins.hpp"
#include "fit/running/ChainCacheKey.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/learn/ListenCapture.hpp"
#include "fit/presets/SyntheticVoice.hpp"

using DISTRHO::ZandrelPlugin;
using DISTRHO::makeTestPlugin;
using Access = DISTRHO::RunningChainTestAccess;

namespace {

namespace idx = zd::chain::idx;
namespace param = zd::param;
using zd::chain::Settings;

// A whole chain standing in for one learned from a take, marked so that its slot shows.
Settings learnedBlock(int genre, float marker) {
  static const Settings base = [] {
    Settings s = zd::fit::chainFromStyle(0, 0, 90.0);
    s[idx::kBuiltFromStyle] = 0.0f;
    for (int i = idx::kIntentTone; i <= idx::kRefitWanted; ++i) s[i] = 0.0f;
    return s;
  }();
  Settings s = base;
  s[idx::kGenre] = static_cast<float>(genre);
  s[idx::kInputTrim] = marker;
  return s;
}

int generation(ZandrelPlugin& p) { return Access::published(p).generation; }

bool sameBlock(const Settings& a, const Settings& b) { return std::memcmp(a.data(), b.data(), sizeof(Settings)) == 0; }

// Whether the three output compensations the controls write differ.
bool compensationsDiffer(const Settings& a, const Settings& b) {
  for (int i = idx::kGatedEqCompensation; i <= idx::kCompensationToInput; ++i)
    if (a[i] != b[i]) return true;
  return false;
}

TEST(RunningChain, NothingLearnedNorSelectedPublishesTheDefaultBlockOnce) {
  auto p = makeTestPlugin();
  const int before = generation(*p);
  p->servicePass();
  const Access::Published first = Access::published(*p);
  EXPECT_TRUE(sameBlock(first.block, Settings{}));
  EXPECT_EQ(first.facts[0], -1);
  EXPECT_EQ(first.generation, before + 1);
  for (int i = 0; i < 5; ++i) p->servicePass();
  EXPECT_EQ(generation(*p), before + 1);
}

TEST(RunningChain, PresetsWithoutASlotPlayTheChainFromTheStyle) {
  struct Case {
    int style, fx;
    float f0;  // the synthetic voice of the style preset's category, Industry without one
  };
  const Case cases[] = {{0, 20, 160.0f}, {1, 0, 125.0f}, {101, 7, 215.0f}, {201, 0, 160.0f}};
  for (const Case& k : cases) {
    auto p = makeTestPlugin();
    p->setParameterValue(param::kStyle, 3.0f);
    p->setParameterValue(param::kStylePreset, static_cast<float>(k.style));
    p->setParameterValue(param::kFxPreset, static_cast<float>(k.fx));
    p->servicePass();
    const Access::Published out = Access::published(*p);
    EXPECT_TRUE(out.block.isOn(idx::kChainOn)) << k.style;
    EXPECT_TRUE(out.block.isOn(idx::kBuiltFromStyle)) << k.style;
    EXPECT_EQ(out.block[idx::kVoiceF0Median], k.f0) << k.style;
    EXPECT_EQ(out.block[idx::kFxPreset], static_cast<float>(k.fx));
    EXPECT_EQ(out.facts[0], 3);
    EXPECT_EQ(out.facts[1], 0);
    EXPECT_EQ(out.facts[2], k.style);
    EXPECT_EQ(out.facts[3], k.fx);
    for (int i = 0; i < Settings::kSize; ++i) ASSERT_TRUE(std::isfinite(out.block[i])) << i;
  }
}

TEST(RunningChain, TheTargetSwitchPlaysTheTargetSlotOnlyWhenFilled) {
  auto p = makeTestPlugin();
  Access::setSlot(*p, 2, learnedBlock(1, 4.25f));
  p->setParameterValue(param::kStyle, 1.0f);
  p->setParameterValue(param::kTarget, 1.0f);
  p->servicePass();
  Access::Published out = Access::published(*p);
  EXPECT_EQ(out.block[idx::kInputTrim], 4.25f);
  EXPECT_EQ(out.facts[0], 1);
  EXPECT_EQ(out.facts[1], 0);

  Access::setSlot(*p, 3, learnedBlock(1, -2.5f));
  p->servicePass();
  out = Access::published(*p);
  EXPECT_EQ(out.block[idx::kInputTrim], -2.5f);
  EXPECT_EQ(out.facts[1], 1);
}

TEST(RunningChain, OnlyTheControlsThatMoveCompensationsRepublish) {
  auto p = makeTestPlugin();
  Access::setSlot(*p, 0, learnedBlock(0, 1.0f));
  p->servicePass();
  ASSERT_TRUE(Access::published(*p).block.isOn(idx::kChainOn));

  struct Case {
    const char* name;
    uint32_t index;
    float value;
    bool republishes;
  };
  const Case cases[] = {
      {"tone", param::kTone, 40.0f, true},
      {"comp", param::kComp, 170.0f, true},
      {"de-ess", param::kDeEss, 20.0f, true},
      {"air", param::kAir, 4.0f, true},
      {"warmth", param::kWarmth, 180.0f, true},
      {"cleanup", param::kCleanup, 30.0f, true},
      {"rider", param::kRider, 50.0f, true},
      {"notches", param::kNotches, 0.0f, true},
      {"eq gain", param::eqMiddleBand(5) + param::kEqMiddleGainAdjust, 3.0f, true},
      {"reverb", param::kReverb, 80.0f, false},
      {"delay", param::kDelay, 60.0f, false},
      {"delay time", param::kDelayTime, 3.0f, false},
      {"output", param::kOutput, -6.0f, false},
      {"eq on", param::kEqOn, 0.0f, false},
  };
  for (const Case& k : cases) {
    const float old = p->getParameterValue(k.index);
    const Access::Published before = Access::published(*p);
    p->setParameterValue(k.index, k.value);
    p->servicePass();
    p->servicePass();
    const Access::Published after = Access::published(*p);
    EXPECT_EQ(after.generation - before.generation, k.republishes ? 1 : 0) << k.name;
    // The controls path touches only the output compensations.
    for (int i = 0; i < Settings::kSize; ++i) {
      if (i < idx::kGatedEqCompensation || i > idx::kCompensationToInput) {
        ASSERT_EQ(after.block[i], before.block[i]) << k.name << " " << i;
      }
    }
    p->setParameterValue(k.index, old);
    p->servicePass();
  }

  // An EQ gain changes what the EQ adds, so the compensations change.
  const Access::Published before = Access::published(*p);
  p->setParameterValue(param::eqMiddleBand(2) + param::kEqMiddleGainAdjust, 6.0f);
  p->servicePass();
  EXPECT_TRUE(compensationsDiffer(Access::published(*p).block, before.block));
}

TEST(RunningChain, WhileLearningAnEmptySelectionLeavesThePreviousBlock) {
  struct Case {
    const char* name;
    int phase;
    int fx;
  };
  const Case cases[] = {
      {"listening", zd::fit::kPhaseListening, 0},
      {"analysing with a preset", zd::fit::kPhaseAnalysingTake, 12},
      {"building", zd::fit::kPhaseBuilding, 0},
      {"idle, no preset", zd::fit::kPhaseIdle, 0},  // another slot is filled: nothing to play
  };
  for (const Case& k : cases) {
    auto p = makeTestPlugin();
    Access::setSlot(*p, 0, learnedBlock(0, 1.5f));
    p->servicePass();
    const Access::Published before = Access::published(*p);
    ASSERT_TRUE(before.block.isOn(idx::kChainOn));
    Access::listenPhase(*p).store(k.phase);
    p->setParameterValue(param::kStyle, 2.0f);
    p->setParameterValue(param::kFxPreset, static_cast<float>(k.fx));
    p->servicePass();
    const Access::Published after = Access::published(*p);
    EXPECT_EQ(after.generation, before.generation) << k.name;
    EXPECT_TRUE(sameBlock(after.block, before.block)) << k.name;
    EXPECT_EQ(after.facts[0], 0) << k.name;
  }
}

TEST(RunningChain, TheIntentIsNudgedAtOnceWithoutATake) {
  auto p = makeTestPlugin();
  Settings block = learnedBlock(0, 1.0f);
  block[21 + idx::kEqOn] = 1.0f;  // corrective band 0
  block[21 + idx::kEqGain] = 1.0f;
  block[37 + idx::kEqOn] = 0.0f;  // corrective band 1, off
  block[61 + idx::kEqOn] = 1.0f;  // the air band
  block[61 + idx::kEqGain] = 2.0f;
  Access::setSlot(*p, 0, block);
  p->servicePass();

  p->setParameterValue(param::kIntentTone, 50.0f);
  p->servicePass();
  const Settings out = Access::published(*p).block;
  EXPECT_NEAR(out[61 + idx::kEqGain], 2.9f, 1e-5);
  EXPECT_NEAR(out[21 + idx::kEqGain], 0.4f, 1e-5);
  EXPECT_EQ(out[37 + idx::kEqOn], 0.0f);
  EXPECT_EQ(out[idx::kIntentTone], 0.5f);
  EXPECT_EQ(out[idx::kRefitWanted], 1.0f);
  // The slot keeps what was learned; the nudge is redone from it on every compose.
  EXPECT_EQ(Access::slot(*p, 0)[61 + idx::kEqGain], 2.0f);

  p->setParameterValue(param::kIntentTone, 100.0f);
  p->servicePass();
  const Settings further = Access::published(*p).block;
  EXPECT_NEAR(further[61 + idx::kEqGain], 3.8f, 1e-5);
  EXPECT_EQ(further[37 + idx::kEqOn], 1.0f);  // a move of 0.6 dB switches it on
  EXPECT_NEAR(further[37 + idx::kEqGain], -0.6f, 1e-5);

  // A chain made from the style is not nudged: it has no fitted intent to move from.
  auto q = makeTestPlugin();
  Settings styled = block;
  styled[idx::kBuiltFromStyle] = 1.0f;
  Access::setSlot(*q, 0, styled);
  q->setParameterValue(param::kIntentTone, 50.0f);
  q->servicePass();
  EXPECT_EQ(Access::published(*q).block[61 + idx::kEqGain], 2.0f);
}

TEST(RunningChain, BackupsInUseComposeFromTheBackupSlotsAndVoice) {
  auto p = makeTestPlugin();
  // A low boost weighs differently on a voice of 300 Hz than on one of 125 Hz.
  p->setParameterValue(param::eqMiddleBand(1) + param::kEqMiddleGainAdjust, 9.0f);
  Access::setSlot(*p, 0, learnedBlock(0, 1.0f));
  zd::analysis::VoiceModel voice = zd::fit::syntheticVoiceModel(300.0f, 9000.0f);
  voice[zd::analysis::VoiceModel::kValid] = 1.0f;
  Access::setBackups(*p, 0, learnedBlock(0, 3.0f), voice, false);
  p->servicePass();
  const Settings learned = Access::published(*p).block;
  EXPECT_EQ(learned[idx::kInputTrim], 1.0f);

  Access::setBackups(*p, 0, learnedBlock(0, 3.0f), voice, true);
  p->servicePass();
  const Settings backup = Access::published(*p).block;
  EXPECT_EQ(backup[idx::kInputTrim], 3.0f);
  // The controls were weighed on the backup voice: the compensations differ from the same
  // block weighed on the synthetic voice the learned set falls back to.
  Settings sameOnLearnedVoice = learnedBlock(0, 3.0f);
  Access::setBackups(*p, 0, learnedBlock(0, 1.0f), voice, false);
  Access::setSlot(*p, 0, sameOnLearnedVoice);
  p->servicePass();
  const Settings learnedVoice = Access::published(*p).block;
  EXPECT_EQ(learnedVoice[idx::kInputTrim], 3.0f);
  EXPECT_TRUE(compensationsDiffer(learnedVoice, backup));
}

TEST(RunningChain, DamagedButFiniteSlotsPublishFiniteBlocks) {
  auto p = makeTestPlugin();
  Settings block = learnedBlock(0, 1.0f);
  block[idx::kComp1Ratio] = 1.0f;
  block[idx::kComp1TypicalReduction] = 3e38f;
  block[idx::kComp1Threshold] = -3e38f;
  block[idx::kCleanupRange] = 3e38f;
  block[idx::kLevelMatchOffset] = 3e38f;
  Access::setSlot(*p, 0, block);
  // A remembered level for this slot: the restore adds to the huge offset.
  zd::fit::LevelMatch m;
  m.settingsHash = zd::fit::learnedHash(block);
  m.offsetDb = 20.0f;
  Access::setLevelMatches(*p, {m});
  p->servicePass();
  const Settings out = Access::published(*p).block;
  ASSERT_TRUE(out.isOn(idx::kChainOn));
  EXPECT_EQ(out[idx::kOutputGain], 20.0f);
  for (int i = 0; i < Settings::kSize; ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
}

}  // namespace
