// The noise-floor rule shared by the voice meter, the gate and the hiss bands, on synthetic
// block levels.
#include <gtest/gtest.h>

#include <cmath>

#include "suite/input/NoiseFloorTracker.hpp"

namespace {

using zd::suite::FloorRule;
using zd::suite::NoiseFloorTracker;
using Outcome = NoiseFloorTracker::Outcome;

NoiseFloorTracker fresh(const FloorRule& rule) {
  NoiseFloorTracker t;
  t.restart(rule);
  return t;
}

// Feeds a burst then steady blocks at -70 dB; returns the number of stable blocks after which
// the estimate settled (0 when it never did within the limit).
int stableBlocksToSettle(const FloorRule& rule, bool burstFirst) {
  NoiseFloorTracker t = fresh(rule);
  t.update(burstFirst ? -20.0f : -70.0f, false, 0.0f);  // unstable: the previous level was -200
  for (int n = 1; n <= 1000; ++n) {
    if (t.update(-70.0f, false, 0.0f) == Outcome::settled) {
      EXPECT_FLOAT_EQ(t.estimate, -69.0f);  // the minimum plus 1 dB
      EXPECT_EQ(t.stableBlocks, burstFirst ? n - 1 : n);  // the block after the burst is unstable
      return t.stableBlocks;
    }
  }
  return 0;
}

TEST(VoiceMeterGateHissFloorRule, SettlesAfterTheStableBlocksItsRuleAsks) {
  const struct {
    const char* name;
    FloorRule rule;
    bool burst;
    int blocks;
  } cases[] = {
      {"voice meter and gate: a burst 50 dB above the floor", zd::suite::kVoiceFloorRule, true, 25},
      {"voice meter and gate: flat noise", zd::suite::kVoiceFloorRule, false, 400},
      {"hiss band: a burst", zd::suite::kHissFloorRule, true, 5},
      {"hiss band: flat noise", zd::suite::kHissFloorRule, false, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stableBlocksToSettle(c.rule, c.burst), c.blocks);
  }
}

TEST(VoiceMeterGateHissFloorRule, PeakJustInsideTheMarginWaitsForTheSlowDecision) {
  // A peak 21.99 dB above the -69 dB floor by the 25th stable block is not enough.
  NoiseFloorTracker t = fresh(zd::suite::kVoiceFloorRule);
  t.update(-47.01f + 0.002f * 26.0f, false, 0.0f);
  int settledAt = 0;
  while (settledAt == 0 && t.stableBlocks < 500) {
    if (t.update(-70.0f, false, 0.0f) == Outcome::settled) settledAt = t.stableBlocks;
  }
  EXPECT_EQ(settledAt, 400);
}

TEST(VoiceMeterGateHissFloorRule, SilentBlocksChangeNothingButThePreviousLevel) {
  NoiseFloorTracker t = fresh(zd::suite::kVoiceFloorRule);
  for (int n = 0; n < 600; ++n) EXPECT_EQ(t.update(-111.0f, false, 0.0f), Outcome::silent);
  EXPECT_EQ(t.stableBlocks, 0);
  EXPECT_FALSE(t.decided);
  EXPECT_EQ(t.peakFollower, -200.0f);
  EXPECT_EQ(t.previousLevel, -111.0f);
  EXPECT_TRUE(std::isinf(t.candidate));
}

TEST(VoiceMeterGateHissFloorRule, SettledEstimateFallsHalfwayAtOnce) {
  for (const FloorRule& rule : {zd::suite::kVoiceFloorRule, zd::suite::kHissFloorRule}) {
    NoiseFloorTracker t = fresh(rule);
    t.update(-20.0f, false, 0.0f);
    while (t.update(-70.0f, false, 0.0f) != Outcome::settled) {
    }
    ASSERT_FLOAT_EQ(t.estimate, -69.0f);
    t.update(-73.0f, false, 0.0f);  // stable (3 dB step): the floor is now -72
    EXPECT_FLOAT_EQ(t.estimate, -70.5f);
    t.update(-73.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(t.estimate, -71.25f);
  }
}

// A settled tracker whose ring holds a floor of -69 dB over an estimate of -80 dB, after
// `stable` stable blocks; one more stable block at -70 dB follows.
float estimateAfterOneBlock(const FloorRule& rule, int stable, bool voiceKnown, float voiceLevel,
                            float estimate = -80.0f) {
  NoiseFloorTracker t = fresh(rule);
  for (float& m : t.ring) m = -70.0f;
  t.previousLevel = -70.0f;
  t.peakFollower = -70.0f;
  t.decided = true;
  t.estimate = estimate;
  t.stableBlocks = stable;
  t.update(-70.0f, voiceKnown, voiceLevel);
  return t.estimate;
}

TEST(VoiceMeterGateHissFloorRule, RisesSlowlyAndOnlyAfterTenSlotsOfStableBlocks) {
  const auto voice = zd::suite::kVoiceFloorRule;
  const auto hiss = zd::suite::kHissFloorRule;
  const struct {
    const char* name;
    FloorRule rule;
    int stableBefore;
    bool voiceKnown;
    float voiceLevel;
    float estimate;
    float expected;
  } cases[] = {
      {"voice rule, 499th stable block: no rise", voice, 498, false, 0.0f, -80.0f, -80.0f},
      {"voice rule, 500th: 0.06 dB", voice, 499, false, 0.0f, -80.0f, -79.94f},
      {"hiss rule, 99th: no rise", hiss, 98, false, 0.0f, -80.0f, -80.0f},
      {"hiss rule, 100th: 0.3 dB", hiss, 99, false, 0.0f, -80.0f, -79.7f},
      {"never above the floor", voice, 600, false, 0.0f, -69.03f, -69.0f},
      {"voice 15 dB above the floor or less holds it", voice, 600, true, -54.0f, -80.0f, -80.0f},
      {"voice more than 15 dB above lets it rise", voice, 600, true, -53.9f, -80.0f, -79.94f},
      {"the hiss rule has no voice condition", hiss, 600, true, -54.0f, -80.0f, -79.7f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(estimateAfterOneBlock(c.rule, c.stableBefore, c.voiceKnown, c.voiceLevel, c.estimate), c.expected,
                1e-4f);
  }
}

TEST(VoiceMeterGateHissFloorRule, RingKeepsTheLowestOfTenSlots) {
  // After settling on -70 dB, a level 2 dB higher leaves the floor at -69 dB until ten slots of
  // the higher level have pushed every -70 minimum out of the ring.
  NoiseFloorTracker t = fresh(zd::suite::kHissFloorRule);
  t.update(-70.0f, false, 0.0f);
  for (int n = 0; n < 10; ++n) t.update(-70.0f, false, 0.0f);  // one slot of -70
  for (int n = 0; n < 99; ++n) t.update(-68.0f, false, 0.0f);
  EXPECT_FLOAT_EQ(t.floor(), -69.0f);
  t.update(-68.0f, false, 0.0f);  // the tenth slot of -68 replaces the last -70
  EXPECT_FLOAT_EQ(t.floor(), -67.0f);
}

}  // namespace
