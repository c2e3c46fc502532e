// The tune module: note choice, scale masks, the shifter's figures, pitch correction and shift
// measured on the output, the delay on white noise, the fully-off state and reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "suite/RackTesting.hpp"
#include "suite/tone/ToneTesting.hpp"
#include "suite/tune/Tune.hpp"

namespace {

using zd::suite::ParamBlock;
using zd::suite::Tune;
namespace idx = zd::suite::idx;

ParamBlock tuneBlock() {
  ParamBlock b = ParamBlock::defaults();
  b[idx::suiteOn] = 1.0f;
  b[Tune::kOn] = 1.0f;
  return b;
}

double semitoneHz(double e) { return 440.0 * std::exp2((e - 69.0) / 12.0); }

// Runs a mono signal on both channels through the module as the rack does (feed, then process)
// in blocks of 256; returns the left output.
std::vector<float> render(Tune& tune, const std::vector<float>& x, int block = 256) {
  std::vector<float> l = x, r = x;
  for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(block)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - at));
    zd::AudioBlock b = racktest::blockAt(l, r, at);
    tune.feed(b.channels[0], b.channels[1], n);
    tune.process(b, n);
  }
  return l;
}

// ------------------------------------------------------------------ note choice

TEST(TuneChooseNote, Cases) {
  // Speed 0 moves the correction all the way each hop, so the correction is the chosen cents.
  struct Row {
    const char* name;
    int scale;
    float range;
    int current;     // note held before the hop (kNoNote: none)
    float smoothed;  // smoothed note before the hop
    double e;        // detected pitch, in semitones
    int note;        // note chosen
    double cents;    // correction applied
  } rows[] = {
      {"no note yet: the nearest", 0, 200.0f, Tune::kNoNote, 0.0f, 69.3, 69, -30.0},
      {"within 0.75 of the held note", 0, 200.0f, 69, 69.3f, 69.6, 69, -60.0},
      {"0.75 or more away: chosen afresh", 0, 200.0f, 69, 69.3f, 69.76, 70, 24.0},
      {"other note 0.2 nearer or less: held", 0, 200.0f, 69, 69.55f, 69.6, 69, -60.0},
      {"other note more than 0.2 nearer: switched", 0, 200.0f, 69, 69.65f, 69.7, 70, 30.0},
      {"held note not in the scale: switched", 1, 200.0f, 61, 61.2f, 61.3, 62, 70.0},
      {"halfway between two allowed notes: the higher", 2, 200.0f, Tune::kNoNote, 0.0f, 69.0, 70, 100.0},
      {"under 2 cents: nothing", 0, 200.0f, Tune::kNoNote, 0.0f, 69.015, 69, 0.0},
      {"held to the range", 0, 10.0f, Tune::kNoNote, 0.0f, 69.3, 69, -10.0},
  };
  for (const Row& r : rows) {
    Tune t;
    t.prepare(48000.0);
    ParamBlock b = tuneBlock();
    b[Tune::kScale] = static_cast<float>(r.scale);
    b[Tune::kSpeed] = 0.0f;
    b[Tune::kSustain] = 0.0f;
    b[Tune::kRange] = r.range;
    t.setParameters(b, true);
    t.currentNote = r.current;
    t.smoothedNote = r.smoothed;
    t.detector.f0 = static_cast<float>(semitoneHz(r.e));
    t.chooseNote();
    EXPECT_EQ(t.currentNote, r.note) << r.name;
    EXPECT_NEAR(t.correction * 1200.0, r.cents, 2e-3) << r.name;  // f0 is a float: 1e-4 cents
    EXPECT_FLOAT_EQ(t.ratio, static_cast<float>(std::exp2(t.correction))) << r.name;
  }
}

