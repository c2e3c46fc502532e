// The vocal FX lane's audio path against closed forms: the gated stutter repeats, the tape's
// speed curve, level and restarts on a constant signal, the measured pitch of a bent sine, the
// auto filters' bilinear responses, the pan law, the chopped fade and its smoothing, and the
// independence of the output from the call sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "VocalFxTesting.hpp"

namespace {

using namespace vfxtest;

// Reference: 0 past the gate, ramps of `fade` samples at both of its ends.
float gateWindow(int i, int gate, int fade) {
  if (i >= gate) return 0.0f;
  if (i < fade) return static_cast<float>(i) / static_cast<float>(fade);
  if (gate - i < fade) return static_cast<float>(gate - i) / static_cast<float>(fade);
  return 1.0f;
}

TEST(VocalFxAudio, LaneWithNothingActiveLeavesTheSignalAsItIs) {
  Lane lane(false);  // fading in over 20 ms
  lane.set(vfx::panOn, 1.0f).set(vfx::panDepth, 0.0f).set(vfx::fadeOn, 1.0f).set(vfx::fadeDepth, 0.0f);
  std::vector<float> l = tone(440.0, 0.5, 48000), r = tone(550.0, 0.4, 48000);
  const std::vector<float> l0 = l, r0 = r;
  lane.render(l, r, 100);
  EXPECT_EQ(std::memcmp(l.data(), l0.data(), l.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(r.data(), r0.data(), r.size() * sizeof(float)), 0);
}

// "1/16" at 120 BPM slices 6000 samples; gate 10 % sounds for 600 with 96-sample ramps.
TEST(VocalFxStutter, RepeatsTheFirstSliceGated) {
  Lane lane;
  lane.set(vfx::stutOn, 1.0f).set(vfx::stutDiv, 3.0f).set(vfx::stutGate, 10.0f).set(vfx::stutMix, 100.0f);
  const std::vector<float> x = tone(440.0, 0.5, 18000);  // 440 Hz does not repeat every 6000 samples
  std::vector<float> l = x, r = x;
  lane.render(l, r);
  for (int i = 96; i <= 504; ++i) ASSERT_EQ(l[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(i)]) << i;
  for (int i = 1000; i < 6000; ++i) ASSERT_EQ(l[static_cast<std::size_t>(i)], 0.0f) << i;  // gated to the slice's end
  for (int slice = 1; slice <= 2; ++slice) {
    for (int i = 0; i < 6000; ++i) {
      const std::size_t at = static_cast<std::size_t>(slice * 6000 + i);
      ASSERT_NEAR(l[at], x[static_cast<std::size_t>(i)] * gateWindow(i, 600, 96), 1e-6f)
          << "slice " << slice << " " << i;
    }
  }
}

TEST(VocalFxStutter, DecayMakesEachRepeatQuieterThanTheOneBefore) {
  Lane lane;
  lane.set(vfx::stutOn, 1.0f).set(vfx::stutDiv, 3.0f).set(vfx::stutGate, 100.0f).set(vfx::stutDecay, 6.0f);
  std::vector<float> l(30000, 0.5f), r = l;
  lane.render(l, r);
  EXPECT_EQ(l[3000], 0.5f);  // the first pass at full level
  for (int n = 1; n < 5; ++n) {
    const float expected = static_cast<float>(0.5 * std::pow(10.0, -6.0 * n / 20.0));
    EXPECT_NEAR(l[static_cast<std::size_t>(6000 * n + 3000)], expected, 2e-4f * expected) << "repeat " << n;
  }
}

// Only step 0 of a "1/2 bar" lane: the stutter fades out when the step ends and then leaves
// the live signal alone.
TEST(VocalFxStutter, EndsWithItsStep) {
  Lane lane;
  lane.set(vfx::len, 0.0f).set(vfx::stutOn, 1.0f).set(vfx::stutSteps, 1.0f).set(vfx::stutDiv, 6.0f);
  const std::vector<float> x = tone(440.0, 0.5, 48000);
  std::vector<float> l = x, r = x;
  lane.render(l, r);
  EXPECT_EQ(lane.fx.sliceLength, 1500);
  EXPECT_NEAR(l[1500 + 700], x[700], 1e-6f);  // a repeat inside the 80 % gate
  for (std::size_t i = 3800; i < 48000; ++i) ASSERT_EQ(l[i], x[i]) << i;
}

// A "2 bars" lane, the tape on step 1 only (samples 12000..24000) with a "1/16" stop of 6000
// samples, on a constant 0.5: the output is 0.5 × the level of the tape speed.
struct TapeCase {
  float curve, power;
};

class VocalFxTape : public testing::TestWithParam<TapeCase> {};

TEST_P(VocalFxTape, StopFollowsItsCurveAndFadesBelowAnEighthOfTheSpeed) {
  const TapeCase c = GetParam();
  Lane lane;
  lane.set(vfx::len, 2.0f).set(vfx::tapeOn, 1.0f).set(vfx::tapeSteps, 2.0f).set(vfx::tapeTime, 0.0f);
  lane.set(vfx::tapeCurve, c.curve);
  std::vector<float> l(24000, 0.5f), r = l;
  std::vector<float> head(l.begin(), l.begin() + 12000), headR = head;
  lane.render(head, headR);
  for (int k = 0; k < 12000; ++k) {
    float sl = 0.5f, sr = 0.5f;
    zd::AudioBlock b;
    b.channels[0] = &sl;
    b.channels[1] = &sr;
    lane.fx.process(b, 1);
    const double speed = k < 6000 ? std::pow(1.0 - k / 6000.0, static_cast<double>(c.power)) : 0.0;
    if (k % 250 == 0) {
      ASSERT_NEAR(lane.fx.tapeSpeed, speed, 1e-5) << "sample " << k;
    }
    if (k >= 100) {
      ASSERT_NEAR(sl, 0.5 * std::min(1.0, 8.0 * speed), 2e-5) << "sample " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, VocalFxTape,
                         testing::Values(TapeCase{0.0f, 0.5f}, TapeCase{50.0f, 1.41421356f}, TapeCase{100.0f, 4.0f}));

// The read head runs at the tape speed: a 2 kHz tone through a "1/2" stop at curve 0 % (speed
// √(1 − n) over 1 s) sounds at 2 kHz × the speed.
TEST(VocalFxTapeStop, ThePitchFallsWithTheSpeed) {
  Lane lane;
  lane.set(vfx::tapeOn, 1.0f).set(vfx::tapeTime, 3.0f).set(vfx::tapeCurve, 0.0f);
  std::vector<float> l = tone(2000.0, 0.5, 48000), r = l;
  lane.render(l, r);
  for (const double n : {0.25, 0.5, 0.75}) {
    const std::size_t centre = static_cast<std::size_t>(n * 48000);
    EXPECT_NEAR(frequencyHz(l, centre - 960, centre + 960), 2000.0 * std::sqrt(1.0 - n), 5.0) << n;
  }
}

TEST(VocalFxTapeRestart, InstantBringsTheLiveSignalBackWithin8ms) {
  Lane lane;
  lane.set(vfx::len, 2.0f).set(vfx::tapeOn, 1.0f).set(vfx::tapeSteps, 2.0f).set(vfx::tapeTime, 0.0f);
  std::vector<float> l(36000, 0.5f), r = l;
  lane.render(l, r);
  EXPECT_EQ(l[23000], 0.0f);                            // stopped
  EXPECT_NEAR(l[24000 + 191], 0.5f * 192 / 384, 1e-4f);  // a linear crossfade back
  for (std::size_t i = 24000 + 384 + 16; i < l.size(); ++i) ASSERT_EQ(l[i], 0.5f) << i;
  EXPECT_EQ(lane.fx.tapeState, 0);
}

// "1/2": the tape plays again from where the live signal is, from speed 0 to 1 over 1 s, then
// crossfades back to the live signal over 20 ms.
TEST(VocalFxTapeRestart, HalfNoteRestartAcceleratesOverOneSecond) {
  Lane lane;
  lane.set(vfx::len, 2.0f).set(vfx::tapeOn, 1.0f).set(vfx::tapeSteps, 2.0f).set(vfx::tapeTime, 0.0f);
  lane.set(vfx::tapeStart, 4.0f).set(vfx::tapeCurve, 100.0f);
  std::vector<float> l(48000, 0.5f), r = l;
  lane.render(l, r);  // the restart runs from sample 24000
  EXPECT_EQ(lane.fx.tapeState, 2);
  EXPECT_NEAR(lane.fx.tapeSpeed, std::pow(0.5, 4.0), 1e-4);
  std::vector<float> tail(48000 + 960 + 32, 0.5f), tailR = tail;
  lane.render(tail, tailR);
  EXPECT_EQ(lane.fx.tapeState, 0);
  EXPECT_EQ(tail[tail.size() - 1], 0.5f);
}

TEST(VocalFxTapeRestart, ReadsNothingFromBeforeTheLastReset) {
  Lane lane;
  std::vector<float> l = tone(440.0, 0.5, 48000), r = l;
  lane.render(l, r);
  const double clock = lane.fx.position;
  lane.fx.reset();
  EXPECT_EQ(lane.fx.position, clock);
  lane.set(vfx::tapeOn, 1.0f).set(vfx::tapeTime, 0.0f);
  std::vector<float> quiet(4000, 0.0f), quietR = quiet;
  lane.render(quiet, quietR);
  EXPECT_EQ(lane.fx.tapeState, 1);
  for (std::size_t i = 0; i < quiet.size(); ++i) ASSERT_EQ(quiet[i], 0.0f) << i;
}

// "Drop" 12 semitones over "1/4" on steps 0..7 of a "1 bar" lane (the first 48000 samples of
// every 96000): measured pitch of a 2 kHz sine, 100 ms windows.
TEST(VocalFxBend, DropFallsHoldsAndStartsAgainOnTheNextRun) {
  Lane lane;
  lane.set(vfx::bendOn, 1.0f).set(vfx::bendSteps, 255.0f).set(vfx::bendShape, 0.0f);
  lane.set(vfx::bendDepth, 12.0f).set(vfx::bendTime, 3.0f).set(vfx::bendMix, 100.0f);
  std::vector<float> l = tone(2000.0, 0.5, 2 * 96000), r = l;
  lane.render(l, r);
  auto drop = [](double samples) { return -12.0 * std::pow(std::min(1.0, samples / kQuarter), 1.5); };
  for (int centre : {6000, 12000, 18000, 36000, 72000, 96000 + 6000, 96000 + 12000, 96000 + 36000}) {
    const int inCycle = centre % 96000;
    const double expected = inCycle < 48000 ? drop(inCycle) : 0.0;
    const double hz = frequencyHz(l, static_cast<std::size_t>(centre - 2400), static_cast<std::size_t>(centre + 2400));
    EXPECT_NEAR(12.0 * std::log2(hz / 2000.0), expected, 0.25) << "at " << centre;
  }
}

// While idle the bend lines keep the recent signal, so a bend that starts on step 4 shifts the
// last 24 ms of the voice rather than the silence the lines were prepared with.
TEST(VocalFxBend, StartsFromTheRecentSignal) {
  Lane lane;
  lane.set(vfx::bendOn, 1.0f).set(vfx::bendSteps, 240.0f).set(vfx::bendShape, 1.0f).set(vfx::bendTime, 3.0f);
  const std::vector<float> x = tone(2000.0, 0.5, 30000);
  std::vector<float> l = x, r = x;
  lane.render(l, r);
  const std::size_t start = 24000;  // step 4 of a "1 bar" lane
  EXPECT_NEAR(20.0 * std::log10(rms(l, start + 200, start + 1200) / rms(x, start + 200, start + 1200)), 0.0, 1.0);
}

// The auto filters at a fixed cut-off against the bilinear-transformed analog responses.
TEST(VocalFxFilter, FixedCutoffMatchesTheClosedFormResponse) {
  struct Case {
    bool lowPass;
    float resonance;
    double hz;
  };
  const Case cases[] = {{true, 0.70710678f, 250.0},  {true, 0.70710678f, 1000.0}, {true, 0.70710678f, 4000.0},
                        {true, 4.0f, 1000.0},        {false, 0.70710678f, 250.0}, {false, 0.70710678f, 1000.0},
                        {false, 0.70710678f, 4000.0}, {false, 4.0f, 1000.0}};
  const double fc = 1000.0;
  for (const Case& c : cases) {
    Lane lane;
    if (c.lowPass) {
      lane.set(vfx::alpOn, 1.0f).set(vfx::alpFrom, 1000.0f).set(vfx::alpTo, 1000.0f).set(vfx::alpRes, c.resonance);
    } else {
      lane.set(vfx::ahpOn, 1.0f).set(vfx::ahpFrom, 1000.0f).set(vfx::ahpTo, 1000.0f).set(vfx::ahpRes, c.resonance);
    }
    const std::vector<float> x = tone(c.hz, 0.25, 48000);
    std::vector<float> l = x, r = x;
    lane.render(l, r);
    // Entering from silence, the cut-off starts at its target instead of gliding from rest.
    EXPECT_NEAR(c.lowPass ? lane.fx.lowPassHz : lane.fx.highPassHz, 1000.0f, 0.5f);
    const double ratio = std::tan(M_PI * c.hz / kFs) / std::tan(M_PI * fc / kFs);
    const double k = 1.0 / c.resonance;
    const double denominator = std::sqrt((1.0 - ratio * ratio) * (1.0 - ratio * ratio) + k * k * ratio * ratio);
    const double expected = (c.lowPass ? 1.0 : ratio * ratio) / denominator;
    const double measured = rms(l, 24000, 48000) / rms(x, 24000, 48000);
    EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(expected), 0.05)
        << (c.lowPass ? "low-pass" : "high-pass") << " Q " << c.resonance << " at " << c.hz;
  }
}

TEST(VocalFxFilter, FirstUpdateStartsAtTheTargetInsteadOfGliding) {
  Lane lane;
  lane.set(vfx::alpOn, 1.0f).set(vfx::alpFrom, 500.0f).set(vfx::alpTo, 500.0f);
  lane.updateAt(0.0);
  EXPECT_NEAR(lane.fx.lowPassHz, 500.0f, 0.05f);
  lane.set(vfx::alpOn, 0.0f);
  lane.updateAt(0.01);  // leaving: one 6 ms glide step back toward 20 kHz
  const double step = 1.0 - std::exp(-8000.0 / (3.0 * kFs));
  EXPECT_NEAR(std::log2(lane.fx.lowPassHz), std::log2(500.0) + (std::log2(20000.0) - std::log2(500.0)) * step, 1e-4);
}

TEST(VocalFxPan, FullyRightSilencesTheLeftAndRaisesTheRightBy3dB) {
  Lane lane;
  // "Square" with half a turn of phase: +1 for the first two bars of "4 bars".
  lane.set(vfx::panOn, 1.0f).set(vfx::panShape, 2.0f).set(vfx::panRate, 0.0f).set(vfx::panPhase, 180.0f);
  lane.set(vfx::panDepth, 100.0f).set(vfx::panSmooth, 0.0f);
  const std::vector<float> x = tone(440.0, 0.5, 24000);
  std::vector<float> l = x, r = x;
  lane.render(l, r);
  for (std::size_t i = 4800; i < x.size(); ++i) {
    ASSERT_NEAR(l[i], 0.0f, 1e-6f) << i;
    ASSERT_NEAR(r[i], std::sqrt(2.0f) * x[i], 2e-6f) << i;
  }
}

// "Chop" at "1/8" (a 12000-sample period) and depth 100 % on a constant 0.5: full level for the
// first half of each period, silence for the second, moving with the 2.5 ms one-pole smoothing.
TEST(VocalFxFade, ChopHoldsTheFirstHalfOfEachPeriod) {
  Lane lane;
  lane.set(vfx::fadeOn, 1.0f).set(vfx::fadeShape, 4.0f).set(vfx::fadeRate, 5.0f).set(vfx::fadeDepth, 100.0f);
  std::vector<float> l(4 * 12000, 0.5f), r = l;
  lane.render(l, r);
  const double e1 = std::exp(-1.0);  // after 120 samples, one time constant
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t start = k * 12000;
    if (k > 0) {
      EXPECT_NEAR(l[start + 119], 0.5 * (1.0 - e1), 1e-5) << k;
    }
    EXPECT_NEAR(l[start + 3000], 0.5f, 5e-6f) << k;  // float's one-pole settles a few ulps short
    EXPECT_NEAR(l[start + 6000 + 119], 0.5 * e1, 1e-5) << k;
    EXPECT_NEAR(l[start + 11000], 0.0f, 1e-6f) << k;
  }
}

// Every effect on a pattern, the lane fully on: 256-frame calls and a seeded random split of
// 1..256 frames give the same output. (While the lane fades, its ramp is linear over each call,
// as every module's fade is, so there the call sizes do show.)
TEST(VocalFxAudio, CallSizesDoNotChangeTheOutput) {
  auto configure = [](Lane& lane) {
    lane.set(vfx::stutOn, 1.0f).set(vfx::stutSteps, 0x0F0F).set(vfx::stutDiv, 5.0f).set(vfx::stutDecay, 3.0f);
    lane.set(vfx::tapeOn, 1.0f).set(vfx::tapeSteps, 0x00C0).set(vfx::tapeTime, 1.0f).set(vfx::tapeStart, 1.0f);
    lane.set(vfx::ahpOn, 1.0f).set(vfx::ahpSteps, 0x3030).set(vfx::ahpShape, 2.0f).set(vfx::ahpRate, 4.0f);
    lane.set(vfx::alpOn, 1.0f).set(vfx::alpSteps, 0xC3C3).set(vfx::alpShape, 3.0f).set(vfx::alpRate, 5.0f);
    lane.set(vfx::panOn, 1.0f).set(vfx::panSteps, 0xFF00).set(vfx::panShape, 0.0f).set(vfx::panRate, 4.0f);
    lane.set(vfx::fadeOn, 1.0f).set(vfx::fadeSteps, 0x0FF0).set(vfx::fadeShape, 5.0f).set(vfx::fadeRate, 7.0f);
    lane.set(vfx::bendOn, 1.0f).set(vfx::bendSteps, 0xF00F).set(vfx::bendShape, 4.0f).set(vfx::bendTime, 2.0f);
  };
  std::mt19937 noise(3);
  std::normal_distribution<float> dist(0.0f, 0.05f);
  std::vector<float> x = tone(330.0, 0.3, 4 * 48000);
  for (float& v : x) v += dist(noise);
  Lane a, b;
  configure(a);
  configure(b);
  std::vector<float> al = x, ar = x, bl = x, br = x;
  a.render(al, ar, 256);
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> length(1, 256);
  for (std::size_t at = 0; at < x.size();) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length(gen)), x.size() - at);
    zd::AudioBlock block;
    block.channels[0] = bl.data() + at;
    block.channels[1] = br.data() + at;
    b.fx.process(block, static_cast<int>(n));
    at += n;
  }
  float worst = 0.0f;
  std::size_t first = x.size();
  for (std::size_t i = 0; i < x.size(); ++i) {
    worst = std::max({worst, std::fabs(al[i] - bl[i]), std::fabs(ar[i] - br[i])});
    if (first == x.size() && worst > 1e-6f) first = i;
  }
  EXPECT_EQ(first, x.size());
  EXPECT_LE(worst, 1e-6f);
  EXPECT_GT(rms(al, 0, x.size()), 0.01);
}

}  // namespace
