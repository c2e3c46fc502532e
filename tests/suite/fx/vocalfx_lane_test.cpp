// The vocal FX lane's clock, step patterns and control update: places on the lane worked out by
// hand, step timing through process, pattern runs, restarts, random values, pan signatures and
// the lengths taken from the tempo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "VocalFxTesting.hpp"
#include "suite/fx/LaneClock.hpp"

namespace {

using namespace vfxtest;
using zd::suite::LanePlace;
using zd::suite::StepState;

TEST(VocalFxClock, LaneOffLeavesTheBlockAndRunsTheClock) {
  Lane lane(false);
  lane.fx.fade.target = 0.0f;  // fully off
  std::vector<float> l = tone(440.0, 0.5, 4000), r = tone(660.0, 0.5, 4000);
  const std::vector<float> l0 = l, r0 = r;
  lane.render(l, r, 250);
  EXPECT_EQ(std::memcmp(l.data(), l0.data(), l.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(r.data(), r0.data(), r.size() * sizeof(float)), 0);
  EXPECT_NEAR(lane.fx.position, 4.0 * 1000.0 * 120.0 / (60.0 * kFs), 1e-12);  // 0.0417 per 1000 samples
  EXPECT_EQ(lane.fx.updateCounter, 0);
}

TEST(VocalFxClock, RestartsWhenNotANumberOrBeyondABillionQuarters) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), 2e9, -2e9}) {
    Lane lane;
    lane.fx.barStart = 12.0;
    lane.updateAt(bad);
    EXPECT_EQ(lane.fx.position, 0.0) << bad;
    EXPECT_EQ(lane.fx.barStart, 0.0) << bad;
    EXPECT_EQ(lane.fx.currentStep, 0) << bad;
  }
}

TEST(VocalFxClock, PlacesTheClockInItsBarAndLane) {
  struct Case {
    int laneLength;  // 0 "1/2 bar", 1 "1 bar", 2 "2 bars", 3 "4 bars"
    double position, barStartBefore;
    double barStart;
    int64_t bar, cycle;
    int step;
  };
  const Case cases[] = {
      {1, 0.0, 0.0, 0.0, 0, 0, 0},     {1, 6.0, 4.0, 4.0, 1, 1, 8},      {1, 3.9999999, 0.0, 0.0, 0, 0, 15},
      {0, 3.0, 0.0, 0.0, 0, 1, 8},     {0, 5.0, 4.0, 4.0, 1, 2, 8},      {2, 6.0, 4.0, 4.0, 1, 0, 12},
      {3, 30.0, 28.0, 28.0, 7, 1, 14}, {1, 10.3, 0.0, 8.0, 2, 2, 9},     // a stale bar start jumps
      {1, 5.0, 12.0, 4.0, 1, 1, 4},    {1, 4.0, 0.0, 4.0, 1, 1, 0},      // the bar boundary itself is the next bar
  };
  for (const Case& c : cases) {
    double position = c.position, barStart = c.barStartBefore;
    const LanePlace p = zd::suite::placeOnLane(position, barStart, 4, 4, c.laneLength);
    const std::string where = "lane " + std::to_string(c.laneLength) + " at " + std::to_string(c.position);
    EXPECT_DOUBLE_EQ(barStart, c.barStart) << where;
    EXPECT_EQ(p.bar, c.bar) << where;
    EXPECT_EQ(p.cycle, c.cycle) << where;
    EXPECT_EQ(p.step, c.step) << where;
    EXPECT_LE(p.stepPos, 15.999) << where;
  }
}

TEST(VocalFxClock, HalfBarLaneStepsLast3000SamplesAt120Bpm) {
  Lane lane;
  lane.set(vfx::len, 0.0f);
  std::vector<float> l(16, 0.0f), r(16, 0.0f);
  for (int n = 0; n < 2 * 48000; n += 16) {
    lane.render(l, r, 16);  // the control update runs at the start of each call
    ASSERT_EQ(lane.fx.currentStep, (n / 3000) % 16) << "sample " << n;
  }
}

