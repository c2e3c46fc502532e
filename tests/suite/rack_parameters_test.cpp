// The rack's parameter fan-out: switches, the any-module flag, the module order, the multiband's
// pending block, non-finite values, latency, the send, reset and a second prepare.
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "RackTesting.hpp"

namespace {

using namespace racktest;
using zd::suite::ParamBlock;
using zd::suite::Rack;

// Every module fade of the rack with the switch that drives it.
std::vector<std::pair<std::size_t, const zd::OnOffFade*>> switchFades(Rack& r) {
  // The list holds pointers into the rack's own modules, so it is valid while that rack lives and
  // shows the state at the moment of reading. A module missing here would drop out of the switch
  // test below without any failure.
  return {{idx::gateOn, &r.gate().fade},         {idx::micOn, &r.mic().fade},         {idx::compOn, &r.comp().fade},
          {idx::smoothOn, &r.smoother().fade},   {idx::softOn, &r.softener().fade},   {idx::dblOn, &r.doubler().fade},
          {idx::choOn, &r.chorus().fade},        {idx::widOn, &r.widener().fade},     {idx::roomOn, &r.room().fade},
          {idx::limOn, &r.limiter().fade},       {idx::vfxOn, &r.vocalFx().fade},     {idx::hissOn, &r.hiss().fade},
          {idx::tuneOn, &r.tune().fade},         {idx::mbOn, &r.multiband().fade},    {idx::deOn, &r.deEsser().fade},
          {idx::levOn, &r.leveler().fade},       {idx::satOn, &r.saturate().fade},    {idx::balOn, &r.balance().fade},
          {idx::ctxOn, &r.mixContext().fade},    {idx::botOn, &r.bottom().fade}};
}

// The step is the part of a 0 to 1 fade covered in one sample, so a row's rate per second is the
// inverse of its fade time: 50.0 means 20 ms, or 960 samples at 48 kHz. Two sample rates are run
// because a step fixed for one of them would pass there and fail at the other.
TEST(RackParameters, FadeStepsPerModule) {
  for (double fs : {48000.0, 44100.0}) {
    PreparedRack p(fs);
    Rack& r = p.rack;
    const struct {
      const char* name;
      // A reference, so the rows read the fades inside the rack and must not outlive it.
      const zd::OnOffFade& fade;
      double perSecond;
    } cases[] = {
        {"gate", r.gate().fade, 66.67},      {"mic", r.mic().fade, 66.67},          {"comp", r.comp().fade, 66.67},
        {"smoother", r.smoother().fade, 66.67}, {"softener", r.softener().fade, 66.67},
        {"multiband", r.multiband().fade, 66.67}, {"saturate", r.saturate().fade, 66.67},
        {"bottom", r.bottom().fade, 66.67},  {"hiss", r.hiss().fade, 50.0},         {"doubler", r.doubler().fade, 50.0},
        {"chorus", r.chorus().fade, 50.0},   {"widener", r.widener().fade, 50.0},   {"vocal FX", r.vocalFx().fade, 50.0},
        {"limiter", r.limiter().fade, 50.0}, {"tune", r.tune().fade, 50.0},         {"leveler", r.leveler().fade, 50.0},
        {"balance", r.balance().fade, 50.0}, {"room", r.room().fade, 40.0},         {"de-esser", r.deEsser().fade, 100.0},
        {"mix context", r.mixContext().fade, 25.0},
    };
    // The float comparison allows 4 ULP, far less than the gap between 66.67 and 1 / 0.015, so the
    // rack has to use the same rounded rate as the table.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(c.fade.step, static_cast<float>(c.perSecond / fs)) << c.name << " " << fs;
  }
}

TEST(RackParameters, EachSwitchEnablesOnlyItsModuleAndSuiteOffDisablesAll) {
  for (std::size_t sw : kSwitches) {
    // A fresh rack for each switch, so that no target left by the previous one can hide or cause a
    // mismatch.
    PreparedRack p;
    ParamBlock b = allOff();
    b[sw] = 1.0f;
    p.rack.setParameters(b);
    for (const auto& [other, fade] : switchFades(p.rack)) {
      EXPECT_EQ(fade->target, other == sw ? 1.0f : 0.0f) << zd::kModuleParams[sw].symbol << " / " << other;
    }
    EXPECT_TRUE(p.rack.isActive()) << zd::kModuleParams[sw].symbol;
  }
  PreparedRack p;
  ParamBlock b = allOff();
  for (std::size_t sw : kSwitches) b[sw] = 1.0f;
  // With the module switches still at 1, the zero targets, the zero latency and the idle state
  // below can come only from the suite's switch.
  b[idx::suiteOn] = 0.0f;
  p.rack.setParameters(b);
  for (const auto& [sw, fade] : switchFades(p.rack)) EXPECT_EQ(fade->target, 0.0f) << sw;
  EXPECT_EQ(p.rack.latency(), 0);
  EXPECT_FALSE(p.rack.isActive());
}

TEST(RackParameters, IsActiveFollowsTheSwitchesTheFadesAndTheRole) {
  const struct {
    const char* name;
    float suiteOn;
    std::size_t module;  // 0: none
    float role;          // ctx_role: 0 Vocal, 1 Beat
    bool active;
  } cases[] = {
      {"nothing on", 1.0f, 0, 0.0f, false},
      {"one module", 1.0f, idx::levOn, 0.0f, true},
      {"suite off", 0.0f, idx::levOn, 0.0f, false},
      {"mix context with Vocal", 1.0f, idx::ctxOn, 0.0f, true},
      {"mix context with Beat", 1.0f, idx::ctxOn, 1.0f, false},
  };
  for (const auto& c : cases) {
    PreparedRack p;
    EXPECT_FALSE(p.rack.isActive()) << "before any block";
    ParamBlock b = allOff();
    b[idx::suiteOn] = c.suiteOn;
    // Index 0 stands for no module here, so a row cannot test the parameter at index 0.
    if (c.module != 0) b[c.module] = 1.0f;
    b[idx::ctxRole] = c.role;
    p.rack.setParameters(b);
    EXPECT_EQ(p.rack.isActive(), c.active) << c.name;
  }
  // A module still fading out keeps the rack active after its switch went off.
  PreparedRack p;
  ParamBlock b = levelerBoost();
  p.rack.setParameters(b);
  std::vector<float> l(256, 0.1f), r = l;
  zd::AudioBlock block = blockAt(l, r, 0);
  // The block has to run while the switch is on, to move the fade off 0. At 48 kHz, 256 steps of
  // 50 / 48000 bring it to about 0.27; without them there would be nothing left to fade out.
  p.rack.processPre(block, 256);
  b[idx::levOn] = 0.0f;
  p.rack.setParameters(b);
  EXPECT_TRUE(p.rack.isActive());
}

TEST(RackParameters, ReadOrderIsAllOrNothing) {
  const std::vector<int> defaults(std::begin(zd::suite::kDefaultOrder), std::end(zd::suite::kDefaultOrder));
  // The ids are 1 to 18 without 11. It starts with 10 where the default order starts with 1, so
  // the first entry alone tells which of the two came out.
  const std::vector<int> permutation = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 12, 13, 14, 15, 16, 17, 18};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    int position;  // -1: the permutation as it is
    float value;
    bool valid;
    int expectedFirst;
  } cases[] = {
      {"a valid permutation", -1, 0.0f, true, 10},
      {"a repeat", 1, 10.0f, false, 1},
      {"id 11", 0, 11.0f, false, 1},
      {"id 0", 3, 0.0f, false, 1},
      {"19", 16, 19.0f, false, 1},
      {"NaN", 5, nan, false, 1},
      {"8.5 rounds to 9", 1, 8.5f, true, 10},  // the permutation holds 9 there
      {"8.4 rounds to 8", 2, 8.4f, true, 10},  // and 8 there
  };
  for (const auto& c : cases) {
    ParamBlock b = allOff();
    std::vector<int> ids = permutation;
    setOrder(b, ids);
    // One entry is overwritten, and the other sixteen stay valid. In the repeat row, position 1
    // becomes 10, which position 0 already holds. Cutting 8.5 down to 8 would clash with the 8 at
    // position 2, so that row also fails a reader that truncates.
    if (c.position >= 0) b[idx::order1 + static_cast<std::size_t>(c.position)] = c.value;
    int32_t order[zd::suite::kOrderLength] = {};
    EXPECT_EQ(Rack::readOrder(b, order), c.valid) << c.name;
    EXPECT_EQ(order[0], c.expectedFirst) << c.name;
    if (!c.valid) {
      // A refused order must leave the whole default, not a partly filled array: in the row with
      // 19 at position 16, sixteen good ids come before the bad one.
      EXPECT_EQ(std::vector<int>(order, order + 17), defaults) << c.name;
    } else if (c.position >= 0) {
      // std::lround takes halves away from zero, so 8.5 gives 9; rounding halves to even would
      // give 8.
      EXPECT_EQ(order[c.position], std::lround(c.value)) << c.name;
    }
  }
}

