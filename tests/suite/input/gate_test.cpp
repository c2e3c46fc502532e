// The gate: closing and opening through the driver as worked out from its time constants, the
// lookahead lead, hysteresis and hold, the ratio, the silent key and the automatic threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GateHissTesting.hpp"
#include "dsp/FastMath.hpp"
#include "suite/common/BandLimits.hpp"
#include "suite/input/Gate.hpp"

namespace {

using namespace racktest;
using zd::suite::Gate;
using zd::suite::ParamBlock;
constexpr double kFs = 48000.0;

ParamBlock manualGate(float threshold = -50.0f) {
  ParamBlock b = allOff();
  b[idx::gateOn] = 1.0f;
  b[idx::gateAuto] = 0.0f;
  b[idx::gateThr] = threshold;
  return b;
}

constexpr double kLoud = 0.1;         // -20 dBFS peak
constexpr double kQuiet = 3.1623e-4;  // -70 dBFS peak

TEST(GateDriven, ClosesAfterHoldAndReleaseAndOpensWithinTwoMilliseconds) {
  zd::DenormalGuard guard;
  LookaheadRack d(manualGate(), 0);
  const std::size_t delay = static_cast<std::size_t>(d.driver.totalDelay());
  ASSERT_EQ(delay, 48u);  // the output stage's own lookahead
  const std::vector<float> in = toneSegments({{1.0, kLoud}, {1.0, kQuiet}, {0.5, kLoud}});
  const std::vector<float> out = d.render(in);
  const std::size_t drop = 48000, back = 96000;
  // 10 ms peak release to 4 dB under the threshold, then the 80 ms hold: nothing for 100 ms.
  for (std::size_t at = drop; at + 48 <= drop + 4800; at += 48) {
    ASSERT_GT(gainDb(out, in, at, 48, delay), -0.5) << at - drop;
  }
  // Then 180 ms of release towards the 18 dB range: 16 dB of it well before 600 ms.
  EXPECT_LT(gainDb(out, in, drop + 28800, 480, delay), -16.0);
  // The 0.17 ms attack: open again within 2 ms of the return.
  EXPECT_GT(gainDb(out, in, back + 96, 48, delay), -1.0);
}

TEST(GateDriven, WithTheEnginesLookaheadTheGainLeadsTheAudioByGateLook) {
  zd::DenormalGuard guard;
  ParamBlock b = manualGate();
  b[idx::gateLook] = 2.0f;  // 96 samples
  LookaheadRack d(b, 1349);
  const std::size_t delay = static_cast<std::size_t>(d.driver.totalDelay());
  ASSERT_EQ(delay, 1397u);
  const std::vector<float> in = toneSegments({{1.0, kLoud}, {1.0, kQuiet}, {0.2, kLoud}});
  const std::vector<float> out = d.render(in);
  const std::size_t back = 96000;
  // The first sample of the output whose gain is no longer at the closed range.
  std::size_t opens = 0;
  for (std::size_t n = back - 400; n < back + 100 && opens == 0; ++n) {
    if (std::fabs(in[n]) < 0.5 * kQuiet) continue;  // too near a zero crossing to read
    if (20.0 * std::log10(std::fabs(out[n + delay] / in[n])) > -17.0) opens = n;
  }
  ASSERT_NE(opens, 0u);
  // The detector sees the onset a few samples in (the 2 ms envelope must climb 20 dB).
  EXPECT_GE(static_cast<long>(opens), static_cast<long>(back) - 96);
  EXPECT_LE(static_cast<long>(opens), static_cast<long>(back) - 96 + 8);
}

// The gate on its own: gains of a signal in 256-frame calls.
std::vector<float> gateGains(Gate& gate, const std::vector<float>& x) {
  std::vector<float> g;
  for (std::size_t at = 0; at < x.size(); at += 256) {
    const int n = static_cast<int>(std::min<std::size_t>(256, x.size() - at));
    gate.detect(x.data() + at, x.data() + at, n);
    g.insert(g.end(), gate.gains, gate.gains + n);
  }
  return g;
}

double attenuationDb(float gain) { return -20.0 * std::log10(gain); }

TEST(Gate, HysteresisAndHold) {
  const double between = std::pow(10.0, -52.0 / 20.0);  // 2 dB under the threshold, within 4 dB
  const double under = std::pow(10.0, -60.0 / 20.0);
  const struct {
    const char* name;
    double first, second;  // amplitudes, 1 s each
    float hold, hysteresis;
    double at;     // seconds into the second part
    bool attenuated;
  } cases[] = {
      {"open, then inside the hysteresis: stays open", kLoud, between, 80.0f, 4.0f, 0.9, false},
      {"closed, then inside the hysteresis: stays closed", 0.0, between, 80.0f, 4.0f, 0.9, true},
      {"open, no hysteresis: closes", kLoud, between, 0.0f, 0.0f, 0.9, true},
      {"under it: held for 80 ms after the peak falls", kLoud, under, 80.0f, 4.0f, 0.1, false},
      {"under it: closed once the hold has run out", kLoud, under, 80.0f, 4.0f, 0.15, true},
      {"under it, no hold: closed by then", kLoud, under, 0.0f, 4.0f, 0.1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParamBlock b = manualGate();
    b[idx::gateHold] = c.hold;
    b[idx::gateHyst] = c.hysteresis;
    b[idx::gateRel] = 5.0f;  // a quick release, so the state shows at once
    Gate gate;
    gate.prepare(kFs, 0);
    gate.setParameters(b, true);
    const std::vector<float> x = toneSegments({{1.0, c.first}, {1.0, c.second}});
    const std::vector<float> g = gateGains(gate, x);
    const float a = static_cast<float>(attenuationDb(g[48000 + static_cast<std::size_t>(c.at * kFs)]));
    if (c.attenuated) {
      EXPECT_GT(a, 1.0f);
    } else {
      EXPECT_EQ(a, 0.0f);
    }
  }
}

TEST(Gate, RatioTwentyTargetsTheFullRangeJustUnderTheThreshold) {
  // A closed gate with the key 0.2 dB (or a little more, the envelope's ripple) under it.
  const double key = std::pow(10.0, -50.2 / 20.0);
  const struct {
    float ratio;
    double low, high;  // settled attenuation, dB
  } cases[] = {{20.0f, 17.9, 18.1}, {19.9f, 3.0, 17.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    ParamBlock b = manualGate();
    b[idx::gateRatio] = c.ratio;
    Gate gate;
    gate.prepare(kFs, 0);
    gate.setParameters(b, true);
    const std::vector<float> g = gateGains(gate, toneSegments({{0.5, 0.0}, {2.0, key}}));
    const double a = attenuationDb(g.back());
    EXPECT_GT(a, c.low);
    EXPECT_LT(a, c.high);
  }
}

TEST(Gate, SilentKeyReadsAbout300DbAndTakesTheFullRange) {
  Gate gate;
  gate.prepare(kFs, 0);
  gate.setParameters(manualGate(), true);
  const std::vector<float> g = gateGains(gate, std::vector<float>(96000, 0.0f));
  EXPECT_NEAR(6.0206 * zd::fastLog2(0.0f + 1e-15f), -300.0, 0.1);
  EXPECT_NEAR(attenuationDb(g.back()), 18.0, 0.01);
  EXPECT_FALSE(gate.isOpen);
}

TEST(Gate, LookaheadCannotExceedTheCapacity) {
  const struct {
    int capacity;
    float lookMs;
    int delay;
  } cases[] = {{96, 3.0f, 0}, {96, 2.0f, 0}, {1349, 2.0f, 1253}, {1349, 0.0f, 1349}, {0, 2.0f, 0}};
  for (const auto& c : cases) {
    Gate gate;
    gate.prepare(kFs, c.capacity);
    ParamBlock b = manualGate();
    b[idx::gateLook] = c.lookMs;
    gate.setParameters(b, true);
    EXPECT_EQ(gate.gainDelay, c.delay) << c.capacity << " " << c.lookMs;
    EXPECT_GE(gate.gainRing.size(), static_cast<std::size_t>(c.capacity + 268));
  }
}

TEST(Gate, APrepareAtANewRateRedesignsTheKeyFiltersForTheSameCuts) {
  // The cuts equal the ones designed before, yet the coefficients must follow the rate.
  Gate gate;
  gate.prepare(48000.0, 0);
  gate.setParameters(manualGate(), true);
  gate.prepare(96000.0, 0);
  gate.setParameters(manualGate(), true);
  Gate fresh;
  fresh.prepare(96000.0, 0);
  fresh.setParameters(manualGate(), true);
  EXPECT_EQ(gate.keyHighPass.coeffs.a1, fresh.keyHighPass.coeffs.a1);
  EXPECT_EQ(gate.keyLowPass.coeffs.b0, fresh.keyLowPass.coeffs.b0);
  EXPECT_NE(gate.keyLowPass.coeffs.b0, zd::suite::butterworthLowPass(8000.0, 48000.0).b0);
}

TEST(GateAuto, FollowsTheFloorOfNoiseUnderLouderBursts) {
  zd::DenormalGuard guard;
  ParamBlock b = allOff();
  b[idx::gateOn] = 1.0f;  // gate_auto is on by default
  LookaheadRack d(b, 0);
  const std::size_t delay = static_cast<std::size_t>(d.driver.totalDelay());
  // -60 dBFS noise; 0.3 s bursts 40 dB louder each second from 0.6 s.
  const std::vector<float> in = noiseWithBursts(6.0, -60.0, 40.0, 0.3, 0.6, 11);
  std::vector<float> out = in, right = in;
  const zd::suite::Gate& gate = d.rack.gate();
  bool sawKnownFloor = false;
  for (std::size_t at = 0; at < in.size(); at += 256) {
    d.driver.process(out.data() + at, right.data() + at, static_cast<int64_t>(std::min<std::size_t>(256, in.size() - at)));
    if (!gate.floorKnown()) {
      ASSERT_EQ(gate.effectiveThreshold, -200.0f) << at;
      continue;
    }
    sawKnownFloor = true;
    ASSERT_GE(gate.effectiveThreshold, -90.0f);
    ASSERT_LE(gate.effectiveThreshold, -6.0f);
    if (gate.voiceKnown) {
      ASSERT_LE(gate.effectiveThreshold, gate.voiceLevel - 10.0f + 1e-4f);
    }
  }
  ASSERT_TRUE(sawKnownFloor);
  // Nothing happens in the first half second: 25 stable blocks are needed first.
  EXPECT_GT(gainDb(out, in, 0, 24000 - delay, delay), -0.01);
  for (int s = 2; s < 6; ++s) {
    SCOPED_TRACE(s);
    const std::size_t burst = static_cast<std::size_t>((s + 0.6) * kFs);
    EXPECT_LT(gainDb(out, in, burst - 9600, 9600, delay), -15.0);  // the end of the noise passage
    EXPECT_GT(gainDb(out, in, burst + 480, 9600, delay), -1.0);     // the burst after 10 ms
  }
}

}  // namespace