TEST(VocalFxSteps, PatternsAndTheirRuns) {
  struct Case {
    float on, steps;
    double stepPos;
    int64_t cycle;
    bool active, hasPattern;
    double runFraction;
    int64_t runId;
  };
  const Case cases[] = {
      {0.4f, 0.0f, 3.0, 0, false, false, 0.0, 0},          // switched off
      {1.0f, 0.0f, 9.5, 2, true, false, 0.0, 0},           // no pattern: every step
      {1.0f, 65536.0f, 9.5, 2, true, false, 0.0, 0},       // only the low 16 bits count
      {1.0f, 65535.0f, 8.0, 0, true, true, 0.5, 0},        // one run 0..15
      {1.0f, 65535.0f, 12.0, 3, true, true, 0.75, 48},
      {1.0f, 240.0f, 3.5, 1, false, true, 0.0, 0},         // 0x00F0: steps 4..7 only
      {1.0f, 240.0f, 4.0, 1, true, true, 0.0, 20},
      {1.0f, 240.0f, 5.5, 1, true, true, 0.375, 20},
      {1.0f, 240.0f, 7.99, 2, true, true, 0.9975, 36},
      {1.0f, 240.0f, 8.0, 1, false, true, 0.0, 0},
      {1.0f, 32769.0f, 15.5, 0, true, true, 0.5, 15},      // 0x8001: the run does not wrap
      {1.0f, 32769.0f, 0.25, 0, true, true, 0.25, 0},
  };
  for (const Case& c : cases) {
    LanePlace place;
    place.stepPos = c.stepPos;
    place.step = static_cast<int32_t>(c.stepPos);
    place.cycle = c.cycle;
    const StepState s = zd::suite::stepState(c.on, c.steps, place);
    const std::string where = std::to_string(c.steps) + " at " + std::to_string(c.stepPos);
    EXPECT_EQ(s.active, c.active) << where;
    EXPECT_EQ(s.hasPattern, c.hasPattern) << where;
    EXPECT_NEAR(s.runFraction, c.runFraction, 1e-12) << where;
    if (c.active) {
      EXPECT_EQ(s.runId, c.runId) << where;
    }
  }
}

// A "1 bar" lane (a step is a sixteenth note), the low-pass swept from 18 kHz to 400 Hz on
// steps 4..7 with its glide taken away so that each update shows its target.
TEST(VocalFxSteps, SweepRunsOnceAcrossTheActiveSteps) {
  Lane lane;
  lane.set(vfx::alpOn, 1.0f).set(vfx::alpSteps, 240.0f).set(vfx::alpShape, 0.0f);
  lane.set(vfx::alpFrom, 18000.0f).set(vfx::alpTo, 400.0f);
  lane.fx.cutoffCoeff = 1.0f;
  for (double bar : {0.0, 4.0, 8.0}) {
    lane.updateAt(bar + 0.9);  // step 3
    EXPECT_EQ(lane.fx.activeMask, 0u);
    EXPECT_NEAR(lane.fx.lowPassHz, 20000.0f, 2.0f);  // at rest
    lane.updateAt(bar + 1.0);
    EXPECT_EQ(lane.fx.activeMask, 1u << vfx::kLowPass);
    EXPECT_NEAR(lane.fx.lowPassHz, 18000.0f, 2.0f) << bar;
    lane.updateAt(bar + 1.5);  // half way through the run: the geometric mean
    EXPECT_NEAR(lane.fx.lowPassHz, std::sqrt(18000.0 * 400.0), 0.5) << bar;
    lane.updateAt(bar + 1.96875);  // half way through step 7
    EXPECT_NEAR(lane.fx.lowPassHz, 18000.0 * std::pow(400.0 / 18000.0, 15.5 / 16.0), 0.5) << bar;
  }
}