// The parameter is a choice, not a count: 0 stands for 3 bands, 2 for 6 and 4 for 16. A change
// made while the multiband sounds is stored and marked as pending, and the running count stays as
// it was.
TEST(RackParameters, MultibandBandCountWaitsWhileItSoundsAndAppliesAtOnceWhileOff) {
  PreparedRack p;
  ParamBlock b = allOff();
  b[idx::mbBands] = 0.0f;  // 3 bands
  p.rack.setParameters(b);
  EXPECT_EQ(p.rack.multiband().bandCount, 3);
  b[idx::mbBands] = 4.0f;  // fully off: at once
  p.rack.setParameters(b);
  EXPECT_EQ(p.rack.multiband().bandCount, 16);
  EXPECT_FALSE(p.rack.multiband().rebuildPending);

  b[idx::mbOn] = 1.0f;
  p.rack.setParameters(b);
  std::vector<float> l(256, 0.1f), r = l;
  zd::AudioBlock block = blockAt(l, r, 0);
  // Switching on sets just the fade's target. Processing a block makes the multiband sound, which
  // the waiting case below depends on.
  p.rack.processPre(block, 256);
  b[idx::mbBands] = 2.4f;  // rounds to 2: 6 bands, while the multiband sounds
  p.rack.setParameters(b);
  EXPECT_TRUE(p.rack.multiband().rebuildPending);
  EXPECT_EQ(p.rack.multiband().bandCount, 16);
  // The stored block takes the new value at once and unrounded, even though the band count still
  // waits.
  EXPECT_EQ(p.rack.multiband().storedParams[idx::mbBands], 2.4f);
  b[idx::mbBands] = 4.0f;  // back to the count it has: no rebuild waits
  p.rack.setParameters(b);
  // The request is compared with the count in use, 16, not with the 6 asked for last, so going
  // back cancels the wait.
  EXPECT_FALSE(p.rack.multiband().rebuildPending);
}

