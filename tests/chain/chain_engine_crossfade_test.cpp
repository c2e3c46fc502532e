// The chain's on/off crossfade (both ways) and bypass gain against their closed forms,
// single-frame blocks, and what reset leaves.
#include <gtest/gtest.h>

#include "EngineTesting.hpp"

using namespace enginetest;
using zd::chain::Engine;
using zd::chain::Settings;
namespace idx = zd::chain::idx;

namespace {
constexpr double kRate = 48000.0;

// A neutral chain at half the dry level, so the output shows the fade value x per sample:
// y = d (1 - x / 2).
void prepareHalfChain(Engine& engine) {
  engine.prepare(kRate);
  engine.controls = neutralControls();
  engine.snap = false;
}

Settings halfBlock() {
  Settings s = onBlock();
  s[idx::kOutputGain] = static_cast<float>(20.0 * std::log10(0.5));
  return s;
}

Stereo dc(std::size_t frames, float value) {
  Stereo s(frames);
  std::fill(s.left.begin(), s.left.end(), value);
  std::fill(s.right.begin(), s.right.end(), value);
  return s;
}
}  // namespace

TEST(ChainEngineCrossfade, SwitchOnFadesLinearlyOver14400FramesInWhole32FrameSteps) {
  Engine engine;
  prepareHalfChain(engine);
  Stereo s = dc(4096 + 16000, 0.25f);
  render(engine, s, 0, 4096);  // chain off: the dry signal, delayed by the total latency
  engine.applySettings(halfBlock(), false);
  ASSERT_FALSE(engine.snap);
  render(engine, s, 4096, s.size(), 256);
  // The dry signal carries on through the switch. The cleared stages are silent for the total
  // latency, so the fade waits at the dry signal for the whole 32-frame steps that cover it,
  // then x = 2 (1 - y / d) rises linearly to 1.
  const int total = engine.fixedLatency;
  const int hold = (total + 31) / 32 * 32;
  const double step = 1.0 / 14400.0;
  for (int k = 0; k < 16000; ++k) {
    const double x = 2.0 * (1.0 - s.left[static_cast<std::size_t>(4096 + k)] / 0.25);
    const double expected = k < hold ? 0.0 : std::min(1.0, (k + 1 - hold) * step);
    ASSERT_NEAR(x, expected, 2e-5) << k;
  }
  EXPECT_EQ(s.left[static_cast<std::size_t>(4096 + hold + 14399)], 0.125f);  // fully on at the 14400th frame
  EXPECT_EQ(engine.fadeCurrent, 1.0f);
}

TEST(ChainEngineCrossfade, SwitchOffFadesBackToTheDryOver14400Frames) {
  // The chain is heard until its fade has reached the dry signal: x = 2 (1 - y / d) falls
  // linearly from 1 to 0, and from then on the output is the delayed input itself.
  Engine engine;
  prepareHalfChain(engine);
  engine.snap = true;
  engine.applySettings(halfBlock(), true);
  Stereo s = dc(8192 + 16000, 0.25f);
  render(engine, s, 0, 8192);
  ASSERT_EQ(engine.fadeCurrent, 1.0f);
  Settings off = halfBlock();
  off[idx::kChainOn] = 0.0f;
  engine.applySettings(off, false);
  render(engine, s, 8192, s.size(), 256);
  const double step = 1.0 / 14400.0;
  for (int k = 0; k < 16000; ++k) {
    const double x = 2.0 * (1.0 - s.left[static_cast<std::size_t>(8192 + k)] / 0.25);
    ASSERT_NEAR(x, std::max(0.0, 1.0 - (k + 1) * step), 2e-5) << k;
  }
  EXPECT_EQ(s.left.back(), 0.25f);
  EXPECT_EQ(engine.fadeCurrent, 0.0f);
}

