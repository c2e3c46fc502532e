// Level rider: the range-0 identity, the hold and relax under the gate (a boost toward 0 dB, a
// cut kept), the re-seed, the warm-up that only a look-ahead uses, and a ride on steady sox pink
// noise measured by libebur128. Its K-weighting is dsp/'s, tested there.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "FrontStagesTesting.hpp"
#include "support/TestSupport.hpp"
#include "chain/front/Rider.hpp"

namespace {

using namespace fronttest;
using zd::chain::Rider;

Rider prepared(float target, float range, float gate, int32_t lookahead, double rate = 48000.0) {
  Rider r;
  r.prepare(2, rate);
  r.target = target;
  r.range = range;
  r.gate = gate;
  r.lookahead = lookahead;
  return r;
}

void runBlocks(Rider& r, std::vector<float>& l, std::vector<float>& rt, float* maxGain = nullptr) {
  for (std::size_t s = 0; s < l.size(); s += 256) {
    float* ch[2] = {l.data() + s, rt.data() + s};
    r.process(ch, static_cast<int>(std::min<std::size_t>(256, l.size() - s)));
    if (maxGain) *maxGain = std::max(*maxGain, std::fabs(r.gain));
  }
}

TEST(Rider, PrepareStartsAtTheWindowWithNoLookahead) {
  Rider r;
  r.prepare(2, 44100.0);
  EXPECT_EQ(r.window, 8820);
  EXPECT_EQ(r.silenceCounter, 8820);
  EXPECT_EQ(r.voicedCounter, 8820);
  EXPECT_EQ(r.lookahead, 0);
  EXPECT_EQ(r.loudness1, 1e-6f);
  EXPECT_EQ(r.loudness2, 1e-6f);
  EXPECT_EQ(r.rings[0].size(), 2048u);  // lround(0.03 fs) + 12 = 1335
  EXPECT_EQ(r.rings[1].size(), 2048u);
  EXPECT_EQ(r.maxLookahead(), 1323);
}

TEST(Rider, RangeZeroKeepsTheGainAtZeroAndOnlyDelays) {
  for (int32_t lookahead : {0, 1200}) {
    Rider r = prepared(-10.0f, 0.0f, -70.0f, lookahead);
    const std::vector<float> inL = noise(24000, 0.1f, 1), inR = noise(24000, 0.1f, 2);
    std::vector<float> l = inL, rt = inR;
    runBlocks(r, l, rt);
    for (std::size_t i = 0; i < l.size(); ++i) {
      ASSERT_EQ(l[i], i < std::size_t(lookahead) ? 0.0f : inL[i - lookahead]) << lookahead << " " << i;
      ASSERT_EQ(rt[i], i < std::size_t(lookahead) ? 0.0f : inR[i - lookahead]) << lookahead << " " << i;
    }
    EXPECT_EQ(r.gain, 0.0f);
    EXPECT_EQ(r.meter, 0.0f);
  }
}

TEST(Rider, BelowTheGateTheGainHoldsForTheWindowThenRelaxesAndTheVoiceReseeds) {
  const double fs = 48000.0;
  Rider r = prepared(-20.0f, 6.0f, -50.0f, 1200);
  std::vector<float> l = noise(48000, 0.05f, 3), rt = l;
  runBlocks(r, l, rt);
  ASSERT_GT(r.gain, 1.0f);
  // Silence, a sample at a time.
  const std::size_t n = 96000;
  std::vector<float> gain(n);
  std::size_t firstBelow = n;
  float zero = 0.0f, zeroR = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    zero = zeroR = 0.0f;
    float* ch[2] = {&zero, &zeroR};
    r.process(ch, 1);
    gain[i] = r.gain;
    if (firstBelow == n && r.silenceCounter == 1) firstBelow = i;
  }
  ASSERT_LT(firstBelow, n / 4);
  ASSERT_GT(firstBelow, 0u);
  // int(0.2 fs) samples below the gate leave the gain exactly where the voice left it...
  const std::size_t window = static_cast<std::size_t>(0.2 * fs);
  for (std::size_t i = firstBelow; i < firstBelow + window; ++i) ASSERT_EQ(gain[i], gain[firstBelow - 1]) << i;
  // ...then it decays toward 0 dB with a 0.7 s time constant.
  const std::size_t start = firstBelow + window;
  EXPECT_LT(gain[start], gain[start - 1]);
  const std::size_t tau = static_cast<std::size_t>(0.7 * fs);
  EXPECT_NEAR(gain[start - 1 + tau] / gain[start - 1], std::exp(-1.0), 5e-3);
  // The next voiced sample re-seeds both loudness states at 1.4 times the gate power: the
  // first estimate reads 10 log10(1.4) = 1.46 dB loud.
  const std::vector<float> voice = noise(2, 0.5f, 4);
  std::vector<float> vl = voice, vr = voice;
  for (int i = 0; i < 2; ++i) {
    float* ch[2] = {vl.data() + i, vr.data() + i};
    r.process(ch, 1);
    if (r.silenceCounter == 0) break;
  }
  ASSERT_EQ(r.silenceCounter, 0);
  EXPECT_EQ(r.voicedCounter, 1);
  EXPECT_NEAR(10.0 * std::log10(r.loudness2 / r.gatePower), 10.0 * std::log10(1.4), 0.01);
}