TEST(RackParameters, NonFiniteRowsTakeTheirDefaults) {
  PreparedRack p;
  ParamBlock b = levelerBoost();
  b[idx::levTarget] = std::numeric_limits<float>::quiet_NaN();
  b[idx::order1] = std::numeric_limits<float>::infinity();
  // A NaN fails every ordered comparison, so a plain threshold test would read this switch as off.
  // The leveler's target of 1 below shows that the default replaced it first.
  b[idx::suiteOn] = std::numeric_limits<float>::quiet_NaN();  // default: on
  p.rack.setParameters(b);
  // The block the rack hands back holds the replaced value, so a reader of it does not meet the
  // NaN.
  EXPECT_EQ(p.rack.parameters()[idx::levTarget], -20.0f);
  EXPECT_EQ(p.rack.leveler().targetDb, -20.0f);
  EXPECT_EQ(p.rack.order()[0], 1);
  EXPECT_EQ(p.rack.leveler().fade.target, 1.0f);
}

// The two delays add up: 1920 + 39 = 1959 at 48 kHz, and with tracking on 962 + 39 = 1001. With
// the suite off the sum is 0, whatever the module switches say.
TEST(RackParameters, LatencyIsTuneAndSaturateWhileOn) {
  const struct {
    double fs;
    float suiteOn, tuneOn, satOn, tracking;
    int latency;
  } cases[] = {
      {48000.0, 1, 0, 0, 0, 0},    {48000.0, 1, 0, 1, 0, 39},   {48000.0, 1, 1, 0, 0, 1920},
      {48000.0, 1, 1, 1, 0, 1959}, {48000.0, 1, 1, 0, 1, 962},  {48000.0, 1, 1, 1, 1, 1001},
      {48000.0, 0, 1, 1, 0, 0},    {44100.0, 1, 1, 0, 0, 1764},  // lround(0.04 x 44100)
  };
  for (const auto& c : cases) {
    PreparedRack p(c.fs);
    ParamBlock b = allOff();
    b[idx::suiteOn] = c.suiteOn;
    b[idx::tuneOn] = c.tuneOn;
    b[idx::satOn] = c.satOn;
    b[idx::tracking] = c.tracking;
    p.rack.setParameters(b);
    // No audio has run since the parameters were set, so the latency follows the switches at once
    // and does not wait for the fades.
    EXPECT_EQ(p.rack.latency(), c.latency) << c.fs << " " << c.suiteOn << c.tuneOn << c.satOn << c.tracking;
  }
}