TEST(ChainEngineCrossfade, SwitchingOnAndOffMidStreamLeavesNoGap) {
  // Tones through a neutral chain at half the dry level, switched on 0.5 s in and off 0.5 s
  // later: every 32-frame stretch of the output, once the latency has passed, carries between
  // half and all of the delayed input's level.
  Engine engine;
  prepareHalfChain(engine);
  const Stereo in = tones(kRate, 96000);
  Stereo out = in;
  render(engine, out, 0, 24000);
  engine.applySettings(halfBlock(), false);
  render(engine, out, 24000, 48000, 128);
  Settings off = halfBlock();
  off[idx::kChainOn] = 0.0f;
  engine.applySettings(off, false);
  render(engine, out, 48000, out.size(), 128);
  const std::size_t total = static_cast<std::size_t>(engine.fixedLatency);
  for (std::size_t at = total; at + 32 <= out.size(); at += 32) {
    double ein = 0.0, eout = 0.0;
    for (std::size_t i = at; i < at + 32; ++i) {
      ein += static_cast<double>(in.left[i - total]) * in.left[i - total];
      eout += static_cast<double>(out.left[i]) * out.left[i];
    }
    const double ratio = std::sqrt(eout / ein);
    ASSERT_GT(ratio, 0.45) << "a gap at frame " << at;
    ASSERT_LT(ratio, 1.05) << at;
  }
}

TEST(ChainEngineCrossfade, BypassGainGlidesWithA120MsTimeConstantAndSnaps) {
  Engine engine;
  engine.prepare(kRate);
  Stereo s = dc(96000, 0.5f);
  render(engine, s, 0, 4096);
  engine.bypassGainTarget = 0.5f;
  render(engine, s, 4096, s.size(), 256);
  // One step per 32-frame chunk: after chunk j the gain is 0.5 + 0.5 (1 - c)^j, c = 1 - e^(-32/(0.12 fs)).
  const double c = 1.0 - std::exp(-266.6666666666667 / kRate);
  for (int j = 1; j * 32 < 12000; ++j) {
    const double g = 0.5 + 0.5 * std::pow(1.0 - c, j);
    ASSERT_NEAR(s.left[static_cast<std::size_t>(4096 + 32 * j - 1)] / 0.5, g, 1e-5) << j;
  }
  // 0.12 s in, the gap has shrunk to 1/e.
  EXPECT_NEAR(s.left[4096 + 5760 - 1] / 0.5 - 0.5, 0.5 / M_E, 1e-4);
  EXPECT_EQ(engine.bypassGainCurrent, 0.5f);
  EXPECT_EQ(s.left.back(), 0.25f);
}

TEST(ChainEngineCrossfade, SingleFrameBlocksGiveTheSameDelayAndFade) {
  Engine engine;
  engine.prepare(kRate);
  engine.controls = neutralControls();
  engine.applySettings(onBlock(), true);
  const Stereo in = tones(kRate, 6000);
  Stereo out = in;
  render(engine, out, 1);
  EXPECT_EQ(delayError(in.left, out.left, 1397), 0.0f);
  EXPECT_EQ(delayError(in.right, out.right, 1397), 0.0f);

  Engine fading;
  prepareHalfChain(fading);
  fading.framesRendered = 1;
  fading.applySettings(halfBlock(), false);
  Stereo s = dc(16000, 0.25f);
  render(fading, s, 1);
  // One float step per frame, once the total latency has passed through the stages.
  for (int k = 1397; k < 16000; k += 97) {
    ASSERT_NEAR(2.0 * (1.0 - s.left[static_cast<std::size_t>(k)] / 0.25), std::min(1.0, (k + 1 - 1397) / 14400.0),
                1e-4);
  }
}

TEST(ChainEngineLifecycle, ResetOfAnOffChainLeavesTheStageMixAtZeroAndSnaps) {
  Engine engine;
  engine.prepare(kRate);
  engine.controls = neutralControls();
  engine.applySettings(onBlock(), true);
  Stereo s = tones(kRate, 4096);
  render(engine, s);
  engine.applySettings(Settings{}, false);
  render(engine, s);
  engine.bypassGainTarget = 0.7f;
  engine.reset();
  EXPECT_FALSE(engine.on);
  EXPECT_EQ(engine.stageMix, 0.0f);
  EXPECT_TRUE(engine.snap);
  EXPECT_EQ(engine.bypassGainCurrent, 0.7f);
  EXPECT_EQ(engine.framesRendered, 0);
}