TEST(TuneChooseNote, SpeedGlideShiftAndUnvoicedReturn) {
  Tune t;
  t.prepare(48000.0);
  ParamBlock b = tuneBlock();
  b[Tune::kSustain] = 0.0f;  // speed 40 ms
  t.setParameters(b, true);
  t.detector.f0 = static_cast<float>(semitoneHz(69.3));
  t.chooseNote();
  const double perHop = 1.0 - std::exp(-(256.0 / 48000.0) / 0.040);
  EXPECT_NEAR(t.correction, -0.3 / 12.0 * perHop, 1e-7);

  // Amount 0 leaves the shift alone, reached exactly once within 1e-6 of it.
  b[Tune::kAmount] = 0.0f;
  b[Tune::kShift] = 2.0f;
  t.setParameters(b, true);
  for (int hop = 0; hop < 200; ++hop) t.chooseNote();
  EXPECT_EQ(t.correction, static_cast<float>(2.0 / 12.0));
  EXPECT_EQ(t.ratio, static_cast<float>(std::exp2(static_cast<float>(2.0 / 12.0))));

  // Unvoiced: back toward the shift by at least 30 % per hop, whatever the speed.
  b[Tune::kShift] = 0.0f;
  b[Tune::kSpeed] = 400.0f;
  t.setParameters(b, true);
  t.correction = 0.1f;
  t.detector.f0 = 0.0f;
  t.chooseNote();
  EXPECT_NEAR(t.correction, 0.07, 1e-7);
  EXPECT_EQ(t.currentNote, Tune::kNoNote);
  b[Tune::kSpeed] = 0.0f;
  t.setParameters(b, true);
  t.chooseNote();
  EXPECT_EQ(t.correction, 0.0f);
  EXPECT_EQ(t.ratio, 1.0f);
}

TEST(TuneScaleMask, EveryScaleInCAndRotatedToDAndB) {
  const std::vector<std::vector<int>> classes = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 2, 4, 5, 7, 9, 11}, {0, 2, 3, 5, 7, 8, 10},
      {0, 2, 3, 5, 7, 8, 11},                 {0, 2, 4, 7, 9},        {0, 3, 5, 7, 10},
      {0, 3, 5, 6, 7, 10},                    {0, 2, 3, 5, 7, 9, 10}, {0, 2, 4, 5, 7, 9, 10}};
  for (int scale = 0; scale < 9; ++scale) {
    for (int key : {0, 2, 11, -1, 14}) {
      int expected = 0;
      for (int pc : classes[static_cast<std::size_t>(scale)]) expected |= 1 << (((pc + key) % 12 + 12) % 12);
      EXPECT_EQ(Tune::scaleMask(scale, key, 0), expected) << "scale " << scale << " key " << key;
    }
  }
  EXPECT_EQ(Tune::scaleMask(1, 0, 0), 2741);  // C major as written in the scale table
  // Ties are decided within 1e-6 of a semitone.
  EXPECT_EQ(Tune::nearestAllowed(61.0 - 4e-7, 2741), 62);
  EXPECT_EQ(Tune::nearestAllowed(61.0 - 6e-7, 2741), 60);
  EXPECT_EQ(Tune::nearestAllowed(61.4, 1 << 9), 57);  // only A: the nearest within six semitones
  // Custom notes are taken as they are, in no key; 0 and 4095 allow every pitch class.
  struct Custom {
    int notes, mask;
  } custom[] = {{0, 4095}, {4095, 4095}, {1, 1}, {5, 5}, {4094, 4094}, {-3, 4095}, {5000, 4095}};
  for (const Custom& c : custom) EXPECT_EQ(Tune::scaleMask(9, 2, c.notes), c.mask) << c.notes;
}

// ------------------------------------------------------------------ figures

