// The engine's side of the insert: the order of the insert calls, the reset when an engaged
// insert becomes audible, the latency clamp, alignment through an insert's own delay, and the
// stage section while an insert runs with the chain off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineTesting.hpp"

using namespace enginetest;
using testing::_;
using testing::AnyNumber;
using testing::InSequence;
using testing::Invoke;
using testing::NiceMock;
using testing::Return;
using testing::StrictMock;
using zd::chain::Engine;
using zd::chain::Settings;

namespace {

class MockInsert : public zd::ChainInsert {
 public:
  MOCK_METHOD(bool, isActive, (), (const, override));
  MOCK_METHOD(void, analyse, (const float*, const float*, int), (override));
  MOCK_METHOD(void, listen, (const float*, const float*, int), (override));
  MOCK_METHOD(void, setSend, (float), (override));
  MOCK_METHOD(int, latency, (), (const, override));
  MOCK_METHOD(void, processPre, (zd::AudioBlock&, int), (override));
  MOCK_METHOD(void, processPost, (zd::AudioBlock&, int), (override));
  MOCK_METHOD(bool, limit, (zd::AudioBlock&, int, zd::PeakMeter&), (override));
  MOCK_METHOD(void, reset, (), (override));
};

void renderBlocks(Engine& e, int blocks, int frames = 256) {
  Stereo s = tones(e.sampleRate, static_cast<std::size_t>(blocks * frames));
  render(e, s, frames);
}

}  // namespace

TEST(ChainEngineInsert, CallOrderEngagedAndNot) {
  struct Case {
    const char* name;
    bool active;
    bool chainOn;
  };
  for (const Case c : {Case{"engaged", true, true}, Case{"engaged, chain off", true, false},
                       Case{"not engaged, chain on", false, true}, Case{"not engaged, chain off", false, false}}) {
    SCOPED_TRACE(c.name);
    Engine engine;
    engine.prepare(48000.0);
    if (c.chainOn) engine.applySettings(onBlock(), true);
    StrictMock<MockInsert> insert;
    engine.insert = &insert;
    EXPECT_CALL(insert, isActive()).WillRepeatedly(Return(c.active));
    {
      InSequence order;
      for (int block = 0; block < 2; ++block) {
        EXPECT_CALL(insert, latency()).WillOnce(Return(0));
        if (c.active && block == 0) EXPECT_CALL(insert, reset());  // becomes audible
        EXPECT_CALL(insert, analyse(_, _, 256));
        if (c.active) {
          EXPECT_CALL(insert, setSend(_));
          EXPECT_CALL(insert, processPre(_, 256));
          EXPECT_CALL(insert, processPost(_, 256));
          EXPECT_CALL(insert, limit(_, 256, _)).WillOnce(Return(false));
        } else {
          // Chain off: not audible, listen and nothing else; chain on: listen after the stages.
          EXPECT_CALL(insert, listen(_, _, 256));
        }
      }
    }
    renderBlocks(engine, 2);
  }
}

// The reset comes only on the block where an engaged insert turns audible, and again after it
// has gone quiet.
TEST(ChainEngineInsert, ResetOnlyWhenAnEngagedInsertBecomesAudible) {
  Engine engine;
  engine.prepare(48000.0);
  NiceMock<MockInsert> insert;
  engine.insert = &insert;
  bool active = true;
  ON_CALL(insert, isActive()).WillByDefault(Invoke([&] { return active; }));
  EXPECT_CALL(insert, reset()).Times(1);
  renderBlocks(engine, 4);
  testing::Mock::VerifyAndClearExpectations(&insert);
  active = false;  // chain off and nothing to do: the fade target drops to 0
  EXPECT_CALL(insert, reset()).Times(0);
  renderBlocks(engine, 60);  // 0.3 s of fade out and some more
  EXPECT_EQ(engine.fadeCurrent, 0.0f);
  EXPECT_FALSE(engine.insertSounding);
  testing::Mock::VerifyAndClearExpectations(&insert);
  active = true;
  EXPECT_CALL(insert, reset()).Times(1);
  renderBlocks(engine, 3);
}

TEST(ChainEngineInsert, InsertLatencyIsClampedToTheAllowance) {
  Engine engine;
  engine.prepare(48000.0);
  NiceMock<MockInsert> insert;
  engine.insert = &insert;
  const int allowance = engine.insertAllowance;
  struct Case {
    int reported, used;
  };
  for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{300, 300}, Case{allowance, allowance},
                       Case{allowance + 100, allowance}}) {
    ON_CALL(insert, latency()).WillByDefault(Return(c.reported));
    renderBlocks(engine, 1);
    EXPECT_EQ(engine.insertLatency, c.used) << c.reported;
  }
}

