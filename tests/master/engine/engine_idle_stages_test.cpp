// A whole-song render with the idle stages left out: with every stage switched off and the
// limiter not reached, the chain is a delay by the limiter's look-ahead, sample for sample,
// also on a clipped, flat-topped mix whose peaks an all-pass or a low-pass would raise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/engine/Engine.hpp"

namespace {

namespace st = zd::master::settings;

TEST(MasterEngineIdleStages, AnEngineWithNothingToDoIsADelay) {
  constexpr double kRate = 44100.0;
  const std::size_t frames = 44100;
  std::vector<float> in(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double x = 4.0 * std::sin(2.0 * std::numbers::pi * 55.0 * t) + 0.8 * std::sin(2.0 * std::numbers::pi * 3100.0 * t);
    in[i] = static_cast<float>(0.3 * std::clamp(x, -1.0, 1.0));  // clipped, then 10 dB under full scale
  }
  zd::master::ChainSettings s;
  for (const int i : {st::kToneOn, st::kDynamicsOn, st::kLowOn, st::kWidthOn, st::kDeHarshOn, st::kGlueOn})
    s[i] = 0.0f;
  s[st::kOn] = 1.0f;
  for (const bool idleOut : {true, false}) {
    SCOPED_TRACE(idleOut ? "idle stages out" : "every stage in the path");
    zd::master::Engine engine;
    engine.prepare(kRate);
    engine.idleStagesOut = idleOut;
    engine.apply(s, true);
    std::vector<float> left = in, right = in;
    for (std::size_t at = 0; at < frames; at += zd::master::Engine::kMaxFrames) {
      const auto n = static_cast<int32_t>(std::min<std::size_t>(zd::master::Engine::kMaxFrames, frames - at));
      engine.process(zd::AudioBlock{{left.data() + at, right.data() + at}}, n);
    }
    const auto delay = static_cast<std::size_t>(engine.lookahead());
    std::size_t differ = 0;
    float peak = 0.0f;
    for (std::size_t i = delay; i < frames; ++i) {
      differ += left[i] != in[i - delay] ? 1 : 0;
      peak = std::max(peak, std::abs(left[i]));
    }
    if (idleOut) {
      EXPECT_EQ(differ, 0u);
      EXPECT_TRUE(engine.glueOut());
    } else {
      EXPECT_GT(peak, 0.3f * 1.05f) << "the split and the oversampling raise the flat tops";
    }
  }
}

}  // namespace