// The bend starts again from 0 semitones whenever a new run begins: each lane cycle without a
// pattern or with all 16 steps set, each pass over steps 4..7 with 0x00F0.
TEST(VocalFxSteps, PitchBendRestartsOnEveryNewRun) {
  struct Case {
    float steps;
    int runStart, runEnd;  // samples within a 48000-sample cycle of a "1/2 bar" lane
  };
  for (const Case c : {Case{0.0f, 0, 48000}, Case{65535.0f, 0, 48000}, Case{240.0f, 12000, 24000}}) {
    Lane lane;
    lane.set(vfx::len, 0.0f).set(vfx::bendOn, 1.0f).set(vfx::bendSteps, c.steps);
    lane.set(vfx::bendShape, 0.0f).set(vfx::bendDepth, 12.0f).set(vfx::bendTime, 1.0f);  // Drop over 1/16
    std::vector<float> l(16, 0.0f), r(16, 0.0f);
    for (int n = 0; n < 3 * 48000; n += 16) {
      lane.render(l, r, 16);
      const int inCycle = n % 48000;
      const bool inRun = inCycle >= c.runStart && inCycle < c.runEnd;
      const int sinceRun = inCycle - c.runStart;
      const std::string where = std::to_string(c.steps) + " at " + std::to_string(n);
      ASSERT_EQ((lane.fx.activeMask >> vfx::kBend) & 1u, inRun ? 1u : 0u) << where;
      if (!inRun) {
        ASSERT_EQ(lane.fx.bendTarget, 0.0f) << where;
      } else if (sinceRun == 0) {
        ASSERT_EQ(lane.fx.bendTarget, 0.0f) << where;  // from 0 again
      } else if (sinceRun >= 6000) {
        ASSERT_NEAR(lane.fx.bendTarget, -12.0f, 1e-5f) << where;  // held at the depth
      } else {
        ASSERT_NEAR(lane.fx.bendTarget, -12.0 * std::pow(sinceRun / 6000.0, 1.5), 1e-3) << where;
      }
    }
  }
}

// "Random" at "1/4": one value per quarter note, the same again for the same bar and quarter.
TEST(VocalFxSteps, RandomValuesRepeatForTheSameBarAndPeriod) {
  Lane lane;
  lane.set(vfx::ahpOn, 1.0f).set(vfx::ahpShape, 5.0f).set(vfx::ahpRate, 4.0f);
  lane.set(vfx::alpOn, 1.0f).set(vfx::alpShape, 5.0f).set(vfx::alpRate, 4.0f);
  lane.set(vfx::alpFrom, 30.0f).set(vfx::alpTo, 2500.0f);  // the high-pass's range: only the streams differ
  lane.set(vfx::panOn, 1.0f).set(vfx::panShape, 5.0f).set(vfx::panRate, 4.0f).set(vfx::panDepth, 100.0f);
  lane.fx.cutoffCoeff = 1.0f;
  auto values = [&](double at) {
    lane.updateAt(at);
    return std::vector<float>{lane.fx.highPassHz, lane.fx.lowPassHz, lane.fx.panDisplay};
  };
  std::vector<std::vector<float>> first;
  std::set<float> distinct;
  for (int q = 0; q < 8; ++q) {
    const std::vector<float> early = values(q + 0.1);
    const std::vector<float> late = values(q + 0.9);
    EXPECT_EQ(early, late) << "quarter " << q;
    EXPECT_NE(early[0], early[1]) << "quarter " << q;  // streams 72 and 76
    EXPECT_GE(early[2], -1.0f);
    EXPECT_LT(early[2], 1.0f);
    first.push_back(early);
    distinct.insert(early[0]);
  }
  EXPECT_GE(distinct.size(), 6u);
  for (int q = 0; q < 8; ++q) EXPECT_EQ(values(q + 0.5), first[static_cast<std::size_t>(q)]) << "quarter " << q;
}