// A voice the rider cuts, then silence: the cut is held where the loud voice needed it rather
// than opened toward 0 dB, and a quieter voice after the pause starts from it, rising only once
// measured.
TEST(Rider, ACutIsHeldThroughALongSilenceAndTheNextPhraseStartsFromIt) {
  const double fs = 48000.0;
  Rider r = prepared(-40.0f, 12.0f, -50.0f, 1200);
  std::vector<float> loud = noise(96000, 0.1f, 9), loudR = loud;
  runBlocks(r, loud, loudR);
  ASSERT_LT(r.gain, -6.0f);
  ASSERT_NEAR(r.loudGain, r.gain, 1.0f);
  const float cut = r.gain;
  std::vector<float> silence(static_cast<std::size_t>(3 * fs), 0.0f), silenceR = silence;
  runBlocks(r, silence, silenceR);
  EXPECT_NEAR(r.gain, std::min(0.0f, r.loudGain), 0.2f) << "from " << cut;
  EXPECT_LT(r.gain, -6.0f);
  // 12 dB quieter: it needs less cut, and gets it only after the window has measured it.
  std::vector<float> quiet = noise(static_cast<std::size_t>(2 * fs), 0.025f, 10), quietR = quiet;
  float highest = -100.0f;
  for (std::size_t s = 0; s < quiet.size(); s += 256) {
    float* ch[2] = {quiet.data() + s, quietR.data() + s};
    r.process(ch, 256);
    if (r.voicedCounter < r.window) highest = std::max(highest, r.gain);
  }
  EXPECT_LE(highest, r.loudGain + 0.01f);
  EXPECT_GT(r.wantedGain, cut + 5.0f);
  EXPECT_NEAR(r.gain, r.wantedGain, 0.5f);
}

TEST(Rider, TheReseedBiasesASteadyVoiceByOnePointFourSixDb) {
  // A tone the gate ignores until the gate power has settled on its power, then a gate that
  // lets it through: the first estimate is 1.4 times that power.
  Rider r = prepared(-20.0f, 12.0f, 100.0f, 0);
  std::vector<float> l = sine(48000, 997.0, 48000.0, 0.2f), rt = l;
  runBlocks(r, l, rt);
  EXPECT_EQ(r.gain, 0.0f);
  r.gate = -60.0f;
  std::vector<float> one = sine(1, 997.0, 48000.0, 0.2f, 0.3), oneR = one;
  float* ch[2] = {one.data(), oneR.data()};
  r.process(ch, 1);
  EXPECT_NEAR(10.0 * std::log10(r.loudness2 / (0.2 * 0.2 / 2.0)), 1.461, 0.01);
}