TEST(PitchShifter, FiguresForTheRate) {
  struct Row {
    double fs;
    int latency, grain, ringSize, shortest, unvoiced, trackingLatency, trackingGrain;
  } rows[] = {
      {48000.0, 1920, 958, 16384, 40, 480, 962, 479}, {44100.0, 1764, 880, 16384, 36, 441, 884, 440},
      {96000.0, 3840, 1918, 32768, 80, 960, 1922, 959}, {8000.0, 320, 158, 4096, 8, 80, 162, 79},
      {2000.0, 80, 38, 2048, 8, 20, 42, 19},
  };
  for (const Row& r : rows) {
    Tune t;
    t.prepare(r.fs);
    EXPECT_EQ(t.latencySamples(), r.latency) << r.fs;
    EXPECT_EQ(t.shifter.voicedGrainLimit, r.grain) << r.fs;
    EXPECT_EQ(t.shifter.mask + 1, r.ringSize) << r.fs;
    EXPECT_EQ(t.shifter.shortestPeriod, r.shortest) << r.fs;
    EXPECT_EQ(t.shifter.unvoicedHalfGrain, r.unvoiced) << r.fs;
    EXPECT_EQ(t.shifter.synthesisStart, -r.latency) << r.fs;
    ParamBlock b = tuneBlock();
    b[Tune::kTracking] = 1.0f;
    t.setParameters(b, true);
    // Tracking: two 10 ms periods and two samples; every grain, voiced or not, fits in it.
    EXPECT_EQ(t.latencySamples(), r.trackingLatency) << r.fs;
    EXPECT_EQ(t.shifter.latency, r.trackingLatency) << r.fs;
    EXPECT_EQ(t.shifter.unvoicedHalfGrain, r.unvoiced) << r.fs;
    EXPECT_EQ(t.shifter.voicedGrainLimit, r.trackingGrain) << r.fs;
    EXPECT_LE(2 * std::max(r.unvoiced, r.trackingGrain), r.trackingLatency - 1) << r.fs;
  }
  EXPECT_EQ(zd::suite::grainForLatency(0), 16);
  EXPECT_EQ(zd::suite::grainForLatency(37), 16);
  EXPECT_EQ(zd::suite::grainForLatency(38), 17);
}

TEST(TuneParameters, FormantRatio) {
  const struct {
    float semitones, ratio;
  } rows[] = {{-13.0f, 0.5f}, {-40.0f, 0.5f}, {-12.0f, 0.5f}, {0.0f, 1.0f}, {6.0f, 1.41421356f}, {12.0f, 2.0f},
              {13.0f, 2.0f}};
  Tune t;
  t.prepare(48000.0);
  for (const auto& r : rows) {
    ParamBlock b = tuneBlock();
    b[Tune::kFormant] = r.semitones;
    t.setParameters(b, true);
    EXPECT_FLOAT_EQ(t.formantRatio, r.ratio) << r.semitones;
  }
}

