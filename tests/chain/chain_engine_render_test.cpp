// The block render end to end: a neutral chain is a pure delay of the total latency, the
// crossfade never combs, the real Suite rack as insert, bad blocks, and no allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "EngineTesting.hpp"

using namespace enginetest;
using zd::chain::Engine;
using zd::chain::Settings;
namespace idx = zd::chain::idx;

namespace {

struct NeutralVariant {
  const char* name;
  float declip;   // S[681]
  bool tracking;
  bool spectral;  // on, with only a neutral resonance depth
};

}  // namespace

TEST(ChainEngineRender, NeutralChainIsAPureDelayOfTheTotalLatency) {
  const NeutralVariant variants[] = {
      {"plain", 0.0f, false, false},
      {"de-clip", 0.99f, false, false},
      {"tracking", 0.0f, true, false},
      {"spectral", 0.0f, false, true},
  };
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    for (const NeutralVariant& c : variants) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate));
      Engine engine;
      engine.tracking = c.tracking;
      engine.prepare(rate);
      engine.controls = neutralControls();
      Settings block = onBlock();
      block[idx::kDeClipThreshold] = c.declip;
      if (c.spectral) {
        block[idx::kSpectralOn] = 1.0f;
        block[idx::kResonanceDepth] = 0.06f;
        block[idx::kResonanceMapValid] = 0.0f;
      }
      engine.applySettings(block, true);
      int expected = engine.fixedLatency;
      if (c.declip > 0.0f) expected += engine.declip.lookahead;
      if (c.spectral) expected += engine.spectral.latency();
      if (c.tracking) {
        EXPECT_EQ(engine.rider.lookahead, 0);
      }
      ASSERT_EQ(totalLatency(engine), expected);
      if (rate == 48000.0 && !c.tracking && c.declip == 0.0f && !c.spectral) {
        EXPECT_EQ(expected, 1397);
      }

      const Stereo in = tones(rate, static_cast<std::size_t>(0.5 * rate));
      Stereo out = in;
      render(engine, out);
      const float tolerance = c.spectral ? 1e-5f : 0.0f;
      EXPECT_LE(delayError(in.left, out.left, expected), tolerance);
      EXPECT_LE(delayError(in.right, out.right, expected), tolerance);
    }
  }
}

// Both paths carry the same delay, so fading between them in either direction changes nothing.
TEST(ChainEngineRender, CrossfadeBetweenNeutralChainAndDryDoesNotComb) {
  Engine engine;
  engine.prepare(48000.0);
  engine.controls = neutralControls();
  engine.snap = false;  // the first block fades in rather than snapping
  engine.framesRendered = 1;
  engine.applySettings(onBlock(), true);
  const Stereo in = tones(48000.0, 48000);
  Stereo out = in;
  render(engine, out, 0, 19200);  // 0.4 s: the fade in completes
  EXPECT_EQ(engine.fadeCurrent, 1.0f);
  engine.applySettings(Settings{}, false);
  render(engine, out, 19200, out.size());  // the fade out
  EXPECT_EQ(engine.fadeCurrent, 0.0f);
  EXPECT_EQ(delayError(in.left, out.left, 1397), 0.0f);
  EXPECT_EQ(delayError(in.right, out.right, 1397), 0.0f);
}

// Non-finite values in a block take their index's default: the output stays finite, and a
// single +inf renders exactly as that index at its default.
TEST(ChainEngineRender, NonFiniteSettingsRenderAsTheirDefaults) {
  const Stereo in = tones(48000.0, 24000);
  const float bad[] = {NAN, INFINITY, -INFINITY};
  for (int k = 0; k < 3; ++k) {
    Settings block;
    for (int i = 0; i < Settings::kSize; ++i) block[i] = bad[(i + k) % 3];
    block[idx::kChainOn] = 1.0f;
    Engine engine;
    engine.prepare(48000.0);
    engine.applySettings(block, true);
    Stereo out = in;
    render(engine, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << "pattern " << k << " at " << i;
    }
  }
  const int indices[] = {idx::kInputTrim, idx::kOutputGain, idx::kComp1Threshold, idx::kSaturationDrive,
                         idx::kPlateSend, idx::kRiderSpeed};
  for (const int index : indices) {
    SCOPED_TRACE(index);
    Settings plain = onBlock();
    plain[idx::kPlateSend] = -12.0f;  // a send that sounds, with its factor below
    Settings poisoned = plain;
    poisoned[index] = INFINITY;
    if (index == idx::kPlateSend) plain[index] = Settings{}[index];
    Engine a, b;
    for (Engine* e : {&a, &b}) {
      e->prepare(48000.0);
      e->controls.plateSendFactor = 1.0f;
    }
    a.applySettings(plain, true);
    b.applySettings(poisoned, true);
    Stereo outA = in, outB = in;
    render(a, outA);
    render(b, outB);
    EXPECT_EQ(outA.left, outB.left);
    EXPECT_EQ(outA.right, outB.right);
  }
}