TEST(VocalFxPan, SignaturesRatesAndBeatWalk) {
  struct Case {
    float sig, rate, shape, phaseDeg;
    double position;
    float value;
  };
  const Case cases[] = {
      // "Beat Walk" in the song's 4/4, a step per beat; a quarter turn of phase moves it a beat on.
      {0, 2, 6, 0, 0.5, -1.0f},      {0, 2, 6, 0, 1.5, -1.0f / 3},   {0, 2, 6, 0, 2.5, 1.0f / 3},
      {0, 2, 6, 0, 3.5, 1.0f},       {0, 2, 6, 0, 4.5, -1.0f},       {0, 2, 6, 90, 0.5, -1.0f / 3},
      {0, 2, 6, 90, 3.5, -1.0f},
      // 6/8 counts two dotted-quarter beats: "1 beat" is 1.5 quarter notes.
      {5, 4, 3, 0, 0.375, -0.5f},    {5, 4, 3, 0, 1.125, 0.5f},      {5, 4, 3, 0, 1.875, -0.5f},
      {5, 2, 6, 0, 0.5, -1.0f},      {5, 2, 6, 0, 2.0, 1.0f},        {5, 2, 6, 0, 3.5, -1.0f},
      // 3/4, "1 bar" ramps over three quarter notes; 12/8 walks four beats of 1.5.
      {2, 2, 3, 0, 1.5, 0.0f},       {2, 2, 3, 0, 3.75, -0.5f},      {8, 2, 6, 0, 3.5, 1.0f / 3},
      // Square and Sine, "1/2 bar" in 4/4: a period of two quarter notes.
      {3, 3, 2, 0, 0.9, -1.0f},      {3, 3, 2, 0, 1.1, 1.0f},        {3, 3, 0, 0, 0.5, 1.0f},
  };
  for (const Case& c : cases) {
    Lane lane;
    lane.set(vfx::panOn, 1.0f).set(vfx::panDepth, 100.0f).set(vfx::panSig, c.sig).set(vfx::panRate, c.rate);
    lane.set(vfx::panShape, c.shape).set(vfx::panPhase, c.phaseDeg);
    lane.updateAt(c.position);
    EXPECT_NEAR(lane.fx.panDisplay, c.value, 1e-5f)
        << "sig " << c.sig << " rate " << c.rate << " shape " << c.shape << " at " << c.position;
  }
}

TEST(VocalFxLengths, SlicesStopsAndRestartsFromTheTempo) {
  // Stutter slices: "1/4" .. "1/64" at 120 BPM; at 20 BPM a quarter note is beyond the 2 s capture.
  const int slices[] = {24000, 12000, 8000, 6000, 4000, 3000, 1500};
  for (int div = 0; div <= 6; ++div) {
    Lane lane;
    lane.set(vfx::stutOn, 1.0f).set(vfx::stutDiv, static_cast<float>(div));
    lane.updateAt(0.0);
    EXPECT_EQ(lane.fx.sliceLength, slices[div]) << div;
  }
  Lane slow;
  slow.fx.tempo = 20.0;
  slow.set(vfx::stutOn, 1.0f).set(vfx::stutDiv, 0.0f);
  slow.updateAt(0.0);
  EXPECT_EQ(slow.fx.sliceLength, slow.fx.captureCapacity - 4);
  EXPECT_EQ(slow.fx.captureCapacity, 96008);
  EXPECT_EQ(slow.fx.tapeLeft.size(), 524288u);  // 6.6 s rounded up to a power of two

  // Tape stops "1/16" .. "2 bars" (4 s at 120 BPM); at 60 BPM "2 bars" meets the 6 s cap.
  const int64_t stops[] = {6000, 12000, 24000, 48000, 96000, 192000};
  for (int t = 0; t <= 5; ++t) {
    Lane lane;
    lane.set(vfx::tapeOn, 1.0f).set(vfx::tapeTime, static_cast<float>(t));
    lane.updateAt(0.0);
    EXPECT_EQ(lane.fx.stopLength, stops[t]) << t;
    EXPECT_EQ(lane.fx.tapeState, 1);
  }
  Lane capped;
  capped.fx.tempo = 60.0;
  capped.set(vfx::tapeOn, 1.0f).set(vfx::tapeTime, 5.0f);
  capped.updateAt(0.0);
  EXPECT_EQ(capped.fx.stopLength, 288000);

  // Restarts "1/16" .. "1/2" (1 s); "Instant" releases at once.
  const int64_t starts[] = {0, 6000, 12000, 24000, 48000};
  for (int s = 0; s <= 4; ++s) {
    Lane lane;
    lane.set(vfx::tapeOn, 1.0f).set(vfx::tapeStart, static_cast<float>(s));
    lane.updateAt(0.0);
    lane.set(vfx::tapeOn, 0.0f);
    lane.updateAt(0.01);
    EXPECT_EQ(lane.fx.tapeState, s == 0 ? 3 : 2) << s;
    if (s > 0) {
      EXPECT_EQ(lane.fx.startLength, starts[s]) << s;
    }
  }
}

