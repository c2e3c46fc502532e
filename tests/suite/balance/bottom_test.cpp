// The low-end module's processing: frequencies from the pitch, the neutral and dry cases, the
// low cut against its closed-form response and its switch, and the recovery from a poisoned
// filter state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BottomTesting.hpp"

namespace {

using namespace bottomtest;
using racktest::sameBits;
using zd::suite::Bottom;
using zd::suite::ParamBlock;

// An f0 of 0 stands for no pitch. The rows probe both ends of the ranges, for example a manual cut
// of 400 Hz comes back as 300. In the row whose cut is off, expectCut is a filler that is not
// compared.
TEST(Bottom, FrequenciesFollowThePitchOrTheManualSettings) {
  const struct {
    const char* name;
    bool autoMode;
    float f0, cut, boomHz, mudHz;
    double expectCut, expectBoom, expectMud;
    bool cutOn;
  } cases[] = {
      {"auto, no pitch", true, 0, 70, 120, 350, 84, 140, 230 * 1.482228, true},
      {"auto, f0 220 Hz", true, 220, 70, 120, 350, 120, 220, 330 * 1.482228, true},
      {"auto, low voice 60 Hz", true, 60, 70, 120, 350, 40, 80, 230 * 1.482228, true},
      {"auto, 400 Hz: boom capped at 260", true, 400, 70, 120, 350, 120, 260, 560 * 1.482228, true},
      {"auto, 800 Hz: mud capped at 1 kHz", true, 800, 70, 120, 350, 120, 260, 1000, true},
      {"manual", false, 220, 90, 150, 420, 90, 150, 420, true},
      {"manual boom under 50 Hz, mud under 150 Hz", false, 0, 90, 40, 100, 90, 50, 150, true},
      {"manual boom over 400 Hz, mud over 1 kHz", false, 0, 400, 500, 2000, 300, 400, 1000, true},
      {"manual cut at 20 Hz: off", false, 0, 20, 120, 350, 0, 120, 350, false},
  };
  for (const auto& c : cases) {
    ParamBlock rows = bottomRows();
    rows[botIdx::autoMode] = c.autoMode ? 1.0f : 0.0f;
    rows[botIdx::cut] = c.cut;
    rows[botIdx::boomHz] = c.boomHz;
    rows[botIdx::mudHz] = c.mudHz;
    Bottom bot = prepared(rows);
    // Writing f0 directly and calling followPitch tests the mapping without running audio through
    // a pitch detector. The "manual" row sets 220 Hz too, and its expected values show that the
    // pitch is then ignored.
    bot.f0 = c.f0;
    bot.followPitch();
    // The targets are natural logarithms of frequencies, so exp brings them back to Hz. The
    // tolerance is 1 % of the expected value: 1.4 Hz at 140 Hz.
    EXPECT_NEAR(std::exp(bot.boomLog.target), c.expectBoom, 0.01 * c.expectBoom) << c.name;
    EXPECT_NEAR(std::exp(bot.mudLog.target), c.expectMud, 0.01 * c.expectMud) << c.name;
    EXPECT_EQ(bot.lowCutOn.target, c.cutOn ? 1.0f : 0.0f) << c.name;
    if (c.cutOn) {
      EXPECT_NEAR(std::exp(bot.cutLog.target), c.expectCut, 0.01 * c.expectCut) << c.name;
    }
  }
}

TEST(Bottom, PrepareDecodesTheStoredSettingsAgainAtTheNewRate) {
  ParamBlock rows = bottomRows();
  rows[botIdx::autoMode] = 0.0f;
  rows[botIdx::cut] = 90.0f;
  rows[botIdx::boomHz] = 180.0f;
  rows[botIdx::warmth] = 50.0f;
  rows[botIdx::mix] = 40.0f;
  Bottom bot = prepared(rows);
  // No setParameters follows this second prepare, so the values checked below can only come from
  // settings the module kept itself.
  bot.prepare(44100.0);
  EXPECT_EQ(bot.fade.target, 0.0f);
  EXPECT_FALSE(bot.autoMode);
  // Reading current rather than target shows that the frequencies are in place at once, with no
  // glide left to run.
  EXPECT_NEAR(std::exp(bot.cutLog.current), 90.0, 0.01);
  EXPECT_NEAR(std::exp(bot.boomLog.current), 180.0, 0.01);
  EXPECT_NEAR(bot.warmth, 50.0f * 0.0276f, 1e-6f);
  EXPECT_NEAR(bot.mixCurrent, 0.4f, 1e-6f);
  // The analysis step is 16 samples whatever the rate, so its duration must be worked out again:
  // about 0.363 ms here against 0.333 ms at 48 kHz.
  EXPECT_NEAR(bot.blockSeconds, 16.0 / 44100.0, 1e-9);
}

TEST(Bottom, NeutralSettingsAndDryMixLeaveTheAudioBitForBit) {
  ParamBlock dry = bottomRows();
  dry[botIdx::mix] = 0.0f;
  const struct {
    const char* name;
    ParamBlock rows;
  } cases[] = {{"all gains 0, warmth 0, low cut off", neutralRows()}, {"mix 0 with the defaults", dry}};
  for (const auto& c : cases) {
    Bottom bot = prepared(c.rows);
    // The channels get different seeds, so a swap or a mix of left and right would fail the
    // comparison. process works in place, hence the copies on the next line.
    std::vector<float> l = phrases(6.0, 1), r = phrases(6.0, 2);
    const std::vector<float> l0 = l, r0 = r;
    process(bot, l, r);
    EXPECT_TRUE(sameBits(l.data(), l0.data(), l.size())) << c.name;
    EXPECT_TRUE(sameBits(r.data(), r0.data(), r.size())) << c.name;
    // The analysis ran all the same.
    EXPECT_GT(bot.soundSeconds, 5.9) << c.name;
    EXPECT_GT(bot.profiles[0].seconds, 0.5) << c.name;
  }
}

TEST(Bottom, LowCutFollowsTheSecondOrderHighPassOfQ075) {
  // Analog prototype s² / (s² + s/Q + 1); at these frequencies the bilinear warp is under 0.01 dB.
  ParamBlock rows = neutralRows();
  rows[botIdx::cut] = 100.0f;
  for (double hz : {25.0, 50.0, 100.0, 200.0, 400.0}) {
    // A new module for each tone keeps the filter state of one frequency out of the next
    // measurement.
    Bottom bot = prepared(rows);
    const std::vector<float> dry = racktest::sine(hz, 0.1, 96000);
    std::vector<float> l = dry, r = dry;
    process(bot, l, r);
    const double x = hz / 100.0;
    // At the corner x is 1 and the expression reduces to Q: 20 log10(0.75), about -2.5 dB. An
    // octave below, at 50 Hz, it gives about -12.1 dB.
    const double expected = 20.0 * std::log10(x * x / std::sqrt((1 - x * x) * (1 - x * x) + x * x / (0.75 * 0.75)));
    // The first 48000 samples are left out so that the filter's start-up transient does not count.
    // The rest holds whole cycles of each tone, which keeps the RMS exact.
    const double measured = racktest::rmsDb(l.data() + 48000, 48000) - racktest::rmsDb(dry.data() + 48000, 48000);
    EXPECT_NEAR(measured, expected, 0.05) << hz << " Hz";
  }
}

TEST(Bottom, LowCutSwitchesOffOver30MsAndBackOnAtTheNewFrequency) {
  ParamBlock rows = neutralRows();
  rows[botIdx::cut] = 100.0f;
  Bottom bot = prepared(rows);
  std::vector<float> l = noise(48000, 0.1, 3), r = l;
  process(bot, l, r, 0, 9600);
  ASSERT_EQ(bot.lowCutOn.current, 1.0f);
  rows[botIdx::cut] = 20.0f;
  bot.setParameters(rows, true);
  // The two calls bracket the 30 ms ramp, which is 1440 samples at 48 kHz: 1392 samples stop just
  // before its end and 1536 just after it.
  process(bot, l, r, 9600, 9600 + 1392);  // 29 ms
  EXPECT_GT(bot.lowCutOn.current, 0.0f);
  process(bot, l, r, 9600 + 1392, 9600 + 1536);  // 32 ms
  EXPECT_EQ(bot.lowCutOn.current, 0.0f);
  // The state has to be zero once the switch reaches 0, or the next switch-on would ring with
  // samples from before.
  for (double s : bot.lowCutState) EXPECT_EQ(s, 0.0);
  // While the cut is off its frequency jumps with the setting, so switching back starts there.
  rows[botIdx::cut] = 150.0f;
  bot.setParameters(rows, true);
  EXPECT_NEAR(std::exp(bot.cutLog.current), 150.0, 0.01);
  EXPECT_EQ(bot.lowCutOn.target, 1.0f);
  // setParameters only moves the target. The switch itself starts to rise with the next processed
  // audio.
  EXPECT_EQ(bot.lowCutOn.current, 0.0f);
}

TEST(Bottom, APoisonedStageStateIsClearedAfterOneBlock) {
  Bottom bot = prepared(bottomRows());
  std::vector<float> l = phrases(3.0, 4), r = phrases(3.0, 5);
  process(bot, l, r, 0, 96000);
  const struct {
    const char* name;
    float value;
  } cases[] = {{"NaN", std::numeric_limits<float>::quiet_NaN()}, {"runaway", 2e15f}};
  for (const auto& c : cases) {
    // One value in one stage is spoilt, yet the loop below expects zeros in all stages: the reset
    // covers the whole chain. The 2e15 case is finite, so a test for NaN or infinity alone would
    // not catch it.
    bot.stages[Bottom::kMud1].state[0] = c.value;
    process(bot, l, r, 96000, 96256);
    for (const auto& st : bot.stages) {
      for (float s : st.state) EXPECT_EQ(s, 0.0f) << c.name;
    }
    process(bot, l, r, 96256, 96512);
    for (std::size_t i = 96256; i < 96512; ++i) {
      ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << c.name << " at " << i;
    }
  }
}

TEST(Bottom, TheRacksListenPassAnalysesBothModulesAndAFullyOffProcessDoesNothing) {
  racktest::PreparedRack pr;
  pr.rack.setParameters(racktest::allOff());
  // Phrases darkened by a one-pole low-pass, so that the balance does not take them for
  // sibilance, at about −21 dB: the balance's peak starts at 0 dB and analyses only frames
  // within 30 dB of it. The floor needs about 3 s before the bottom learns.
  std::vector<float> l = phrases(6.0, 12);
  // The filter runs in place and reads the previous output, so the loop must go upward. The gain
  // of 4 after it adds about 12 dB.
  for (std::size_t i = 1; i < l.size(); ++i) l[i] = 0.9f * l[i - 1] + 0.1f * l[i];
  for (float& v : l) v *= 4.0f;
  std::vector<float> r = l;
  for (std::size_t at = 0; at + 256 <= l.size(); at += 256) pr.rack.listen(l.data() + at, r.data() + at, 256);
  EXPECT_GT(pr.rack.balance().framesAnalysed, 50);
  EXPECT_GT(pr.rack.bottom().soundSeconds, 5.9);
  EXPECT_GT(pr.rack.bottom().profiles[0].seconds, 0.0);

  Bottom off = prepared(bottomRows(), false);
  const std::vector<float> l0 = l;
  process(off, l, r);
  EXPECT_TRUE(sameBits(l.data(), l0.data(), l.size()));
  // Unlike listen above, process on a module that is off does not even analyse: neither the sound
  // time nor the sample counter moves.
  EXPECT_EQ(off.soundSeconds, 0.0);
  EXPECT_EQ(off.sampleCounter, 0);
}

// Power of x at hz (Goertzel), relative to full scale sine power, in dB.
double toneDb(const float* x, std::size_t n, double hz) {
  // The tone should fit a whole number of cycles into n, or its energy leaks to other frequencies.
  // The callers pass 48000 samples, which puts 150 and 300 Hz exactly on 1 Hz bins.
  const double w = 2.0 * M_PI * hz / kFs;
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double s0 = x[i] + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
  // A sine of amplitude A gives a power of (A n / 2)², so amplitude 1 reads 0 dB and 0.3 about
  // -10.5 dB. The 1e-30 keeps the logarithm finite for silence, at -300 dB.
  return 10.0 * std::log10(power / (0.25 * n * n) + 1e-30);
}

TEST(Bottom, WarmthAddsTheSecondHarmonicOfAVoicedLowTone) {
  // Warmth on, every other gain 0: a pure 150 Hz tone leaves with a 300 Hz partial.
  ParamBlock rows = neutralRows();
  rows[botIdx::warmth] = 100.0f;
  Bottom bot = prepared(rows);
  const std::vector<float> dry = racktest::sine(150.0, 0.3, 96000);
  std::vector<float> l = dry, r = dry;
  process(bot, l, r);
  EXPECT_TRUE(bot.warmthActive);
  for (float v : l) ASSERT_TRUE(std::isfinite(v));
  const double fundamental = toneDb(l.data() + 48000, 48000, 150.0);
  // This is the control: the dry tone has next to nothing at 300 Hz, so the partial found on the
  // next line must come from the module. Its limit of -50 dB is about 0.3 % of the fundamental's
  // amplitude.
  EXPECT_LT(toneDb(dry.data() + 48000, 48000, 300.0) - fundamental, -80.0);
  EXPECT_GT(toneDb(l.data() + 48000, 48000, 300.0) - fundamental, -50.0);
}

}  // namespace