TEST(ChainEngineRender, UnpreparedEngineAndEmptyBlocksLeaveTheAudioAlone) {
  Stereo s = tones(48000.0, 600);
  const Stereo before = s;
  zd::chain::Meters meters;
  Engine unprepared;
  unprepared.applySettings(onBlock(), true);
  unprepared.renderBlock(zd::AudioBlock{{s.left.data(), s.right.data()}}, 600, meters);
  EXPECT_EQ(s.left, before.left);
  Engine engine;
  engine.prepare(48000.0);
  engine.renderBlock(zd::AudioBlock{{s.left.data(), s.right.data()}}, 0, meters);
  engine.renderBlock(zd::AudioBlock{{s.left.data(), s.right.data()}}, -3, meters);
  EXPECT_EQ(s.left, before.left);
  EXPECT_EQ(meters.inputPeak, 0.0f);
}

// Spans longer than 256 frames are split inside the render: one call of 600 frames gives the
// output of 256 + 256 + 88.
TEST(ChainEngineRender, LongSpansAreSplitInternally) {
  const Stereo in = tones(48000.0, 4800);
  Engine a, b;
  for (Engine* e : {&a, &b}) {
    e->prepare(48000.0);
    e->applySettings(onBlock(), true);
  }
  Stereo outA = in, outB = in;
  render(a, outA, 600);
  render(b, outB, 256);
  // The owner counts frames per call, which the render does not read: the outputs agree.
  EXPECT_EQ(outA.left, outB.left);
  EXPECT_EQ(outA.right, outB.right);
}

// Each block reports its own maxima: every stage meter the render reads is folded into the
// record and zeroed at its source, the two gains are copied, the de-clip count adds up.
TEST(ChainEngineRender, MetersFoldEveryStageMeterAndZeroItsSource) {
  Engine engine;
  engine.prepare(48000.0);
  engine.controls = activeControls();
  Settings block = activeBlock();
  block[idx::kDeClipThreshold] = 0.5f;
  engine.applySettings(block, true);
  Stereo s = voice(48000.0, 256 * 188, 1.0);
  for (std::size_t i = 0; i < s.size(); ++i) {  // hard clipped, so the de-clip has runs to redraw
    s.left[i] = std::clamp(s.left[i], -0.5f, 0.5f);
    s.right[i] = std::clamp(s.right[i], -0.5f, 0.5f);
  }
  zd::chain::Meters total;
  for (std::size_t start = 0; start < s.size(); start += 256) {
    zd::chain::Meters meters;
    renderOwned(engine, s.left.data() + start, s.right.data() + start, 256, meters);
    total.declipCount += meters.declipCount;
    total.comp1Reduction = std::max(total.comp1Reduction, meters.comp1Reduction);
    total.spectralRan = total.spectralRan || meters.spectralRan;
    EXPECT_EQ(meters.riderGain, engine.rider.gain);
    EXPECT_EQ(meters.toneHoldGain, engine.toneHold.currentGain());
    const float sources[] = {engine.cleanup.meter,
                             engine.comp1.maxReduction,
                             engine.comp2.maxReduction,
                             engine.deEsser1.reductionMeter,
                             engine.deEsser2.reductionMeter,
                             engine.plosiveGuard.meter,
                             engine.outputLimiter.maxReduction,
                             engine.correctiveEq.reductionMeter(0),
                             engine.correctiveEq.reductionMeter(2),
                             engine.toneEq.reductionMeter(1),
                             engine.dynamicBand1.reductionMeter(0),
                             engine.dynamicBand2.reductionMeter(0),
                             engine.lowBank.reductionMeter,
                             engine.highBank.reductionMeter,
                             engine.spectral.resonanceCutMax,
                             engine.spectral.noiseReductionMax,
                             engine.spectral.breathReductionMax,
                             engine.spectral.declickReductionMax,
                             static_cast<float>(engine.declip.repaired)};
    for (const float v : sources) ASSERT_EQ(v, 0.0f) << "a source meter left standing at frame " << start;
    EXPECT_EQ(meters.spare1, 0.0f);
    EXPECT_EQ(meters.spare2, 0.0f);
  }
  EXPECT_GT(total.declipCount, 0);
  EXPECT_GT(total.comp1Reduction, 0.0f);
  EXPECT_TRUE(total.spectralRan);
}
