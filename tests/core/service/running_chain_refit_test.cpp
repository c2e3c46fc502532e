// The re-fit of the learned slot to the intent on the stored take, on the real plug-in object
// driven pass by pass: when it runs, the wait after the last intent change, its sentences, and
// what it leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "core/ParamIndex.hpp"
#include "RunningChainTestAccess.hpp"
#include "core/TestPlugins.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/learn/ListenCapture.hpp"
#include "support/VoiceGenerator.hpp"

using DISTRHO::ZandrelPlugin;
using DISTRHO::makeTestPlugin;
using Access = DISTRHO::RunningChainTestAccess;

namespace {

namespace idx = zd::chain::idx;
namespace param = zd::param;
using zd::chain::Settings;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;

struct Take {
  std::vector<float> samples;
  zd::analysis::TakeAnalysis analysis;
};

const Take& shortTake() {
  static const Take take = [] {
    zd::test::VoiceOptions o;
    o.seconds = 6.0;
    o.seed = 21;
    Take t;
    t.samples = zd::test::makeVoice(o).samples;
    t.analysis = zd::analysis::analyzeTake(t.samples.data(), static_cast<int64_t>(t.samples.size()), nullptr, kRate);
    return t;
  }();
  return take;
}

// A slot standing in for one learned from the take, fitted for no intent; `wanted` asks for a
// re-fit as a nudge does.
Settings learnedBlock(bool wanted) {
  Settings s = zd::fit::chainFromStyle(0, 0, 90.0);
  s[idx::kBuiltFromStyle] = 0.0f;
  for (int i = idx::kIntentTone; i <= idx::kRefitWanted; ++i) s[i] = 0.0f;
  s[idx::kRefitWanted] = wanted ? 1.0f : 0.0f;
  s[idx::kInputTrim] = 7.5f;  // no fit gives this
  return s;
}

std::unique_ptr<ZandrelPlugin> refitPlugin(bool wanted, bool withTake = true) {
  auto p = makeTestPlugin();
  Access::setSlot(*p, 0, learnedBlock(wanted));
  if (withTake) {
    const Take& t = shortTake();
    Access::setTake(*p, t.samples, t.analysis, kRate, 0, static_cast<int64_t>(t.samples.size()));
  }
  return p;
}

bool refitted(ZandrelPlugin& p) { return Access::slot(p, 0)[idx::kInputTrim] != 7.5f; }

TEST(RunningChainRefit, RunsOnlyOnTheTakeWithTheLearnedSetAtRest) {
  ASSERT_TRUE(shortTake().analysis.valid);
  struct Case {
    const char* name;
    bool take;
    bool backups;
    int phase;
    bool runs;
  };
  const Case cases[] = {
      {"no take", false, false, zd::fit::kPhaseIdle, false},
      {"backups in use", true, true, zd::fit::kPhaseIdle, false},
      {"listening", true, false, zd::fit::kPhaseListening, false},
      {"analysing", true, false, zd::fit::kPhaseAnalysingTake, false},
      {"building", true, false, zd::fit::kPhaseBuilding, false},
      {"reference", true, false, zd::fit::kPhaseAnalysingReference, false},
      {"idle", true, false, zd::fit::kPhaseIdle, true},
      {"chain ready", true, false, zd::fit::kPhaseChainReady, true},
  };
  for (const Case& k : cases) {
    auto p = refitPlugin(true, k.take);
    if (k.backups) Access::setBackups(*p, 0, learnedBlock(false), zd::analysis::VoiceModel{}, true);
    Access::listenPhase(*p).store(k.phase);
    Access::setStatusText(*p, "before");
    const int version = Access::learnedCounter(*p).load();
    p->servicePass();
    EXPECT_EQ(refitted(*p), k.runs) << k.name;
    if (!k.runs) {
      EXPECT_EQ(Access::learnedCounter(*p).load(), version) << k.name;
      EXPECT_EQ(Access::listenPhase(*p).load(), k.phase) << k.name;
      EXPECT_EQ(Access::statusText(*p), "before") << k.name;
      continue;
    }
    EXPECT_EQ(Access::learnedCounter(*p).load(), version + 1) << k.name;
    EXPECT_EQ(Access::listenPhase(*p).load(), zd::fit::kPhaseChainReady) << k.name;
    EXPECT_EQ(Access::statusText(*p), "") << k.name;
    EXPECT_EQ(Access::fitStepsDone(*p), 1) << k.name;
    EXPECT_EQ(Access::fitStepsTotal(*p), 1) << k.name;
    const Settings slot = Access::slot(*p, 0);
    EXPECT_TRUE(slot.isOn(idx::kChainOn)) << k.name;
    EXPECT_EQ(slot[idx::kRefitWanted], 0.0f) << k.name;
    // The same pass composed the new slot and published it.
    const Access::Published out = Access::published(*p);
    EXPECT_EQ(out.block[idx::kInputTrim], slot[idx::kInputTrim]) << k.name;
    // Fitted for the intent it asked for, the slot is left alone from now on.
    p->servicePass();
    EXPECT_EQ(Access::learnedCounter(*p).load(), version + 1) << k.name;
  }
}

TEST(RunningChainRefit, OnlyAMovedIntentOrARequestRefits) {
  struct Case {
    float tone;  // parameter 406
    bool wanted;
    bool runs;
  };
  const Case cases[] = {{1.0f, false, false}, {1.5f, false, false}, {2.0f, false, true}, {0.0f, true, true},
                        {0.0f, false, false}};
  for (const Case& k : cases) {
    auto p = refitPlugin(k.wanted);
    p->setParameterValue(param::kIntentTone, k.tone);
    p->servicePass();
    EXPECT_EQ(refitted(*p), k.runs) << k.tone << " " << k.wanted;
    if (k.runs) {
      EXPECT_NEAR(Access::slot(*p, 0)[idx::kIntentTone], k.tone * 0.01f, 1e-6);
    }
  }
}

// A re-fit ending while the service thread stops keeps nothing of its fit: the phase and the
// sentence it started with are what is left to see.
TEST(RunningChainRefit, TheSentenceSaysWhatTheRefitIsFor) {
  struct Case {
    float tone;
    const char* sentence;
  };
  // The sentences as they are meant to read.
  constexpr const char* kToIntent = "Re-fitting the chain to your intent...";
  constexpr const char* kAsStyleAsks = "Fitting the chain as the style asks again...";
  const Case cases[] = {{50.0f, kToIntent},
                        {-1.0f, kToIntent},  // 0.01 is an intent, if not a move
                        {0.4f, kAsStyleAsks},
                        {0.0f, kAsStyleAsks}};
  for (const Case& k : cases) {
    auto p = refitPlugin(true);
    p->setParameterValue(param::kIntentTone, k.tone);
    const int version = Access::learnedCounter(*p).load();
    Access::serviceStop(*p).store(true);
    p->servicePass();
    EXPECT_EQ(Access::statusText(*p), k.sentence) << k.tone;
    EXPECT_EQ(Access::listenPhase(*p).load(), zd::fit::kPhaseBuilding) << k.tone;
    EXPECT_EQ(Access::fitStepsDone(*p), 0) << k.tone;
    EXPECT_EQ(Access::fitStepsTotal(*p), 1) << k.tone;
    EXPECT_FALSE(refitted(*p)) << k.tone;
    EXPECT_EQ(Access::learnedCounter(*p).load(), version) << k.tone;
  }
}

TEST(RunningChainRefit, WaitsForTheIntentToRestWhileOtherPassesRun) {
  auto p = refitPlugin(false);
  p->servicePass();
  ASSERT_FALSE(refitted(*p));
  // The first pass has nothing to compare the intent with.
  EXPECT_EQ(Access::intentChangeTime(*p), Clock::time_point{});

  p->setParameterValue(param::kIntentDensity, -40.0f);
  int passesBefore = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    const Clock::time_point start = Clock::now();
    p->servicePass();
    const Clock::time_point end = Clock::now();
    const Clock::time_point stamp = Access::intentChangeTime(*p);
    ASSERT_NE(stamp, Clock::time_point{});
    if (refitted(*p)) {
      EXPECT_GE(end - stamp, std::chrono::milliseconds(600));
      break;
    }
    // The wait was over before this pass began: the re-fit should have run.
    ASSERT_LT(start - stamp, std::chrono::milliseconds(600));
    ++passesBefore;
    ASSERT_LT(Clock::now(), deadline);
  }
  EXPECT_GE(passesBefore, 1);
  EXPECT_NEAR(Access::slot(*p, 0)[idx::kIntentDensity], -0.4f, 1e-6);
}

}  // namespace