// The output sums are divided by the window sum above 0.05, scaled by 20 at or below it (where
// a lone grain edge would otherwise jump), silent where no grain reached, and cleared once out.
TEST(PitchShifter, WindowSumNormalisation) {
  zd::suite::PitchShifter s;
  s.prepare(1920, 958, 48000.0);
  s.synthesisPosition = static_cast<double>(s.synthesisStart + 10000);  // no grain in this block
  const float sums[4] = {0.25f, 0.01f, 0.01f, 0.3f};
  const float windows[4] = {0.5f, 0.05f, 0.02f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    const auto p = static_cast<std::size_t>((s.synthesisStart + i) & s.mask);
    s.sumLeft[p] = sums[i];
    s.sumRight[p] = -sums[i];
    s.windowSum[p] = windows[i];
  }
  float l[4], r[4];
  const std::int64_t start = s.synthesisStart;
  s.process(l, r, 4, 0.0f, 1.0f, 1.0f);
  const float expected[4] = {0.5f, 0.2f, 0.2f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(l[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(r[i], -expected[i]) << i;
    const auto p = static_cast<std::size_t>((start + i) & s.mask);
    EXPECT_EQ(s.sumLeft[p], 0.0f);
    EXPECT_EQ(s.windowSum[p], 0.0f);
  }
  EXPECT_EQ(s.synthesisStart, start + 4);
}

// Unvoiced grains walk a distant analysis offset back to the lag limit, halving the distance
// each grain and landing on it once less than a sample remains.
TEST(PitchShifter, UnvoicedOffsetHalvesBackToTheLagLimit) {
  zd::suite::PitchShifter s;
  s.prepare(0, 958, 48000.0);  // no latency: unvoiced half-grain 120, lag limit -241
  s.offset = -241.0 - 1024.0;
  s.synthesisPosition = static_cast<double>(s.synthesisStart) + 60.0;  // one grain per 120 samples
  float l[256], r[256];
  s.process(l, r, 1, 0.0f, 1.0f, 1.0f);
  EXPECT_DOUBLE_EQ(s.offset, -241.0 - 512.0);
  s.process(l, r, 120, 0.0f, 1.0f, 1.0f);
  EXPECT_DOUBLE_EQ(s.offset, -241.0 - 256.0);
  for (int k = 0; k < 20; ++k) s.process(l, r, 256, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(s.offset, -241.0);
  EXPECT_EQ(s.lagLimit, 0.0);  // only voiced grains store it
}

// ------------------------------------------------------------------ audio

TEST(TuneAudio, ThirtyCentsSharpComesOutAt440) {
  Tune t;
  t.prepare(48000.0);
  ParamBlock b = tuneBlock();
  b[Tune::kSustain] = 0.0f;
  t.setParameters(b, true);
  const double sharp = 440.0 * std::exp2(30.0 / 1200.0);
  const std::vector<float> x = racktest::sine(sharp, 0.5, 48000);
  ASSERT_NEAR(tonetest::cents(tonetest::zeroCrossingHz(x, 0, x.size(), 48000.0), 440.0), 30.0, 0.1);
  const std::vector<float> y = render(t, x);
  const std::size_t from = 1920 + 9600;  // 200 ms of output
  EXPECT_NEAR(tonetest::cents(tonetest::zeroCrossingHz(y, from, y.size(), 48000.0), 440.0), 0.0, 5.0);
  EXPECT_EQ(t.currentNote, 69);
}

TEST(TuneAudio, ShiftOfTwelveDoublesThePitchAtTheSameLevel) {
  Tune t;
  t.prepare(48000.0);
  ParamBlock b = tuneBlock();
  b[Tune::kAmount] = 0.0f;
  b[Tune::kShift] = 12.0f;
  t.setParameters(b, true);
  // Grains keep the source's spectral envelope, so the source needs harmonics to sound an
  // octave up (a lone sine has nothing at twice its frequency to keep).
  const std::vector<float> x = tonetest::harmonicTone(220.0, 0.5, 72000, 48000.0);
  ASSERT_NEAR(tonetest::cents(tonetest::periodHz(x, 0, 24000, 48000.0, 150.0, 1000.0), 220.0), 0.0, 0.5);
  const std::vector<float> y = render(t, x);
  const std::size_t from = 1920 + 9600;
  EXPECT_NEAR(tonetest::cents(tonetest::periodHz(y, from, y.size(), 48000.0, 150.0, 1000.0), 440.0), 0.0, 5.0);
  EXPECT_NEAR(racktest::rmsDb(y.data() + from, y.size() - from), racktest::rmsDb(x.data(), x.size()), 1.0);
}

// Amount 0 and shift 0 on white noise: the output is the input, exactly the latency late
// (the lag limit with Tracking, where the latency is 0).
TEST(TuneAudio, DelayOnWhiteNoiseIsTheLatencyOrTheLagLimit) {
  struct Row {
    double fs;
    bool tracking;
    int latency, delay;
  } rows[] = {{48000.0, false, 1920, 1920}, {48000.0, true, 962, 962}, {44100.0, false, 1764, 1764},
              {44100.0, true, 884, 884}};
  for (const Row& r : rows) {
    Tune t;
    t.prepare(r.fs);
    ParamBlock b = tuneBlock();
    b[Tune::kAmount] = 0.0f;
    b[Tune::kTracking] = r.tracking ? 1.0f : 0.0f;
    t.setParameters(b, true);
    EXPECT_EQ(t.latencySamples(), r.latency);
    const std::vector<float> x = tonetest::whiteNoise(30000, 7);
    const std::vector<float> y = render(t, x);
    EXPECT_EQ(tonetest::bestLag(x, y, 4000, 24000, 2500), r.delay) << r.fs << " tracking " << r.tracking;
    // Unvoiced Hann grains half a grain apart sum to one: the delayed copy is the input itself.
    double worst = 0.0;
    for (std::size_t n = 4000; n < 24000; ++n) {
      worst = std::max(worst, static_cast<double>(std::fabs(y[n + static_cast<std::size_t>(r.delay)] - x[n])));
    }
    EXPECT_LT(worst, 1e-5) << r.fs << " tracking " << r.tracking;
  }
}

// A voiced tone with nothing to correct takes the direct reads: every grain reads the source
// where it lands, so the output is the input itself, 40 ms late.
TEST(TuneAudio, VoicedToneWithoutCorrectionIsTheDelayedInput) {
  Tune t;
  t.prepare(48000.0);
  ParamBlock b = tuneBlock();
  b[Tune::kAmount] = 0.0f;
  t.setParameters(b, true);
  const std::vector<float> x = tonetest::harmonicTone(220.0, 0.5, 48000, 48000.0);
  const std::vector<float> y = render(t, x);
  EXPECT_NEAR(t.currentPeriod, 48000.0 / 220.0, 0.5);
  double worst = 0.0;
  for (std::size_t n = 4800; n + 1920 < y.size(); ++n) worst = std::max(worst, static_cast<double>(std::fabs(y[n + 1920] - x[n])));
  EXPECT_LT(worst, 1e-5);
}

// Moving the formants reads each grain faster or slower, not the grains' spacing: the pitch
// stays where it was. (Not at exactly +12: a strictly periodic tone read twice as fast repeats
// within the grain spacing, so that output is the tone an octave up, period and all.)
TEST(TuneAudio, FormantShiftKeepsThePitch) {
  for (float formant : {-12.0f, -5.0f, 7.0f}) {
    Tune t;
    t.prepare(48000.0);
    ParamBlock b = tuneBlock();
    b[Tune::kAmount] = 0.0f;
    b[Tune::kFormant] = formant;
    t.setParameters(b, true);
    const std::vector<float> x = tonetest::harmonicTone(220.0, 0.5, 48000, 48000.0);
    const std::vector<float> y = render(t, x);
    EXPECT_NEAR(tonetest::cents(tonetest::periodHz(y, 12000, y.size(), 48000.0, 150.0, 1000.0), 220.0), 0.0, 5.0)
        << formant;
    double peak = 0.0;
    for (std::size_t n = 12000; n < y.size(); ++n) peak = std::max(peak, static_cast<double>(std::fabs(y[n])));
    EXPECT_GT(peak, 0.1) << formant;
  }
}

// One feed over many hops detects once per hop but keeps at most four events, each at the
// sample after its hop completed.
TEST(TuneAudio, AtMostFourEventsPerBlock) {
  Tune t;
  t.prepare(48000.0);
  t.setParameters(tuneBlock(), true);
  const std::vector<float> x = tonetest::harmonicTone(220.0, 0.5, 4096, 48000.0);
  t.feed(x.data(), x.data(), 4096);
  EXPECT_EQ(t.detector.filled, 2048);
  ASSERT_EQ(t.pendingCount, 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t.pending[k].offset, 2048 + 256 * k) << k;
  t.feed(x.data(), x.data(), 256);  // the next feed starts from the last one's ratio and period
  EXPECT_EQ(t.currentRatio, t.pending[3].ratio);
  EXPECT_EQ(t.currentPeriod, t.pending[3].period);
  EXPECT_EQ(t.pendingCount, 1);
}

// Switched off, the module keeps its delay line current without running the detector; switched
// on, it fades its wet signal in over 20 ms, and the wet signal is the input 40 ms back at once.
TEST(TuneAudio, FullyOffKeepsTheDelayLineAndFadesInOver20ms) {
  Tune t;
  t.prepare(48000.0);
  ParamBlock b = tuneBlock();
  b[Tune::kAmount] = 0.0f;
  t.setParameters(b, false);
  const std::vector<float> x = tonetest::whiteNoise(48000, 3);
  std::vector<float> l = x, r = x;
  for (std::size_t at = 0; at < 24000; at += 240) {
    zd::AudioBlock blk = racktest::blockAt(l, r, at);
    t.feed(blk.channels[0], blk.channels[1], 240);
    t.process(blk, 240);
  }
  EXPECT_TRUE(racktest::sameBits(l.data(), x.data(), 24000));
  EXPECT_EQ(t.detector.filled, 0);
  EXPECT_EQ(t.shifter.inLeft[static_cast<std::size_t>(23999 & t.shifter.mask)], x[23999]);

  t.setParameters(b, true);
  for (int k = 0; k < 4; ++k) {
    EXPECT_LT(t.fade.current, 1.0f) << k;
    const std::size_t at = 24000 + 240 * static_cast<std::size_t>(k);
    zd::AudioBlock blk = racktest::blockAt(l, r, at);
    t.feed(blk.channels[0], blk.channels[1], 240);
    t.process(blk, 240);
  }
  EXPECT_EQ(t.fade.current, 1.0f);
  EXPECT_GT(t.detector.filled, 0);
  for (std::size_t at = 24960; at < 48000; at += 240) {
    zd::AudioBlock blk = racktest::blockAt(l, r, at);
    t.feed(blk.channels[0], blk.channels[1], 240);
    t.process(blk, 240);
  }
  double worst = 0.0;
  for (std::size_t n = 24960; n < 48000; ++n) worst = std::max(worst, static_cast<double>(std::fabs(l[n] - x[n - 1920])));
  EXPECT_LT(worst, 1e-5);
}

TEST(TuneAudio, ResetStartsOverLikeAFreshModule) {
  ParamBlock b = tuneBlock();
  b[Tune::kSustain] = 0.0f;
  Tune used, fresh;
  used.prepare(48000.0);
  fresh.prepare(48000.0);
  used.setParameters(b, true);
  fresh.setParameters(b, true);
  used.fade.current = fresh.fade.current = 1.0f;
  render(used, racktest::sine(300.0, 0.4, 30000));
  used.reset();
  const std::vector<float> x = racktest::sine(440.0 * std::exp2(0.3 / 12.0), 0.5, 30000);
  const std::vector<float> a = render(used, x), c = render(fresh, x);
  EXPECT_TRUE(racktest::sameBits(a.data(), c.data(), a.size()));
  EXPECT_EQ(used.currentNote, fresh.currentNote);
}

// Tracking switched mid-stream: the rack's latency follows before the next block, and the
// restarted shifter brings no burst.
TEST(TuneAudio, TrackingToggleMovesTheRackLatencyAtOnceWithoutABurst) {
  racktest::PreparedRack p;
  ParamBlock b = racktest::allOff();
  b[idx::tuneOn] = 1.0f;
  p.rack.setParameters(b);
  EXPECT_EQ(p.rack.latency(), 1920);
  const std::vector<float> x = tonetest::whiteNoise(256 * 120, 5, 0.5f);
  std::vector<float> l = x, r = x;
  for (std::size_t k = 0; k < 120; ++k) {
    if (k == 40 || k == 80) {
      b[idx::tracking] = k == 40 ? 1.0f : 0.0f;
      p.rack.setParameters(b);
      EXPECT_EQ(p.rack.latency(), k == 40 ? 962 : 1920) << k;
    }
    zd::AudioBlock blk = racktest::blockAt(l, r, 256 * k);
    p.rack.processPre(blk, 256);
  }
  float peak = 0.0f;
  for (float v : l) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(peak, 0.5f + 1e-5f);
}

}  // namespace