TEST(Rider, WithoutALookaheadNoWarmUpCoefficientIsUsed) {
  const std::vector<float> voice = noise(48000, 0.05f, 5);
  auto ride = [&](int32_t lookahead, bool poisonWarmUp) {
    // A voice over the target: the warm-up's gain glide is a fall.
    Rider r = prepared(-40.0f, 6.0f, -50.0f, lookahead);
    if (poisonWarmUp) r.warmGainCoeff = r.warmLoudnessCoeff = 0.5f;
    std::vector<float> l = voice, rt = voice;
    runBlocks(r, l, rt);
    return l;
  };
  EXPECT_EQ(ride(0, false), ride(0, true));
  EXPECT_NE(ride(1200, false), ride(1200, true));  // the warm-up does matter with a look-ahead
}

TEST(Rider, ASpeedOfZeroFollowsTheWantedGainAtOnce) {
  Rider r = prepared(-20.0f, 6.0f, -50.0f, 0);
  r.setSpeed(0.0f);
  EXPECT_EQ(r.loudnessCoeff, 1.0f);
  EXPECT_EQ(r.riseCoeff, 1.0f);
  EXPECT_EQ(r.fallCoeff, 1.0f);
  // While the window after the re-seed measures the voice the gain only falls (at once);
  // after it the gain is the wanted gain at every sample.
  std::vector<float> l = noise(12000, 0.05f, 6), rt = l;
  float before = r.gain;
  for (std::size_t i = 0; i < l.size(); ++i) {
    const bool measured = r.silenceCounter == 0 && r.voicedCounter >= r.window;
    float* ch[2] = {l.data() + i, rt.data() + i};
    r.process(ch, 1);
    if (r.silenceCounter == 0 && measured) {
      ASSERT_EQ(r.gain, r.wantedGain) << i;
    } else if (r.silenceCounter == 0) {
      ASSERT_EQ(r.gain, std::min(before, r.wantedGain)) << i;
    }
    before = r.gain;
  }
  r.setSpeed(300.0f);
  EXPECT_FLOAT_EQ(r.riseCoeff, static_cast<float>(1.0 - std::exp(-1.0 / (48.0 * 270.0))));
}

TEST(Rider, SteadyPinkNoiseAtTheTargetHoldsTheGainNearZero) {
  ZD_REQUIRE_TOOL("sox");
  const std::string raw = zd::test::makeTempFolder("rider") + "/pink.f32";
  ASSERT_EQ(zd::test::runCommand("sox -R -n -r 48000 -c 1 -b 32 -e floating-point -t raw " + zd::test::quoted(raw) +
                                 " synth 10 pinknoise vol 0.25"),
            0);
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> pink(480000);
  in.read(reinterpret_cast<char*>(pink.data()), static_cast<std::streamsize>(pink.size() * sizeof(float)));
  ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(pink.size() * sizeof(float)));
  ebur128_state* st = ebur128_init(1, 48000, EBUR128_MODE_I);
  ebur128_add_frames_float(st, pink.data(), pink.size());
  double lufs = 0.0;
  ebur128_loudness_global(st, &lufs);
  ebur128_destroy(&st);

  Rider r = prepared(static_cast<float>(lufs), 6.0f, -60.0f, 1200);
  std::vector<float> l = pink, rt = pink;
  float worst = 0.0f, maxGain = 0.0f;
  for (std::size_t s = 0; s < l.size(); s += 256) {
    float* ch[2] = {l.data() + s, rt.data() + s};
    r.process(ch, 256);
    maxGain = std::max(maxGain, std::fabs(r.gain));
    if (s >= 3 * 48000) worst = std::max(worst, std::fabs(r.gain));
  }
  EXPECT_LE(worst, 0.5f) << "target " << lufs << " LUFS";
  EXPECT_EQ(r.meter, maxGain);
}

TEST(Rider, ClearStateReturnsToThePreparedStartAndKeepsTheSettings) {
  Rider r = prepared(-20.0f, 6.0f, -50.0f, 1200);
  std::vector<float> l = noise(20000, 0.05f, 7), rt = l;
  runBlocks(r, l, rt);
  r.clearState();
  Rider fresh = prepared(-20.0f, 6.0f, -50.0f, 1200);
  EXPECT_EQ(r.meter, 0.0f);
  EXPECT_EQ(r.lookahead, 1200);
  std::vector<float> a = noise(20000, 0.05f, 8), a2 = a, b = a, b2 = a;
  runBlocks(r, a, a2);
  runBlocks(fresh, b, b2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a2, b2);
}

}  // namespace
