// The offline mouth click count: the slice layout by rate, the hops it judges, and planted 1 ms
// clicks in the pauses and in the notes of the synthetic voice.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/repair/MouthClicks.hpp"
#include "fit/repair/RepairStageFit.hpp"
#include "support/VoiceGenerator.hpp"

namespace {

namespace idx = zd::chain::idx;

TEST(MouthClicks, SliceLayoutByRate) {
  struct Case {
    double rate;
    int frame, hop, slice;
  } cases[] = {
      {44100.0, 2048, 512, 51}, {48000.0, 2048, 512, 51}, {96000.0, 4096, 1024, 102}, {192000.0, 8192, 2048, 204}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const zd::analysis::ClickLayout l = zd::analysis::clickLayout(c.rate);
    EXPECT_EQ(l.frameLength, c.frame);
    EXPECT_EQ(l.hop, c.hop);
    EXPECT_EQ(l.sliceLength, c.slice);
    EXPECT_EQ(l.slices, 10);
  }
}

TEST(MouthClicks, JudgedHopsNeedSixBeforeAndTwoAfter) {
  struct Case {
    std::int64_t hops, first, last;
  } cases[] = {{0, 6, -3}, {8, 6, 5}, {9, 6, 6}, {10, 6, 7}, {100, 6, 97}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hops);
    const zd::analysis::ClickHopRange r = zd::analysis::clickHopRange(c.hops);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.last, c.last);
  }
  // 8 hops at 48 kHz: nothing judged, even with a click where hop 6 would be.
  std::vector<float> x(9 * 512, 0.0f);
  x[6 * 512 + 130] = 0.3f;
  EXPECT_EQ(zd::analysis::countMouthClicks(x.data(), 8 * 512, 48000.0, -40.0f), 0);
  EXPECT_EQ(zd::analysis::countMouthClicks(x.data(), 9 * 512 - 1, 48000.0, -40.0f), 0);
  // The ninth hop makes hop 6 judged, and the click in it counts.
  EXPECT_EQ(zd::analysis::countMouthClicks(x.data(), 9 * 512, 48000.0, -40.0f), 1);
}

struct ClickTake {
  zd::test::VoiceTake voice;
  zd::analysis::TakeAnalysis take;
};
ClickTake clickTake(double rate, bool inNotes, int clicks = 5) {
  zd::test::VoiceOptions o;
  o.rate = rate;
  o.seconds = 30.0;
  o.clicks = clicks;
  o.clickDb = -30.0;
  o.clicksInNotes = inNotes;
  ClickTake t;
  t.voice = zd::test::makeVoice(o);
  t.take = zd::analysis::analyzeTake(t.voice.samples.data(), static_cast<std::int64_t>(t.voice.samples.size()),
                                     nullptr, rate);
  return t;
}

TEST(MouthClicks, ClicksInPausesCountAndSwitchTheDeClickOn) {
  for (double rate : {48000.0, 96000.0}) {
    SCOPED_TRACE(rate);
    ClickTake t = clickTake(rate, false);
    ASSERT_EQ(t.voice.clickStarts.size(), 5u);
    const auto count = static_cast<std::int64_t>(t.voice.samples.size());
    const int clicks = zd::analysis::countMouthClicks(t.voice.samples.data(), count, rate, t.take.voiceLevel - 18.0f);
    EXPECT_GE(clicks, 3);
    EXPECT_LE(clicks, 5);
    zd::chain::Settings block;
    zd::analysis::assessSpectrum(t.take, t.voice.samples.data(), count, 1, block, rate);
    EXPECT_EQ(block[idx::kMouthClicks], static_cast<float>(clicks));
    EXPECT_EQ(block[idx::kDeClickDepth], 18.0f);
    EXPECT_EQ(block[idx::kSpectralOn], 1.0f);
  }
}

TEST(MouthClicks, ClicksUnderTheVoiceAndTheVoiceAloneCountNone) {
  // Esses and note onsets are sharp too, but they sound over the ceiling.
  for (const auto& [planted, inNotes] : {std::pair{5, true}, std::pair{0, false}}) {
    SCOPED_TRACE(planted);
    ClickTake t = clickTake(48000.0, inNotes, planted);
    ASSERT_EQ(t.voice.clickStarts.size(), static_cast<std::size_t>(planted));
    EXPECT_EQ(zd::analysis::countMouthClicks(t.voice.samples.data(), static_cast<std::int64_t>(t.voice.samples.size()),
                                             48000.0, t.take.voiceLevel - 18.0f),
              0);
  }
}

}  // namespace