// An insert that delays the block by exactly the latency it reports stays lined up with the
// dry path: fading in with the chain off, the stage mix rising and falling as the chain
// switches, the output stays the input delayed by the total latency.
TEST(ChainEngineInsert, DelayingInsertStaysAlignedThroughTheFades) {
  constexpr int kDelay = 100;
  Engine engine;
  engine.prepare(48000.0);
  engine.controls = neutralControls();
  engine.snap = false;  // fade in rather than snap
  NiceMock<MockInsert> insert;
  engine.insert = &insert;
  ON_CALL(insert, isActive()).WillByDefault(Return(true));
  ON_CALL(insert, latency()).WillByDefault(Return(kDelay));
  ON_CALL(insert, limit(_, _, _)).WillByDefault(Return(false));
  std::vector<float> lines[2] = {std::vector<float>(kDelay, 0.0f), std::vector<float>(kDelay, 0.0f)};
  std::size_t at = 0;
  ON_CALL(insert, processPre(_, _)).WillByDefault(Invoke([&](zd::AudioBlock& b, int n) {
    for (int i = 0; i < n; ++i) {
      const std::size_t slot = (at + static_cast<std::size_t>(i)) % kDelay;
      for (int c = 0; c < 2; ++c) std::swap(lines[c][slot], b.channels[c][i]);
    }
    at += static_cast<std::size_t>(n);
  }));

  const Stereo in = tones(48000.0, 3 * 19200);
  Stereo out = in;
  render(engine, out, 0, 19200);  // chain off: the fade in, stages skipped
  EXPECT_EQ(engine.fadeCurrent, 1.0f);
  EXPECT_EQ(engine.stageMix, 0.0f);
  engine.applySettings(onBlock(), false);
  render(engine, out, 19200, 38400);  // the stage mix rises
  EXPECT_EQ(engine.stageMix, 1.0f);
  engine.applySettings(Settings{}, false);
  render(engine, out, 38400, out.size());  // and falls
  EXPECT_EQ(engine.stageMix, 0.0f);
  const int total = engine.fixedLatency + kDelay;
  // The switch-on clears the stage section (the insert keeps sounding), so for one total
  // latency after it the rising stage mix brings in the stages' silence; elsewhere the output
  // is the delayed input to the bit.
  for (int c = 0; c < 2; ++c) {
    const std::vector<float>& x = c == 0 ? in.left : in.right;
    std::vector<float> y = c == 0 ? out.left : out.right;
    EXPECT_EQ(delayError(x, y, total, 19200 + static_cast<std::size_t>(total)), 0.0f);
    y.resize(19200);
    EXPECT_EQ(delayError(x, y, total), 0.0f);
  }
}

TEST(ChainEngineInsert, ActiveInsertWithTheChainOffGetsTheAlignedInput) {
  Engine engine;
  engine.prepare(48000.0);
  NiceMock<MockInsert> insert;
  engine.insert = &insert;
  ON_CALL(insert, isActive()).WillByDefault(Return(true));
  std::vector<float> seen;
  ON_CALL(insert, processPre(_, _)).WillByDefault(Invoke([&](zd::AudioBlock& b, int n) {
    seen.insert(seen.end(), b.channels[0], b.channels[0] + n);
  }));
  EXPECT_CALL(insert, setSend(1.0f)).Times(40);
  const Stereo in = tones(48000.0, 40 * 256);
  Stereo out = in;
  render(engine, out);
  EXPECT_EQ(engine.stageMix, 0.0f);
  EXPECT_EQ(engine.cleanup.detectorPower, 0.0f);  // the stages never ran
  ASSERT_EQ(seen.size(), in.size());
  EXPECT_EQ(delayError(in.left, seen, engine.stageLatency), 0.0f);
}

// Switched off with the stage mix at 1 while the insert stays active: the stages keep running
// and fade out linearly over 0.3 s, then stop.
TEST(ChainEngineInsert, StagesFadeOutOverTheFadeTimeWhenTheChainGoesOff) {
  Engine engine;
  engine.prepare(48000.0);
  NiceMock<MockInsert> insert;
  engine.insert = &insert;
  ON_CALL(insert, isActive()).WillByDefault(Return(true));
  engine.applySettings(onBlock(), true);
  renderBlocks(engine, 8);
  ASSERT_EQ(engine.stageMix, 1.0f);
  engine.applySettings(Settings{}, false);
  // 100-frame blocks, so that the de-esser's delay index shows each block the stages run.
  for (int block = 1; block <= 143; ++block) {
    const unsigned before = engine.deEsser1.delayLeft.position();
    renderBlocks(engine, 1, 100);
    EXPECT_NE(engine.deEsser1.delayLeft.position(), before) << block;  // the stages ran
    EXPECT_NEAR(engine.stageMix, 1.0 - block * 100.0 / 14400.0, 1e-5) << block;
  }
  renderBlocks(engine, 2, 100);  // 144 blocks cover the 14400 frames
  EXPECT_EQ(engine.stageMix, 0.0f);
  const unsigned before = engine.deEsser1.delayLeft.position();
  renderBlocks(engine, 2, 100);
  EXPECT_EQ(engine.deEsser1.delayLeft.position(), before);
}
