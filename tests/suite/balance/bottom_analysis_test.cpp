// The low-end module's analysis: the knee and the mud spread limit, the profile histograms,
// voicing around silence, the side signal, confidence, the two registers, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BottomTesting.hpp"
#include "suite/balance/BottomCurves.hpp"

namespace {

using namespace bottomtest;
using zd::suite::Bottom;
using zd::suite::BottomProfile;
using zd::suite::ParamBlock;

TEST(BottomAnalysis, SoftKneeValues) {
  const struct {
    float over, expected;
  } cases[] = {
      {-2.0f, 0.0f},                 // under the knee
      {-1.5f, 0.0f},                 // its lower edge
      {1.0f, 2.5f * 2.5f / 6.0f},    // a mud band 3 dB over its 90th percentile (less 2 dB): ≈ 1.04 dB
      {1.5f, 1.5f},                  // 3.5 dB over: 1.5 dB ...
      {2.5f, 2.5f},                  // ... and 1 dB more per dB
      {0.0f, 0.375f},
  };
  for (const auto& c : cases) EXPECT_NEAR(zd::suite::lowEndKnee(c.over), c.expected, 1e-6f) << c.over;
  EXPECT_NEAR(zd::suite::lowEndKnee(1.0f), 1.0417f, 1e-4f);
}

TEST(BottomAnalysis, MudSpreadLimitScalesOverlappingCutsToTheMudControlAmount) {
  const Bottom bot;
  const float four[4] = {4.0f, 4.0f, 4.0f, 4.0f};
  float applied[4];
  zd::suite::limitMudSpread(four, 6.0f, bot.mudSpread, applied);
  // Between bands 2 and 3 all four bells add up: 4 × (2 × 0.858517 + 2 × 0.408763) = 10.138 dB.
  const float midpoint = 4.0f * (2.0f * 0.858517f + 2.0f * 0.408763f);
  for (float a : applied) EXPECT_NEAR(a, 4.0f * 6.0f / midpoint, 1e-5f);
  // The largest combined value after scaling is the Mud Control amount.
  float largest = 0.0f;
  for (int p = 0; p <= 6; ++p) {
    float c = 0.0f;
    for (int i = 0; i < 4; ++i) c += bot.mudSpread[std::abs(p - 2 * i)] * applied[i];
    largest = std::max(largest, c);
  }
  EXPECT_NEAR(largest, 6.0f, 1e-4f);
  // One cut alone within the limit is untouched.
  const float one[4] = {0.0f, 5.0f, 0.0f, 0.0f};
  zd::suite::limitMudSpread(one, 6.0f, bot.mudSpread, applied);
  EXPECT_EQ(applied[1], 5.0f);
  EXPECT_EQ(applied[0], 0.0f);
}

TEST(BottomAnalysis, ProfilePercentilesAndForgetting) {
  BottomProfile p;
  EXPECT_EQ(p.percentile(0, 0.8f), 0.0f);  // empty
  const float at0[6] = {0, 0, 0, 0, 0, 0};
  const float at10[6] = {10, 10, 10, 10, 10, 10};
  for (int i = 0; i < 100; ++i) p.learn(at0, 0.1f, 5.0f, 6.0f, 30.0f);
  for (int i = 0; i < 100; ++i) p.learn(at10, 0.1f, 5.0f, 6.0f, 30.0f);
  // Bins 90 (0 .. 0.5 dB) and 110 (10 .. 10.5 dB) hold 10 s each.
  EXPECT_NEAR(p.percentile(0, 0.25f), 0.25f, 1e-3f);
  EXPECT_NEAR(p.percentile(1, 0.8f), 10.3f, 1e-3f);
  EXPECT_EQ(p.percentile(2, 1.5f), 25.0f);  // never reached
  EXPECT_NEAR(p.histograms[0].total, 20.0f, 1e-3f);  // nothing forgotten within 30 s
  EXPECT_EQ(p.decayAccumulator, 0.0f);

  // Past 30 s learned, every second learned forgets with a 30 s time constant.
  for (int i = 0; i < 100; ++i) p.learn(at0, 0.1f, 5.0f, 6.0f, 30.0f);
  ASSERT_NEAR(p.seconds, 30.0, 1e-3);
  for (int i = 0; i < 10; ++i) p.learn(at0, 0.1f, 5.0f, 6.0f, 30.0f);
  EXPECT_NEAR(p.histograms[0].total, 31.0f * std::exp(-1.0f / 30.0f), 0.02f);
  EXPECT_NEAR(p.histograms[0].bins[110], 10.0f * std::exp(-1.0f / 30.0f), 0.01f);
}

TEST(BottomAnalysis, DigitalSilenceStopsVoicingAndLearningAndTheNext60MsAreIgnored) {
  Bottom bot = prepared(bottomRows(), false);
  const std::vector<float> voice = phrases(6.0, 1);
  listen(bot, voice);
  ASSERT_GT(bot.profiles[0].seconds, 1.0);
  // Silence starting inside a phrase.
  const std::vector<float> loud = noise(24000, 0.1, 2);
  listen(bot, loud);
  ASSERT_TRUE(bot.voiced);
  const double learned = bot.profiles[0].seconds;
  const std::vector<float> silence(9600, 0.0f);
  int blocks = 0;
  bool voicedInSilence = false;
  listen(bot, silence.data(), silence.data(), silence.size(), [&] {
    if (++blocks > 1) voicedInSilence = voicedInSilence || bot.voiced;
  });
  EXPECT_FALSE(voicedInSilence);
  EXPECT_EQ(bot.profiles[0].seconds, learned);
  EXPECT_EQ(bot.floor.holdOff, bot.floor.holdOffLength);
  // The first 60 ms of sound after it: every frame polluted, no stable run.
  const std::vector<float> after = noise(9600, 0.1, 3);
  int sinceSilence = 0;
  bool stableTooSoon = false;
  bool stableLater = false;
  listen(bot, after.data(), after.data(), after.size(), [&] {
    ++sinceSilence;
    if (sinceSilence <= bot.floor.holdOffLength && bot.floor.stableCount > 0) stableTooSoon = true;
    if (sinceSilence > bot.floor.holdOffLength + bot.floor.frameLength && bot.floor.stableCount > 0) stableLater = true;
  });
  EXPECT_EQ(bot.floor.holdOffLength, 180);  // 60 ms of 16-sample blocks at 48 kHz
  EXPECT_FALSE(stableTooSoon);
  EXPECT_TRUE(stableLater);
}

TEST(BottomAnalysis, ASideHeavyRecordingIsAnalysedOnTheSide) {
  Bottom bot = prepared(bottomRows(), false);
  const std::vector<float> x = noise(48000, 0.1, 4);
  std::vector<float> inverted(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) inverted[i] = -x[i];
  listen(bot, x.data(), inverted.data(), x.size(), [] {});
  EXPECT_TRUE(bot.useSide);
  // The voice band is measured although the mid cancels: about −20 dB less the band share.
  EXPECT_GT(3.0103f * std::log2(bot.bandPower), -30.0f);
  // In phase again: back on the mid once its power passes the side's.
  listen(bot, x.data(), x.data(), x.size(), [] {});
  EXPECT_FALSE(bot.useSide);
}

TEST(BottomAnalysis, NoConfidenceBeforeHalfASecondOfVoiceNorWhileFrequenciesGlide) {
  // Boom and body withheld, the even shelf and the mud cuts all need confidence: with strong
  // settings they stay at 0 while under 0.5 s of this register is learned.
  ParamBlock rows = bottomRows();
  rows[botIdx::even] = 100.0f;
  rows[botIdx::mud] = 12.0f;
  Bottom bot = prepared(rows, false);
  const std::vector<float> voice = phrases(12.0, 5);
  bool earlyAction = false;
  bool laterAction = false;
  listen(bot, voice.data(), voice.data(), voice.size(), [&] {
    const bool acting = bot.boomDetect != 0.0f || bot.bodyDetect != 0.0f || bot.evenGain != 0.0f ||
                        bot.mudCut[0] != 0.0f || bot.mudCut[1] != 0.0f || bot.mudCut[2] != 0.0f ||
                        bot.mudCut[3] != 0.0f;
    if (bot.profiles[bot.activeSlot].seconds < 0.5) earlyAction = earlyAction || acting;
    else laterAction = laterAction || acting;
  });
  EXPECT_FALSE(earlyAction);
  EXPECT_TRUE(laterAction);  // the phrases' onsets sit past the learned range at times

  // A pitch change: while the frequencies glide nothing grows.
  bot.f0 = 220.0f;
  bot.followPitch();
  bool grew = false;
  int glidingBlocks = 0;
  float lastBoom = bot.boomDetect, lastMud = bot.mudCut[0];
  const std::vector<float> more = phrases(1.0, 6);
  listen(bot, more.data(), more.data(), more.size(), [&] {
    const bool settled = std::fabs(bot.boomLog.current - bot.boomLog.target) <= 0.028881125f &&
                         std::fabs(bot.mudLog.current - bot.mudLog.target) <= 0.028881125f;
    if (!settled) {
      ++glidingBlocks;
      grew = grew || bot.boomDetect > lastBoom || bot.mudCut[0] > lastMud;
    }
    lastBoom = bot.boomDetect;
    lastMud = bot.mudCut[0];
  });
  EXPECT_GT(glidingBlocks, 100);
  EXPECT_FALSE(grew);
}

TEST(BottomAnalysis, ASecondRegisterBuildsItsOwnProfileAndMovingBackReusesTheFirst) {
  Bottom bot = prepared(bottomRows(), false);
  listen(bot, phrases(9.0, 7));  // no pitch: boom 140 Hz
  ASSERT_GT(bot.profiles[0].seconds, 4.0);
  const double first = bot.profiles[0].seconds;
  EXPECT_EQ(bot.homeSlot, 0);

  bot.f0 = 220.0f;  // boom 220 Hz: ln(220/140) = 0.45, past 5/24 octave
  bot.followPitch();
  bool homeBeforeFive = false;
  const std::vector<float> high = phrases(12.0, 8);
  listen(bot, high.data(), high.data(), high.size(), [&] {
    if (bot.homeSlot == 1 && bot.profiles[1].seconds < 4.99) homeBeforeFive = true;
  });
  EXPECT_EQ(bot.activeSlot, 1);
  EXPECT_EQ(bot.homeSlot, 1);
  EXPECT_FALSE(homeBeforeFive);
  EXPECT_GE(bot.profiles[1].seconds, 5.0);
  EXPECT_EQ(bot.profiles[0].seconds, first);  // the first register's profile is kept
  EXPECT_NEAR(std::exp(bot.profiles[1].boomLog), 220.0, 1.0);

  // Back within 1/6 octave of the first register: its profile is taken up again at once.
  bot.f0 = 150.0f;  // boom 150 Hz: ln(150/140) = 0.069
  bot.followPitch();
  const std::vector<float> one(16, 0.01f);
  listen(bot, one);
  EXPECT_EQ(bot.activeSlot, 0);
  EXPECT_GE(bot.profiles[0].seconds, first);

  // What was learned survives prepare and the reset.
  const Bottom before = bot;
  bot.prepare(kFs);
  bot.reset();
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(bot.profiles[s].seconds, before.profiles[s].seconds);
    EXPECT_EQ(bot.profiles[s].histograms[0].total, before.profiles[s].histograms[0].total);
  }
  EXPECT_EQ(bot.homeSlot, before.homeSlot);
  EXPECT_EQ(bot.activeSlot, before.activeSlot);
  EXPECT_EQ(bot.lowP95, before.lowP95);
  EXPECT_EQ(bot.mudP90[2], before.mudP90[2]);
}

TEST(BottomAnalysis, NonFiniteAndRunawayInputLeavesEveryPowerFollowerFinite) {
  Bottom bot = prepared(bottomRows(), false);
  listen(bot, phrases(2.0, 9));
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e7f,
                       -std::numeric_limits<float>::infinity()};
  for (float b : bad) {
    for (int i = 0; i < 40; ++i) bot.feed(b, 0.01f);
    bot.analyseBlock();
    for (float p : {bot.bandPower, bot.lowPower, bot.bodyPower, bot.mudPower[0], bot.mudPower[1], bot.mudPower[2],
                    bot.mudPower[3], bot.midPower, bot.sidePower}) {
      EXPECT_TRUE(std::isfinite(p)) << b;
    }
  }
  listen(bot, phrases(1.0, 10));
  EXPECT_TRUE(std::isfinite(bot.peakSlow));
  EXPECT_TRUE(std::isfinite(bot.lowP80));
}

}  // namespace