// The stutter gate: at least 8 samples, its fades 2 ms or a quarter of the gate, at least 2.
TEST(VocalFxLengths, StutterGateAndItsFades) {
  struct Case {
    float div, gate;
    int length, fade;
  };
  for (const Case c : {Case{3, 10, 600, 96}, Case{6, 10, 150, 37}, Case{3, 100, 6000, 96}}) {
    Lane lane;
    lane.set(vfx::stutOn, 1.0f).set(vfx::stutDiv, c.div).set(vfx::stutGate, c.gate);
    lane.updateAt(0.0);
    EXPECT_EQ(lane.fx.gateLength, c.length) << c.div << " " << c.gate;
    EXPECT_EQ(lane.fx.gateFade, c.fade) << c.div << " " << c.gate;
  }
  Lane tiny;
  tiny.fx.prepare(1000.0);  // 2 ms is 2 samples; the shortest slice is 64
  tiny.set(vfx::on, 1.0f).set(vfx::stutOn, 1.0f).set(vfx::stutDiv, 6.0f).set(vfx::stutGate, 10.0f);
  tiny.updateAt(0.0);
  EXPECT_EQ(tiny.fx.sliceLength, 64);
  EXPECT_EQ(tiny.fx.gateLength, 8);
  EXPECT_EQ(tiny.fx.gateFade, 2);
}

// The auto filters' shapes on "1 bar" from 100 Hz to 1600 Hz, four octaves, without the glide:
// the cut-off is 100 × 16^shaped.
TEST(VocalFxShapes, FilterShapesAcrossTheirPeriod) {
  struct Case {
    float shape;
    double position;  // quarter notes; the phase is a quarter of it
    double shaped;
  };
  const Case cases[] = {
      {0, 1.0, 0.25}, {1, 1.0, 0.75}, {2, 1.0, 0.5}, {2, 2.0, 1.0}, {3, 1.0, 0.5}, {3, 2.0, 1.0},
      {3, 3.0, 0.5},  {4, 1.0, 0.0},  {4, 3.0, 1.0}, {6, 1.0, 0.0},  // "Envelope" of silence
  };
  for (const Case& c : cases) {
    Lane lane;
    lane.set(vfx::ahpOn, 1.0f).set(vfx::ahpShape, c.shape).set(vfx::ahpRate, 2.0f);
    lane.set(vfx::ahpFrom, 100.0f).set(vfx::ahpTo, 1600.0f);
    lane.fx.cutoffCoeff = 1.0f;
    lane.updateAt(c.position);
    EXPECT_NEAR(lane.fx.highPassHz, 100.0 * std::pow(16.0, c.shaped), 0.05)
        << "shape " << c.shape << " at " << c.position;
  }
}