TEST(RackParameters, SendIsClampedAndNaNCountsAsZero) {
  PreparedRack p;
  // NaN needs a row of its own because a clamp made of comparisons can let it through unchanged.
  const struct {
    float in, out;
  } cases[] = {{0.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& c : cases) {
    p.rack.setSend(c.in);
    EXPECT_EQ(p.rack.sendLevel(), c.out);
    EXPECT_EQ(p.rack.doubler().sendTarget, c.out);
    EXPECT_EQ(p.rack.chorus().sendTarget, c.out);
    EXPECT_EQ(p.rack.widener().sendTarget, c.out);
  }
  // The last row left the send at 0, so the 1 read afterwards must come from the reset.
  p.rack.reset();
  EXPECT_EQ(p.rack.sendLevel(), 1.0f);
}

TEST(RackParameters, RoomSendRampsAcrossTheBlockAndIsNotWrittenWhileTheRoomIsOff) {
  PreparedRack p;
  ParamBlock b = allOff();
  p.rack.setParameters(b);
  std::vector<float> l(256, 1.0f), r = l;
  zd::AudioBlock block = blockAt(l, r, 0);
  p.rack.setSend(0.5f);
  // The room is off, yet this block still makes 0.5 the previous send, from which the next ramp
  // starts.
  p.rack.processPre(block, 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(p.rack.roomInput(0)[i], 0.0f);  // room off: untouched
  b[idx::roomOn] = 1.0f;
  p.rack.setParameters(b);
  p.rack.setSend(0.0f);  // previous send is 0.5 from the last block
  p.rack.processPre(block, 128);
  // The input is 1.0, so the room's input equals the send itself. Sample i holds 0.5 - 0.5 * (i +
  // 1) / 128: the first sample has already moved one step, sample 63 is at 0.25 and sample 127
  // lands exactly on the new send. The room's own fade, only just begun, does not scale these
  // values.
  EXPECT_FLOAT_EQ(p.rack.roomInput(0)[0], 0.5f - 0.5f / 128.0f);
  EXPECT_FLOAT_EQ(p.rack.roomInput(1)[63], 0.25f);
  EXPECT_FLOAT_EQ(p.rack.roomInput(0)[127], 0.0f);
}

TEST(RackParameters, ResetClearsOnlySoundingModulesAndPrepareKeepsTheConfiguration) {
  PreparedRack p;
  ParamBlock b = levelerBoost();
  setOrder(b, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 12, 13, 14, 15, 16, 17, 18});
  p.rack.setParameters(b);
  std::vector<float> l = sine(440.0, 0.0316, 256 * 40), r = l;
  for (int k = 0; k < 40; ++k) {
    zd::AudioBlock block = blockAt(l, r, static_cast<std::size_t>(k) * 256);
    p.rack.processPre(block, 256);
    p.rack.processPost(block, 256);
  }
  // Without a gain built up first, the zeros after the reset would prove nothing.
  ASSERT_GT(p.rack.leveler().appliedGain, 0.5f);
  p.rack.reset();
  EXPECT_EQ(p.rack.leveler().appliedGain, 0.0f);
  EXPECT_EQ(p.rack.leveler().slowPower, 0.0f);

  // Off, the leveler still learns (listen) and reset leaves that alone.
  b[idx::levOn] = 0.0f;
  // A second rack is needed, since in the first one the leveler has already sounded. Here it is
  // off from the start and learns through listen alone.
  PreparedRack q;
  q.rack.setParameters(b);
  q.rack.listen(l.data(), r.data(), 256);
  const float learned = q.rack.leveler().slowPower;
  ASSERT_GT(learned, 0.0f);
  q.rack.reset();
  EXPECT_EQ(q.rack.leveler().slowPower, learned);

  // A new rate keeps the targets and the order.
  p.rack.prepare(44100.0, 1300, 44);
  // No parameters are set after the second prepare, so the target and the order must have been
  // carried over, while the step is worked out again for the new rate.
  EXPECT_EQ(p.rack.leveler().fade.target, 1.0f);
  EXPECT_EQ(p.rack.order()[0], 10);
  EXPECT_FLOAT_EQ(p.rack.leveler().fade.step, static_cast<float>(50.0 / 44100.0));
  EXPECT_EQ(p.rack.limiter().lookahead, 44);
}

}  // namespace
