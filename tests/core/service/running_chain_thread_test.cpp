// The real service thread composes, matches preset levels and re-fits to the intent while the
// main thread writes preset, control and intent parameters, copies the status snapshot,
// prepares for a rate and restores "levels". Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "core/ParamIndex.hpp"
#include "RunningChainTestAccess.hpp"
#include "core/state/StateKeys.hpp"
#include "core/TestPlugins.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "support/VoiceGenerator.hpp"

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::RunningChainTestAccess;

namespace {

namespace idx = zd::chain::idx;
namespace param = zd::param;

TEST(RunningChainThread, ComposesAndRefitsBesideTheMainThread) {
  constexpr double kRate = 48000.0;
  zd::test::VoiceOptions o;
  o.seconds = 6.0;
  o.seed = 4;
  const std::vector<float> take = zd::test::makeVoice(o).samples;
  const zd::analysis::TakeAnalysis analysis =
      zd::analysis::analyzeTake(take.data(), static_cast<int64_t>(take.size()), nullptr, kRate);
  zd::chain::Settings learned = zd::fit::chainFromStyle(0, 0, 90.0);
  learned[idx::kBuiltFromStyle] = 0.0f;
  for (int i = idx::kIntentTone; i <= idx::kRefitWanted; ++i) learned[i] = 0.0f;

  DISTRHO::InstanceSetup setup;
  setup.sampleRate = kRate;
  setup.bufferSize = 512;
  setup.dummy = false;
  std::unique_ptr<ZandrelPlugin> p = DISTRHO::makeTestPlugin(setup);
  ASSERT_TRUE(p->serviceRunning());
  Access::setSlot(*p, 0, learned);
  Access::setTake(*p, take, analysis, kRate, 0, static_cast<int64_t>(take.size()));

  zd::fit::LevelMatch entry;
  entry.fxPreset = 20;
  entry.settingsHash = 99u;
  entry.offsetDb = -3.0f;
  const std::string levels = zd::state::encodeLevels({entry});

  ZandrelPlugin::StatusSnapshot status;
  int refits = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  for (int round = 0; refits < 2 || round < 60; ++round) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "refits " << refits;
    // A new intent once the slot was fitted for the previous one; the re-fit waits for it to rest.
    const float intent = static_cast<float>(10 * (refits + 1));
    if (std::fabs(Access::slot(*p, 0)[idx::kIntentTone] - intent * 0.01f) < 1e-6f) ++refits;
    p->setParameterValue(param::kIntentTone, static_cast<float>(10 * (refits + 1)));
    p->setParameterValue(param::kFxPreset, static_cast<float>(round % 3 == 0 ? 0 : 20));
    p->setParameterValue(param::kStylePreset, static_cast<float>(round % 4 == 0 ? 12 : 0));
    p->setParameterValue(param::kTone, static_cast<float>(50 + round % 40));
    p->setParameterValue(param::kOutput, static_cast<float>(round % 6));
    p->statusSnapshot(status);
    if (round % 10 == 0) p->prepareForRate(round % 20 == 0 ? 44100.0 : kRate);
    if (round % 7 == 0) p->setState("levels", levels.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  p->statusSnapshot(status);
  EXPECT_GE(refits, 2);
  for (float v : status.currentSettings.values) ASSERT_TRUE(std::isfinite(v));
  p.reset();
}

}  // namespace