// "Envelope" follows the input's level: -45 dB and below is the From end, -10 dB and above the To.
TEST(VocalFxShapes, EnvelopeShapeFollowsTheInputLevel) {
  for (const double level : {0.5, 0.01, 0.001}) {
    Lane lane;
    lane.set(vfx::ahpOn, 1.0f).set(vfx::ahpShape, 6.0f).set(vfx::ahpFrom, 100.0f).set(vfx::ahpTo, 1600.0f);
    lane.fx.cutoffCoeff = 1.0f;
    std::vector<float> l(24000, static_cast<float>(level)), r = l;
    lane.render(l, r);
    lane.fx.runLane(16);
    const double shaped = std::clamp((20.0 * std::log10(level) + 45.0) / 35.0, 0.0, 1.0);
    EXPECT_NEAR(std::log2(lane.fx.highPassHz / 100.0) / 4.0, shaped, 2e-4) << level;
  }
}

TEST(VocalFxShapes, FadeShapesByPhaseOrRun) {
  struct Case {
    float shape, steps;
    double position;
    double shaped;
  };
  const Case cases[] = {
      // No pattern, "1 bar" at an eighth of the bar.
      {0, 0, 0.5, 0.765625}, {1, 0, 0.5, 0.015625}, {2, 0, 0.5, 0.1464466}, {3, 0, 0.5, 0.8535534},
      {4, 0, 0.5, 1.0},      {5, 0, 0.5, 0.8535534},
      // Steps 4..7, half way through the run but three eighths through the bar: the first four
      // shapes take the run, "Chop" and "Tremolo" the bar.
      {0, 240, 1.5, 0.25}, {1, 240, 1.5, 0.25}, {2, 240, 1.5, 1.0}, {3, 240, 1.5, 0.0},
      {4, 240, 1.5, 1.0},  {5, 240, 1.5, 0.1464466},
  };
  for (const Case& c : cases) {
    Lane lane;
    lane.set(vfx::fadeOn, 1.0f).set(vfx::fadeShape, c.shape).set(vfx::fadeRate, 2.0f).set(vfx::fadeDepth, 50.0f);
    lane.set(vfx::fadeSteps, c.steps);
    lane.updateAt(c.position);
    EXPECT_NEAR(lane.fx.autoFadeTarget, 1.0 - 0.5 * (1.0 - c.shaped), 1e-6)
        << "shape " << c.shape << " steps " << c.steps;
  }
}

// 8 semitones, a quarter of the way through "1/4" (6000 of 24000 samples); "Wobble" wraps
// past the end, "Run" follows the lane.
TEST(VocalFxShapes, BendShapesAndProgress) {
  struct Case {
    float shape, time;
    int64_t elapsed;
    double position;
    double semitones;
  };
  const Case cases[] = {
      {0, 3, 6000, 0.0, -1.0},  {1, 3, 6000, 0.0, 3.5},     {2, 3, 6000, 0.0, -4.0}, {3, 3, 6000, 0.0, -3.375},
      {4, 3, 6000, 0.0, 4.0},   {4, 3, 30000, 0.0, 4.0},    {0, 3, 30000, 0.0, -8.0},  // held at the depth
      {0, 0, 0, 1.0, -1.0},     {0, 5, 24000, 0.0, -1.0},                               // "Run"; "1 bar"
  };
  for (const Case& c : cases) {
    Lane lane;
    lane.set(vfx::bendOn, 1.0f).set(vfx::bendShape, c.shape).set(vfx::bendTime, c.time).set(vfx::bendDepth, 8.0f);
    lane.fx.bendWasActive = true;  // inside run 0, `elapsed` samples after it began
    lane.fx.bendRun = 0;
    lane.fx.bendTime = c.elapsed;
    lane.updateAt(c.position);
    EXPECT_NEAR(lane.fx.bendTarget, c.semitones, 1e-5) << "shape " << c.shape << " time " << c.time;
    EXPECT_EQ(lane.fx.bendTime, c.elapsed + 16);
  }
}

}  // namespace
