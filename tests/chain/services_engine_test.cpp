// The chain engine's latency bookkeeping: the look-ahead of each latency-carrying stage, the
// fixed and stage latencies, Tracking, and which optional stages count once the chain is on.
#include <gtest/gtest.h>

#include "chain/Engine.hpp"

using zd::chain::Engine;
using zd::chain::Settings;
namespace idx = zd::chain::idx;

TEST(ChainEngineLatency, StageLookaheadsByRate) {
  struct Case {
    double rate;
    int limiter, cleanup, deEsser, rider, stage, fixed, allowance, declip;
  };
  const Case cases[] = {
      {48000.0, 48, 72, 38, 1200, 1349, 1397, 2055, 144},
      {44100.0, 44, 66, 35, 1103, 1243, 1287, 1891, 132},  // lround(1102.5) rounds away from zero
      {6000.0, 8, 9, 5, 150, 203, 211, 291, 18},          // the limiter's minimum of 8
  };
  for (const Case& c : cases) {
    Engine engine;
    engine.prepare(c.rate);
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(engine.outputLimiter.lookahead, c.limiter);
    EXPECT_EQ(engine.cleanup.lookahead, c.cleanup);
    EXPECT_EQ(engine.deEsser1.lookahead, c.deEsser);
    EXPECT_EQ(engine.rider.lookahead, c.rider);
    EXPECT_EQ(engine.stageLatency, c.stage);
    EXPECT_EQ(engine.fixedLatency, c.fixed);
    EXPECT_EQ(engine.insertAllowance, c.allowance);
    EXPECT_EQ(engine.declip.lookahead, c.declip);
    EXPECT_EQ(engine.reportedLatencyTerms(), c.fixed);  // off: no spectral or de-clip latency
    EXPECT_EQ(engine.fixedDelay(), c.stage);
    EXPECT_EQ(engine.fixedDelayRemainder(), c.limiter);
    EXPECT_FALSE(engine.on);
  }
}

TEST(ChainEngineLatency, OptionalStagesCountWhenTheBlockAsksForThemOnOrOffAndNotTracking) {
  Engine engine;
  engine.prepare(48000.0);
  Settings block;
  block[idx::kChainOn] = 1.0f;
  block[idx::kSpectralOn] = 1.0f;
  block[idx::kNoiseDepth] = 6.0f;  // the spectral repair runs only when some repair has a depth
  block[idx::kDeClipThreshold] = 0.9f;
  engine.applySettings(block, true);
  EXPECT_TRUE(engine.on);
  EXPECT_EQ(engine.spectralLatency, 2048);
  EXPECT_EQ(engine.declipLatency, 144);
  EXPECT_EQ(engine.reportedLatencyTerms(), 1397 + 2048 + 144);

  engine.spectral.onSwitch = 0;  // the Spectral On parameter off
  engine.updateLatency();
  EXPECT_EQ(engine.spectralLatency, 0);

  engine.setTracking(true);
  EXPECT_EQ(engine.rider.lookahead, 0);
  EXPECT_EQ(engine.stageLatency, 72 + 38 + 39);
  EXPECT_EQ(engine.declipLatency, 0);
  EXPECT_EQ(engine.reportedLatencyTerms(), 48 + 72 + 38 + 39);
  engine.setTracking(false);
  EXPECT_EQ(engine.rider.lookahead, 1200);
  EXPECT_EQ(engine.declipLatency, 144);

  // Switched off, the same block keeps its latency: a host sees one latency, and the dry
  // signal does not jump at the switch. A block without the repairs has none.
  engine.spectral.onSwitch = 1;
  engine.updateLatency();
  ASSERT_EQ(engine.reportedLatencyTerms(), 1397 + 2048 + 144);
  Settings switchedOff = block;
  switchedOff[idx::kChainOn] = 0.0f;
  engine.applySettings(switchedOff, false);
  EXPECT_FALSE(engine.on);
  EXPECT_EQ(engine.reportedLatencyTerms(), 1397 + 2048 + 144);
  Settings off;
  engine.applySettings(off, false);
  EXPECT_EQ(engine.spectralLatency + engine.declipLatency, 0);
}

TEST(ChainEngineLatency, TrackingAtPrepareAndSpectralFrameByRate) {
  Engine engine;
  engine.tracking = true;
  engine.prepare(96000.0);
  EXPECT_EQ(engine.rider.lookahead, 0);
  EXPECT_EQ(engine.spectral.latency(), 4096);
  engine.prepare(192000.0);
  EXPECT_EQ(engine.spectral.latency(), 8192);
}

TEST(ChainEngineLifecycle, FirstOnEdgeSnapsAndReapplyingClearsNothing) {
  Engine engine;
  engine.prepare(48000.0);
  Settings block;
  block[idx::kChainOn] = 1.0f;
  engine.snap = false;
  engine.applySettings(block, false);
  EXPECT_TRUE(engine.snap);  // nothing rendered since the clear: the crossfade snaps
  EXPECT_EQ(engine.stageMix, 1.0f);
  engine.rider.gain = 3.0f;
  engine.framesRendered = 512;
  engine.applySettings(block, false);  // still on: no edge, nothing cleared
  EXPECT_EQ(engine.rider.gain, 3.0f);
  EXPECT_EQ(engine.framesRendered, 512);
}
