// Voice tracking, the loudness curve, the phrase ride, the voice level curve
// and the band envelopes. The marking rules run on hand-made frame features,
// where each fixture shows one rule at its edge; loudness is held against
// libebur128 and the band filters against the closed-form responses of the
// bilinear state-variable prototypes.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Noise.hpp"
#include "zuzo/sound/PhraseRide.hpp"
#include "zuzo/measure/VoiceLevel.hpp"
#include "zuzo/measure/VoiceTrack.hpp"

namespace {

using zd::prep::CurveGrid;
using zd::prep::LoudnessCurve;
using zd::prep::VoiceTrack;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

// ---- Fixtures ----

// A track of n frames at 48 kHz whose features say "quiet background": level at
// the floor, no pitch, aperiodic, dark.
VoiceTrack featureTrack(int n, float floorDb = -70.0f) {
  VoiceTrack t;
  t.hop = 480;
  t.frameCount = n;
  t.levelDb.assign(n, floorDb);
  t.f0Hz.assign(n, 0.0f);
  t.aperiodicity.assign(n, 1.0f);
  t.hfRatio.assign(n, 0.0f);
  t.noiseFloorDb = floorDb;
  return t;
}

// Frames [from, to) as a clear vowel.
void vowel(VoiceTrack& t, int from, int to, float levelDb = -20.0f, float f0 = 220.0f) {
  for (int i = from; i < to; ++i) {
    t.levelDb[i] = levelDb;
    t.f0Hz[i] = f0;
    t.aperiodicity[i] = 0.05f;
    t.hfRatio[i] = 0.05f;
  }
}

// Frames [from, to) as an unpitched sound of the given level and brightness.
void noiseLike(VoiceTrack& t, int from, int to, float levelDb, float hf) {
  for (int i = from; i < to; ++i) {
    t.levelDb[i] = levelDb;
    t.f0Hz[i] = 0.0f;
    t.aperiodicity[i] = 1.0f;
    t.hfRatio[i] = hf;
  }
}

int count(const std::vector<std::uint8_t>& marks, int from, int to) {
  return static_cast<int>(std::count(marks.begin() + from, marks.begin() + to, 1));
}

// A track with marks only (for the curve stages): phrase p covers the given
// region frames, voiced on the given sub-range.
struct PhraseSpan {
  int regionFrom, regionTo, voicedFrom, voicedTo;
};

VoiceTrack markedTrack(int n, const std::vector<PhraseSpan>& phrases) {
  VoiceTrack t;
  t.hop = 480;
  t.frameCount = n;
  t.voiced.assign(n, 0);
  t.voiceRegion.assign(n, 0);
  t.phraseIndex.assign(n, -1);
  for (std::size_t p = 0; p < phrases.size(); ++p) {
    const auto& s = phrases[p];
    for (int i = s.regionFrom; i < s.regionTo; ++i) {
      t.voiceRegion[i] = 1;
      t.phraseIndex[i] = static_cast<int>(p);
    }
    for (int i = s.voicedFrom; i < s.voicedTo; ++i) t.voiced[i] = 1;
  }
  t.phraseCount = static_cast<int>(phrases.size());
  return t;
}

std::vector<float> sine(double rate, double seconds, double hz, double amplitude) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
  }
  return x;
}

using Ebur = std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>;
Ebur ebur(double rate) {
  return Ebur(ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_M),
              [](ebur128_state* s) { ebur128_destroy(&s); });
}

// libebur128's loudness of the last `ms` of a signal.
double eburWindow(const std::vector<float>& x, double rate, unsigned long ms) {
  Ebur st = ebur(rate);
  ebur128_add_frames_float(st.get(), x.data(), x.size());
  double out = 0.0;
  ebur128_loudness_window(st.get(), ms, &out);
  return out;
}

// Gaussian smoothing written out for the checks (radius ceil(3 sigma), clipped at the ends).
std::vector<double> gaussian(const std::vector<double>& x, double sigma) {
  const int r = static_cast<int>(std::ceil(3.0 * sigma));
  const int n = static_cast<int>(x.size());
  std::vector<double> y(x.size());
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    double w = 0.0;
    for (int j = std::max(0, i - r); j <= std::min(n - 1, i + r); ++j) {
      const double k = std::exp(-(i - j) * (i - j) / (2.0 * sigma * sigma));
      s += k * x[j];
      w += k;
    }
    y[i] = s / w;
  }
  return y;
}

// ---- Voice marks ----

// A steady vowel over frames [100, 200) fixes V = -20 dB; with the floor at
// -70 the activity threshold is -62 and the voiced threshold -48.
constexpr int kAnchorFrom = 100;
constexpr int kAnchorTo = 200;

TEST(VoraVoiceTrack, ShortVoicedRunsAreClearedFromThreeFramesOn) {
  for (const int length : {1, 2, 3, 4}) {
    VoiceTrack t = featureTrack(400);
    vowel(t, kAnchorFrom, kAnchorTo);
    vowel(t, 300, 300 + length);
    zd::prep::markVoiceFrames(t, -20.0f, kRate);
    EXPECT_FLOAT_EQ(t.voicedLevelDb, -20.0f);
    EXPECT_FLOAT_EQ(t.activityThresholdDb, -62.0f);
    EXPECT_EQ(count(t.voiced, 300, 300 + length), length >= 3 ? length : 0) << length;
    EXPECT_EQ(count(t.active, 300, 300 + length), length) << length;
  }
}

TEST(VoraVoiceTrack, GrowthFollowsQuarterOctaveGlidesBothWays) {
  // Frames next to the vowel that are too aperiodic for a clear mark (0.3) join
  // while each frame's pitch is within a quarter octave of its neighbour's.
  struct Case { double octavesPerFrame; int expectGrown; };
  const Case cases[] = {{0.2, 6}, {-0.2, 6}, {0.3, 0}, {-0.3, 0}};
  for (const auto& c : cases) {
    for (const bool forward : {true, false}) {
      VoiceTrack t = featureTrack(400);
      vowel(t, kAnchorFrom, kAnchorTo);
      for (int k = 1; k <= 6; ++k) {
        const int i = forward ? kAnchorTo - 1 + k : kAnchorFrom - k;
        t.levelDb[i] = -22.0f;
        t.f0Hz[i] = static_cast<float>(220.0 * std::pow(2.0, c.octavesPerFrame * k));
        t.aperiodicity[i] = 0.3f;
        t.hfRatio[i] = 0.05f;
      }
      zd::prep::markVoiceFrames(t, -20.0f, kRate);
      const int from = forward ? kAnchorTo : kAnchorFrom - 6;
      EXPECT_EQ(count(t.voiced, from, from + 6), c.expectGrown) << c.octavesPerFrame << " forward " << forward;
    }
  }
  // A jump in the middle of a glide stops the growth there.
  VoiceTrack t = featureTrack(400);
  vowel(t, kAnchorFrom, kAnchorTo);
  const double octaves[] = {0.2, 0.4, 0.6, 0.9, 1.1};
  for (int k = 0; k < 5; ++k) {
    t.levelDb[kAnchorTo + k] = -22.0f;
    t.f0Hz[kAnchorTo + k] = static_cast<float>(220.0 * std::pow(2.0, octaves[k]));
    t.aperiodicity[kAnchorTo + k] = 0.3f;
    t.hfRatio[kAnchorTo + k] = 0.05f;
  }
  zd::prep::markVoiceFrames(t, -20.0f, kRate);
  EXPECT_EQ(count(t.voiced, kAnchorTo, kAnchorTo + 5), 3);
}

TEST(VoraVoiceTrack, ActivityHoldsThreeDecibelsBelowTheThresholdAndReachesBack) {
  VoiceTrack t = featureTrack(400);
  vowel(t, kAnchorFrom, kAnchorTo);
  // A = -62: -61 starts a stretch, -65 holds it, -65.5 ends it; frames before
  // the start above -65 join backwards.
  noiseLike(t, 300, 303, -64.0f, 0.1f);
  noiseLike(t, 303, 306, -61.0f, 0.1f);
  noiseLike(t, 306, 310, -65.0f, 0.1f);
  noiseLike(t, 310, 312, -65.5f, 0.1f);
  noiseLike(t, 312, 316, -64.5f, 0.1f);
  zd::prep::markVoiceFrames(t, -20.0f, kRate);
  EXPECT_EQ(count(t.active, 299, 300), 0);
  EXPECT_EQ(count(t.active, 300, 310), 10);
  EXPECT_EQ(count(t.active, 310, 316), 0);
}

TEST(VoraVoiceTrack, GapsUnder16FramesCloseAndPhrasesSplitAfter35) {
  struct Case { int gap; bool closed; int phrases; };
  for (const Case c : {Case{15, true, 1}, Case{16, false, 1}, Case{35, false, 1}, Case{36, false, 2}}) {
    VoiceTrack t = featureTrack(400);
    vowel(t, 50, 100);
    vowel(t, 100 + c.gap, 200 + c.gap);
    zd::prep::markVoiceFrames(t, -20.0f, kRate);
    EXPECT_EQ(count(t.voiceRegion, 100, 100 + c.gap), c.closed ? c.gap : 0) << c.gap;
    EXPECT_EQ(t.phraseCount, c.phrases) << c.gap;
    EXPECT_EQ(t.phraseIndex[60], 0);
    EXPECT_EQ(t.phraseIndex[100 + c.gap], c.phrases - 1);
    EXPECT_EQ(t.phraseIndex[99 + c.gap / 2], c.closed ? 0 : -1);
    EXPECT_FLOAT_EQ(t.voicedSeconds, 150 * 0.01f);
    EXPECT_FLOAT_EQ(t.voiceSeconds, (150 + (c.closed ? c.gap : 0)) * 0.01f);
  }
}

TEST(VoraVoiceTrack, VoiceRegionWidensOverSoundUpTo10FramesBeforeAnd20After) {
  VoiceTrack t = featureTrack(400);
  vowel(t, kAnchorFrom, kAnchorTo);
  noiseLike(t, 80, kAnchorFrom, -50.0f, 0.1f);  // 20 sounding frames before
  noiseLike(t, kAnchorTo, 205, -50.0f, 0.1f);   // 5 after, then quiet
  zd::prep::markVoiceFrames(t, -20.0f, kRate);
  EXPECT_EQ(count(t.voiceRegion, 90, kAnchorTo + 5), 115);
  EXPECT_EQ(t.voiceRegion[205], 0);
  // The 10 sounding frames the widening leaves have no voice before them, so
  // they are no bridge: a breath.
  EXPECT_EQ(count(t.voiceRegion, 80, 90), 0);
  EXPECT_EQ(count(t.breath, 80, 90), 10);
  EXPECT_EQ(t.breathCount, 1);
}

TEST(VoraVoiceTrack, SibilantTailsStopAfter25Frames) {
  // A long hiss on both sides of a vowel: the widening takes 20 frames after and
  // 10 before, a tail 25 more each way, and the rest stays out of the voice.
  VoiceTrack t = featureTrack(500);
  vowel(t, 200, 300);
  noiseLike(t, 120, 200, -30.0f, 0.6f);
  noiseLike(t, 300, 380, -30.0f, 0.6f);
  zd::prep::markVoiceFrames(t, -20.0f, kRate);
  EXPECT_EQ(count(t.sibilant, 120, 200), 80);
  EXPECT_EQ(count(t.voiceRegion, 120, 380), 100 + 35 + 45);
  EXPECT_EQ(t.voiceRegion[200 - 35], 1);
  EXPECT_EQ(t.voiceRegion[200 - 36], 0);
  EXPECT_EQ(t.voiceRegion[300 + 44], 1);
  EXPECT_EQ(t.voiceRegion[300 + 45], 0);
  // What is left is louder than V - 15: loud events, not counted.
  EXPECT_EQ(count(t.loudEvent, 300 + 45, 380), 35);
  EXPECT_EQ(t.breathCount + t.clickCount, 0);
}

TEST(VoraVoiceTrack, ClickFarFromTheVoiceAndBridgeNearIt) {
  // A transient 20 dB above the floor, under V - 15: 3 frames far from the voice
  // are a click; starting 10 frames after the voice, up to 15 frames join it as
  // a bridge (and the gap before them closes); 16 frames are a breath.
  enum Kind { kClick, kBridge, kBreath };
  struct Case { int startAfterVoice, length; Kind kind; };
  for (const Case c : {Case{60, 3, kClick}, Case{10, 3, kBridge}, Case{10, 15, kBridge}, Case{10, 16, kBreath}}) {
    VoiceTrack t = featureTrack(400);
    vowel(t, kAnchorFrom, kAnchorTo);
    const int at = kAnchorTo - 1 + c.startAfterVoice;
    noiseLike(t, at, at + c.length, -50.0f, 0.1f);
    zd::prep::markVoiceFrames(t, -20.0f, kRate);
    const int n = c.length;
    EXPECT_EQ(t.clickCount, c.kind == kClick ? 1 : 0) << c.startAfterVoice << " " << n;
    EXPECT_EQ(count(t.click, at, at + n), c.kind == kClick ? n : 0);
    EXPECT_EQ(count(t.voiceRegion, kAnchorTo, at + n), c.kind == kBridge ? at + n - kAnchorTo : 0);
    EXPECT_EQ(count(t.breath, at, at + n), c.kind == kBreath ? n : 0);
    EXPECT_EQ(t.phraseCount, 1);
  }
  // Transients that are not isolated are left unmarked: one out of a bridge's
  // reach but within 20 frames after a bridge, one ending 5 frames before the
  // voice starts.
  VoiceTrack t = featureTrack(400);
  vowel(t, kAnchorFrom, kAnchorTo);
  noiseLike(t, kAnchorFrom - 8, kAnchorFrom - 5, -50.0f, 0.1f);
  noiseLike(t, kAnchorTo + 15, kAnchorTo + 18, -50.0f, 0.1f);
  noiseLike(t, kAnchorTo + 30, kAnchorTo + 33, -50.0f, 0.1f);
  zd::prep::markVoiceFrames(t, -20.0f, kRate);
  EXPECT_EQ(count(t.voiceRegion, kAnchorTo + 15, kAnchorTo + 18), 3);
  EXPECT_EQ(count(t.voiceRegion, kAnchorTo + 30, kAnchorTo + 33), 0);
  EXPECT_EQ(count(t.voiceRegion, kAnchorFrom - 8, kAnchorFrom - 5), 0);
  EXPECT_EQ(t.clickCount, 0);
}

TEST(VoraVoiceTrack, BreathIsCountedAndACoughIsALoudEvent) {
  // A 200 ms unvoiced stretch 30 frames after the voice.
  for (const float level : {-45.0f, -25.0f}) {
    VoiceTrack t = featureTrack(400);
    vowel(t, kAnchorFrom, kAnchorTo);
    noiseLike(t, kAnchorTo + 30, kAnchorTo + 50, level, 0.1f);
    zd::prep::markVoiceFrames(t, -20.0f, kRate);
    const bool breath = level < -35.0f;
    EXPECT_EQ(t.breathCount, breath ? 1 : 0) << level;
    EXPECT_EQ(count(t.breath, kAnchorTo + 30, kAnchorTo + 50), breath ? 20 : 0);
    EXPECT_EQ(count(t.loudEvent, kAnchorTo + 30, kAnchorTo + 50), breath ? 0 : 20);
    EXPECT_EQ(t.clickCount, 0);
  }
}

TEST(VoraVoiceTrack, FewClearFramesSetTheVoicedLevelFromTheEstimate) {
  VoiceTrack t = featureTrack(100);
  vowel(t, 10, 14, -20.0f);  // 4 clear frames
  zd::prep::markVoiceFrames(t, -10.0f, kRate);
  EXPECT_FLOAT_EQ(t.voicedLevelDb, -16.0f);
  vowel(t, 10, 15, -20.0f);  // 5
  zd::prep::markVoiceFrames(t, -10.0f, kRate);
  EXPECT_FLOAT_EQ(t.voicedLevelDb, -20.0f);
}

// ---- Voice tracking on audio ----

// A harmonic vowel (f0 and 11 harmonics under a vowel-like tilt) of `seconds`
// between half-second pauses of quiet noise.
std::vector<float> vowelTake(double rate, double f0, double seconds) {
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 0.0003f);
  const auto pause = static_cast<std::size_t>(0.5 * rate);
  std::vector<float> x(2 * pause + static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = noise(rng);
    if (i >= pause && i < x.size() - pause) {
      const double t = static_cast<double>(i - pause) / rate;
      for (int h = 1; h <= 12 && h * f0 < 0.45 * rate; ++h) v += 0.2 / h * std::sin(2.0 * kPi * h * f0 * t);
    }
    x[i] = static_cast<float>(v);
  }
  return x;
}

zd::prep::NoiseEstimate estimateOf(float noiseDb, float voiceDb) {
  zd::prep::NoiseEstimate e;
  e.measured = true;
  e.noiseDb = noiseDb;
  e.voiceDb = voiceDb;
  return e;
}

TEST(VoraVoiceTrack, UnderEightFramesGivesTheDefaultTrack) {
  for (const double rate : {48000.0, 8000.0}) {
    for (const int frames : {7, 8}) {
      const std::vector<float> x = sine(rate, frames * 0.01, 220.0, 0.3);
      VoiceTrack t;
      t.phraseCount = 9;
      ASSERT_TRUE(zd::prep::trackVoice(rate, x, t, zd::prep::Progress{}, nullptr));
      EXPECT_EQ(t.hop, static_cast<int>(0.01 * rate));
      EXPECT_EQ(t.frameCount, frames);
      ASSERT_EQ(t.voiced.size(), static_cast<std::size_t>(frames));
      if (frames == 8) {
        EXPECT_NE(t.noiseFloorDb, -120.0f) << rate;  // estimated and analysed
        continue;
      }
      EXPECT_EQ(t.phraseCount, 0);
      EXPECT_FLOAT_EQ(t.voicedLevelDb, -20.0f);
      EXPECT_FLOAT_EQ(t.activityThresholdDb, -60.0f);
      EXPECT_FLOAT_EQ(t.noiseFloorDb, -120.0f);
      EXPECT_FALSE(t.noiseMeasured);
      EXPECT_EQ(t.f0Hz, std::vector<float>(frames, 0.0f));
      EXPECT_EQ(t.aperiodicity, std::vector<float>(frames, 1.0f));
      EXPECT_EQ(t.phraseIndex, std::vector<std::int32_t>(frames, -1));
      EXPECT_EQ(count(t.active, 0, frames) + count(t.voiced, 0, frames) + count(t.voiceRegion, 0, frames), 0);
    }
  }
}

TEST(VoraVoiceTrack, SteadyVowelIsOneVoicedPhrase) {
  for (const double rate : {48000.0, 44100.0, 96000.0, 16000.0}) {
    const std::vector<float> x = vowelTake(rate, 220.0, 1.5);
    VoiceTrack t;
    ASSERT_TRUE(zd::prep::trackVoice(rate, x, t, zd::prep::Progress{}, nullptr));
    EXPECT_EQ(t.phraseCount, 1) << rate;
    EXPECT_EQ(t.clickCount, 0);
    EXPECT_EQ(t.breathCount, 0);
    EXPECT_GE(t.voiceSeconds, t.voicedSeconds);
    EXPECT_NEAR(t.voicedSeconds, 1.5f, 0.05f) << rate;
    const int first = static_cast<int>(std::find(t.voiced.begin(), t.voiced.end(), 1) - t.voiced.begin());
    EXPECT_NEAR(first, 50, 2) << rate;
    for (int i = 0; i < t.frameCount; ++i) {
      if (!t.voiced[i]) continue;
      EXPECT_NEAR(t.f0Hz[i], 220.0f, 2.2f) << rate << " frame " << i;
      EXPECT_LT(t.hfRatio[i], 0.01f);
    }
    EXPECT_EQ(count(t.active, 0, 40), 0);  // the pause is under the activity threshold
    // Without an estimate the levels are judged as 10 ms blocks at 48 kHz.
    std::vector<float> levels;
    zd::prep::blockLevelsDb(x, t.hop, levels);
    const zd::prep::NoiseEstimate e = zd::prep::estimateNoiseAndVoice(levels, nullptr, 480, 48000.0);
    VoiceTrack given;
    ASSERT_TRUE(zd::prep::trackVoice(rate, x, given, zd::prep::Progress{}, &e));
    EXPECT_EQ(given.noiseFloorDb, t.noiseFloorDb);
    EXPECT_EQ(given.noiseMeasured, t.noiseMeasured);
    EXPECT_EQ(given.voiced, t.voiced);
  }
}

TEST(VoraVoiceTrack, BrightnessIsTheShareAbove4500HzUpTo12kHz) {
  // White noise spreads its power evenly over the bins, so the share is the
  // ratio of bin counts: 4.5 kHz..top over 80 Hz..top, the top at 0.475 of the
  // rate or 12 kHz, in bins of rate / M.
  struct Case { double rate; double expect; };
  const Case cases[] = {{48000, 161.0 / 255.0}, {96000, 161.0 / 255.0}, {16000, 100.0 / 241.0},
                        {22050, 140.0 / 242.0}};
  for (const auto& c : cases) {
    std::mt19937 rng(9);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> x(static_cast<std::size_t>(4.0 * c.rate));
    for (auto& v : x) v = noise(rng);
    const zd::prep::NoiseEstimate e = estimateOf(-100.0f, -20.0f);
    VoiceTrack t;
    ASSERT_TRUE(zd::prep::trackVoice(c.rate, x, t, zd::prep::Progress{}, &e));
    double mean = 0.0;
    for (int i = 10; i < t.frameCount - 10; ++i) mean += t.hfRatio[i] / (t.frameCount - 20.0);
    // A frame's share scatters by about 0.03; the mean of 380 overlapping frames by under 0.003.
    EXPECT_NEAR(mean, c.expect, 0.008) << c.rate;
    EXPECT_EQ(count(t.voiced, 0, t.frameCount), 0);
    EXPECT_GT(count(t.sibilant, 0, t.frameCount), t.frameCount / 2) << c.rate;
  }
}

TEST(VoraVoiceTrack, FramesUnderTheGateAreNotAnalysed) {
  // The gate is max(voice - 50, floor + 5): a vowel at about -24 dB is skipped
  // when the estimate puts the voice 60 dB higher.
  const std::vector<float> x = vowelTake(kRate, 220.0, 0.5);
  const zd::prep::NoiseEstimate e = estimateOf(-100.0f, 36.0f);
  VoiceTrack t;
  ASSERT_TRUE(zd::prep::trackVoice(kRate, x, t, zd::prep::Progress{}, &e));
  EXPECT_EQ(t.f0Hz, std::vector<float>(t.frameCount, 0.0f));
  EXPECT_EQ(t.aperiodicity, std::vector<float>(t.frameCount, 1.0f));
  EXPECT_EQ(count(t.voiced, 0, t.frameCount), 0);
}

TEST(VoraVoiceTrack, ReportsEvery1024FramesAndGivesUpWhenCancelled) {
  // 3000 frames of quiet at 8 kHz, all under the gate.
  const std::vector<float> x(3000 * 80, 1e-4f);
  const zd::prep::NoiseEstimate e = estimateOf(-100.0f, 0.0f);
  std::atomic<float> value{0.0f};
  std::atomic<bool> cancel{false};
  std::atomic<bool> stop{false};
  zd::prep::Progress whole;
  whole.progress = &value;
  whole.cancel = &cancel;
  whole.stop = &stop;
  const zd::prep::Progress progress = whole.narrowed(0.3f, 0.18f);
  VoiceTrack t;
  ASSERT_TRUE(zd::prep::trackVoice(8000.0, x, t, progress, &e));
  EXPECT_FLOAT_EQ(value.load(), 0.3f + 0.18f * (2048.0f / 3000.0f));
  for (std::atomic<bool>* flag : {&cancel, &stop}) {
    flag->store(true);
    EXPECT_FALSE(zd::prep::trackVoice(8000.0, x, t, progress, &e));
    EXPECT_FALSE(zd::prep::trackVoice(8000.0, x, t, progress, nullptr));
    flag->store(false);
  }
}

// ---- Loudness curve ----

TEST(VoraVoiceLoudness, SlidingMaxMatchesBruteForce) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> d(-60.0f, 0.0f);
  std::vector<float> v(200);
  for (auto& x : v) x = d(rng);
  v[50] = v[51] = 5.0f;  // ties keep the window's value
  struct Case { int back, ahead; };
  for (const Case c : {Case{5, 5}, Case{0, 0}, Case{3, 0}, Case{0, 7}, Case{250, 1}, Case{-2, 2}}) {
    std::vector<float> out;
    zd::prep::slidingMax(v, c.back, c.ahead, out);
    ASSERT_EQ(out.size(), v.size());
    const int n = static_cast<int>(v.size());
    for (int i = 0; i < n; ++i) {
      const int from = std::max(0, i - std::max(c.back, 0));
      const int to = std::min(n - 1, i + c.ahead);
      EXPECT_EQ(out[i], *std::max_element(v.begin() + from, v.begin() + to + 1)) << i;
    }
  }
  std::vector<float> spike(30, 0.0f);
  spike[15] = 1.0f;
  std::vector<float> out;
  zd::prep::slidingMax(spike, 5, 5, out);
  EXPECT_EQ(std::count(out.begin(), out.end(), 1.0f), 11);
  EXPECT_EQ(out[10], 1.0f);
  EXPECT_EQ(out[20], 1.0f);
  zd::prep::slidingMax({}, 5, 5, out);
  EXPECT_TRUE(out.empty());
}

TEST(VoraVoiceLoudness, MomentaryFollowsTheLoudest50MsWindowOfLibebur128) {
  // Noise in 0.25 s steps of level: the curve is the 50 ms loudness (five
  // frames) of libebur128, its loudest value within +-5 frames, Gaussian smoothed.
  for (const double rate : {48000.0, 44100.0}) {
    const int hop = static_cast<int>(std::lround(0.01 * rate));
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(2.0 * rate));
    const double steps[] = {0.1, 0.02, 0.3, 0.005, 0.05, 0.2, 0.01, 0.08};
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = static_cast<float>(steps[static_cast<std::size_t>(i / (0.25 * rate)) % 8]) * noise(rng);
    }
    const int n = static_cast<int>((x.size() + hop - 1) / hop);
    VoiceTrack t = markedTrack(n, {});
    t.hop = hop;
    LoudnessCurve curve;
    zd::prep::loudnessCurve(x, t, curve, rate);
    ASSERT_EQ(static_cast<int>(curve.momentaryDb.size()), n);

    Ebur st = ebur(rate);
    std::vector<double> shortTerm(n, -300.0);
    std::size_t fed = 0;
    for (int i = 2; i + 3 <= n; ++i) {
      const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(i + 3) * hop, x.size());
      ebur128_add_frames_float(st.get(), x.data() + fed, end - fed);
      fed = end;
      ebur128_loudness_window(st.get(), 50, &shortTerm[i]);
    }
    std::vector<double> peak(n);
    for (int i = 0; i < n; ++i) {
      peak[i] = *std::max_element(shortTerm.begin() + std::max(0, i - 5), shortTerm.begin() + std::min(n, i + 6));
    }
    const std::vector<double> expected = gaussian(peak, 2.5);
    for (int i = 20; i < n - 20; ++i) {
      // float rounding inside the weighting filter; libebur128 filters in double.
      EXPECT_NEAR(curve.momentaryDb[i], expected[i], 0.01) << rate << " frame " << i;
    }
    EXPECT_EQ(curve.syllableLevelDb, std::vector<float>(n, -120.0f));
    EXPECT_FLOAT_EQ(curve.referenceLevelDb, -20.0f);
  }
}

TEST(VoraVoiceLoudness, ReferenceAndSpreadsFromThePhrases) {
  // Three phrases of a steady 1 kHz tone, 20, 26 and 30 dB under full scale,
  // voiced away from their edges.
  const double amplitudes[] = {0.1, 0.1 * std::pow(10.0, -6.0 / 20.0), 0.1 * std::pow(10.0, -10.0 / 20.0)};
  const int n = 600;
  std::vector<float> x(static_cast<std::size_t>(n) * 480, 0.0f);
  const int regions[][2] = {{20, 170}, {220, 370}, {420, 570}};
  for (int p = 0; p < 3; ++p) {
    for (int i = regions[p][0] * 480; i < regions[p][1] * 480; ++i) {
      x[i] = static_cast<float>(amplitudes[p] * std::sin(2.0 * kPi * 1000.0 * i / kRate));
    }
  }
  const double middle = eburWindow(sine(kRate, 1.0, 1000.0, amplitudes[1]), kRate, 400);

  struct Case { int voicedPerPhrase[3]; float reference, syllableSpread, phraseSpread; };
  const Case cases[] = {
      {{120, 120, 120}, static_cast<float>(middle), 10.0f, 10.0f},
      {{120, 120, 7}, static_cast<float>(middle), 6.0f, 0.0f},  // only two phrases of 8 or more
      {{2, 2, 0}, -20.0f, 0.0f, 0.0f},                          // 4 voiced phrase frames: defaults
  };
  for (const auto& c : cases) {
    std::vector<PhraseSpan> spans;
    for (int p = 0; p < 3; ++p) {
      spans.push_back({regions[p][0], regions[p][1], regions[p][0] + 15, regions[p][0] + 15 + c.voicedPerPhrase[p]});
    }
    const VoiceTrack t = markedTrack(n, spans);
    LoudnessCurve curve;
    zd::prep::loudnessCurve(x, t, curve, kRate);
    EXPECT_NEAR(curve.referenceLevelDb, c.reference, 0.01);
    EXPECT_NEAR(curve.syllableSpreadDb, c.syllableSpread, 0.01);
    EXPECT_NEAR(curve.phraseSpreadDb, c.phraseSpread, 0.01);
    EXPECT_FLOAT_EQ(curve.phraseLevelDb[10], -120.0f);
    EXPECT_FLOAT_EQ(curve.phraseLevelDb[200], -120.0f);
  }
}

TEST(VoraVoiceLoudness, TracksUnderFourFramesGiveMissingLevels) {
  const VoiceTrack t = markedTrack(3, {{0, 3, 0, 3}});
  LoudnessCurve curve;
  curve.referenceLevelDb = -7.0f;
  zd::prep::loudnessCurve(sine(kRate, 0.03, 440.0, 0.5), t, curve, kRate);
  EXPECT_EQ(curve.momentaryDb, std::vector<float>(3, -120.0f));
  EXPECT_EQ(curve.phraseLevelDb, std::vector<float>(3, -120.0f));
  EXPECT_FLOAT_EQ(curve.referenceLevelDb, -7.0f);
}

TEST(VoraVoiceLoudness, PhraseLevelUsesTheVoiceRegionWhenTwoOrFewerFramesAreVoiced) {
  // Region frames at -30, the voiced ones at -10: with 2 voiced the median comes
  // from the whole region, with 3 from the voiced frames alone.
  for (const int voiced : {2, 3}) {
    VoiceTrack t = markedTrack(120, {{20, 100, 50, 50 + voiced}});
    LoudnessCurve curve;
    curve.momentaryDb.assign(120, -30.0f);
    for (int i = 50; i < 50 + voiced; ++i) curve.momentaryDb[i] = -10.0f;
    std::vector<float> out;
    zd::prep::phraseLevelCurve(curve, t, 60, out, 15.0f, -99.0f);
    ASSERT_EQ(out.size(), 120u);
    EXPECT_NEAR(out[60], voiced == 2 ? -30.0f : -10.0f, 1e-4) << voiced;
    EXPECT_FLOAT_EQ(out[19], -99.0f);
    EXPECT_FLOAT_EQ(out[100], -99.0f);
  }
}

TEST(VoraVoiceLoudness, AnchorsOutOfReachTakeTheNearestVoicedFrameTheLaterOnATie) {
  // Voiced frames 0..9 at -40 and 199..209 at -10 inside one phrase: anchor 104
  // (every 2 frames from 0) sees neither within 60 frames and lies 95 from both,
  // so it takes the later one; the step is then centred on frame 103.
  VoiceTrack t = markedTrack(210, {{0, 210, 0, 10}});
  for (int i = 199; i < 210; ++i) t.voiced[i] = 1;
  LoudnessCurve curve;
  curve.momentaryDb.assign(210, -40.0f);
  for (int i = 199; i < 210; ++i) curve.momentaryDb[i] = -10.0f;
  std::vector<float> out;
  zd::prep::phraseLevelCurve(curve, t, 60, out, 15.0f, -120.0f);
  EXPECT_NEAR(out[103], -25.0f, 0.01);
  EXPECT_GT(out[104], -25.0f);
}

// ---- Phrase ride ----

// One phrase over frames [50, 150) of 200 whose curves are flat: phrase and
// syllable levels `deficit` under the reference, the syllable level `phraseOver`
// under the phrase level and the frame `syllableOver` under the syllable level.
struct FlatPhrase {
  VoiceTrack track = markedTrack(200, {{50, 150, 50, 150}});
  LoudnessCurve curve;
  FlatPhrase(float deficit, float phraseOver, float syllableOver) {
    curve.referenceLevelDb = -20.0f;
    const float phrase = -20.0f - deficit;
    curve.phraseLevelDb.assign(200, phrase);
    curve.syllableLevelDb.assign(200, phrase - phraseOver);
    curve.momentaryDb.assign(200, phrase - phraseOver - syllableOver);
  }
};

TEST(VoraVoiceRide, PhraseCorrectionAndLimits) {
  struct Case { float deficit, phraseOver, syllableOver, a, b, c, d, expect; };
  const Case cases[] = {
      {10.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 12.0f, 10.0f},
      {20.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 12.0f, 9.6f},   // 12 (1.6 - 0.8)
      {30.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 12.0f, 0.0f},
      {15.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 12.0f, 12.0f},  // held at d up to d + 6
      {-25.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 12.0f, -18.0f},
      {-25.0f, -12.0f, 0.0f, 1.0f, 0.7f, 0.0f, 12.0f, -24.0f},  // -18 - 8.4, floored
      {10.0f, 20.0f, 0.0f, 1.0f, 0.7f, 0.0f, 12.0f, 15.0f},     // 10 + 7, capped at d + 3
      {0.0f, 3.0f, 20.0f, 0.5f, 0.7f, 0.35f, 14.0f, 0.7f * 3.0f + 0.35f * 5.0f},
      {0.0f, 0.0f, -20.0f, 1.0f, 0.0f, 0.35f, 14.0f, -0.35f * 9.0f},
  };
  for (const auto& c : cases) {
    FlatPhrase f(c.deficit, c.phraseOver, c.syllableOver);
    std::vector<float> gain;
    float largest = 99.0f;
    float smallest = 99.0f;
    zd::prep::rideGainCurve(f.curve, f.track, gain, &largest, &smallest, c.a, c.b, c.c, c.d);
    ASSERT_EQ(gain.size(), 200u);
    EXPECT_NEAR(gain[100], c.expect, 1e-4) << c.deficit << " " << c.phraseOver << " " << c.syllableOver;
    EXPECT_NEAR(largest, std::max(0.0f, c.expect), 1e-4);
    EXPECT_NEAR(smallest, std::min(0.0f, c.expect), 1e-4);
    // Outside the voice a lift eases back to 0; a cut is held.
    EXPECT_NEAR(gain[10], std::min(0.0f, c.expect), 1e-4);
    EXPECT_NEAR(gain[190], std::min(0.0f, c.expect), 1e-4);
  }
}

TEST(VoraVoiceRide, GapsEaseToZeroWithSmoothstepRamps) {
  // Two phrases ridden at +4 and +2 dB. The gap's target is 0; the left ramp is
  // min(gap / 2, 8) frames, the right one min(the rest, 6).
  const auto ramp = [](double from, double u) {
    u = std::min(u, 1.0);
    return from * (1.0 - u * u * (3.0 - 2.0 * u));
  };
  for (const int gapLength : {3, 40}) {
    const int e1 = 80;
    const int s2 = e1 + gapLength;
    VoiceTrack t = markedTrack(s2 + 80, {{20, e1, 20, e1}, {s2, s2 + 60, s2, s2 + 60}});
    const int n = t.frameCount;
    LoudnessCurve curve;
    curve.referenceLevelDb = -20.0f;
    curve.phraseLevelDb.assign(n, -120.0f);
    for (int i = 20; i < e1; ++i) curve.phraseLevelDb[i] = -24.0f;
    for (int i = s2; i < s2 + 60; ++i) curve.phraseLevelDb[i] = -22.0f;
    curve.syllableLevelDb = curve.momentaryDb = curve.phraseLevelDb;

    std::vector<double> before(n, 0.0);
    for (int i = 20; i < e1; ++i) before[i] = 4.0;
    for (int i = s2; i < s2 + 60; ++i) before[i] = 2.0;
    for (int i = 0; i < 20; ++i) before[i] = ramp(4.0, (20.0 - i) / 7.0);  // 6 frames before the first phrase
    const int left = std::min(gapLength / 2, 8);
    const int right = std::min(gapLength - left, 6);
    for (int k = 0; k < left; ++k) before[e1 + k] = ramp(4.0, (k + 1.0) / (left + 1.0));
    for (int k = 1; k <= right; ++k) before[s2 - k] = ramp(2.0, k / (right + 1.0));
    for (int k = 0; k < 8; ++k) before[s2 + 60 + k] = ramp(2.0, (k + 1.0) / 9.0);
    if (gapLength == 3) {
      EXPECT_EQ(left, 1);
      EXPECT_EQ(right, 2);
      EXPECT_NEAR(before[e1], 2.0, 1e-12);
      EXPECT_NEAR(before[e1 + 1], 2.0 - 2.0 * 20.0 / 27.0, 1e-12);
      EXPECT_NEAR(before[e1 + 2], 2.0 - 2.0 * 7.0 / 27.0, 1e-12);
    }
    const std::vector<double> expected = gaussian(before, 2.0);

    std::vector<float> gain;
    float largest = 0.0f;
    float smallest = 1.0f;
    zd::prep::rideGainCurve(curve, t, gain, &largest, &smallest, 1.0f, 0.7f, 0.35f, 12.0f);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(gain[i], expected[i], 1e-4) << gapLength << " frame " << i;
    if (gapLength == 40) {
      EXPECT_EQ(gain[e1 + 20], 0.0f);
    }
    EXPECT_NEAR(largest, 4.0f, 1e-5);
    EXPECT_EQ(smallest, 0.0f);
  }
}

TEST(VoraVoiceRide, NoPhrasesNoRide) {
  const VoiceTrack t = markedTrack(50, {});
  LoudnessCurve curve;
  curve.momentaryDb = curve.syllableLevelDb = curve.phraseLevelDb = std::vector<float>(50, -30.0f);
  std::vector<float> gain(3, 7.0f);
  float largest = 5.0f;
  float smallest = -5.0f;
  zd::prep::rideGainCurve(curve, t, gain, &largest, &smallest, 1.0f, 0.7f, 0.35f, 14.0f);
  EXPECT_EQ(gain, std::vector<float>(50, 0.0f));
  EXPECT_EQ(largest, 0.0f);
  EXPECT_EQ(smallest, 0.0f);
  zd::prep::rideGainCurve(curve, t, gain, nullptr, nullptr, 1.0f, 0.7f, 0.35f, 14.0f);
}

// ---- Voice level ----

TEST(VoraVoiceLevel, WidenMaskTakesTheNearerMarkedValue) {
  struct Case { std::vector<std::uint8_t> marks; std::vector<float> expect; };
  const std::vector<float> values = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const Case cases[] = {
      {{0, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 1, 1, 1, 5, 5, 5, 5, 5}},  // frame 3 is as near to 1 as to 5
      {{0, 0, 1, 0, 0, 0, 0, 1, 0}, {2, 2, 2, 2, 2, 7, 7, 7, 7}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 1}, {8, 8, 8, 8, 8, 8, 8, 8, 8}},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, values},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {-3, -3, -3, -3, -3, -3, -3, -3, -3}},
  };
  for (const auto& c : cases) {
    std::vector<float> v = values;
    zd::prep::widenMask(v, c.marks, -3.0f);
    EXPECT_EQ(v, c.expect);
  }
}

TEST(VoraVoiceLevel, PausesHoldTheNearerPhraseLevel) {
  const VoiceTrack t = markedTrack(30, {{4, 8, 4, 8}, {17, 25, 17, 25}});
  std::vector<float> values(30);
  for (int i = 0; i < 30; ++i) values[i] = static_cast<float>(i);
  std::vector<float> out;
  zd::prep::holdPhraseLevels(values, t, out, -50.0f);
  const std::vector<float> expect = {4,  4,  4,  4,  4,  5,  6,  7,  7,  7,  7,  7,  7,  17, 17,
                                     17, 17, 17, 18, 19, 20, 21, 22, 23, 24, 24, 24, 24, 24, 24};
  EXPECT_EQ(out, expect);  // frame 12 lies 5 from both phrases and keeps the earlier
  zd::prep::holdPhraseLevels(values, markedTrack(30, {}), out, -50.0f);
  EXPECT_EQ(out, std::vector<float>(30, -50.0f));
}

TEST(VoraVoiceLevel, WithoutPhrasesTheCurveIsTheReferenceMovedOntoTheBlockScale) {
  // A steady 100 Hz tone: with 5 voiced frames the offset is its RMS level minus
  // its loudness (libebur128 over 50 ms); with 4 there is no offset.
  const std::vector<float> x = sine(kRate, 1.0, 100.0, 0.1);
  const double rms = 10.0 * std::log10(0.5 * 0.01);
  const double offset = rms - eburWindow(x, kRate, 50);
  for (const int voiced : {4, 5}) {
    VoiceTrack t = markedTrack(100, {});
    for (int i = 40; i < 40 + voiced; ++i) t.voiced[i] = 1;
    LoudnessCurve curve;
    std::vector<float> out;
    zd::prep::voiceLevelCurve(x, kRate, t, curve, out);
    ASSERT_EQ(out.size(), 100u);
    const double expect = -20.0 + (voiced == 5 ? offset : 0.0);
    for (const float v : out) EXPECT_NEAR(v, expect, 0.01) << voiced;
  }
  EXPECT_GT(std::fabs(offset), 0.3);  // 100 Hz is weighted down: the offset is seen
}

TEST(VoraVoiceLevel, FollowsThePhraseAndHoldsItAcrossThePause) {
  // Two phrases of a 1 kHz tone 10 dB apart; in the middle of each the curve is
  // the tone's block level, and the pause between holds each side's level up to
  // its middle before the smoothing softens the step.
  std::vector<float> x(300 * 480, 0.0f);
  for (int i = 20 * 480; i < 120 * 480; ++i) x[i] = static_cast<float>(0.1 * std::sin(2 * kPi * 1000.0 * i / kRate));
  for (int i = 180 * 480; i < 280 * 480; ++i) x[i] = static_cast<float>(0.0316227766 * std::sin(2 * kPi * 1000.0 * i / kRate));
  const VoiceTrack t = markedTrack(300, {{20, 120, 30, 110}, {180, 280, 190, 270}});
  LoudnessCurve curve;
  std::vector<float> out;
  zd::prep::voiceLevelCurve(x, kRate, t, curve, out);
  const double loud = 10.0 * std::log10(0.005);
  EXPECT_NEAR(out[70], loud, 0.02);
  EXPECT_NEAR(out[230], loud - 10.0, 0.02);
  EXPECT_NEAR(out[135], out[119], 0.01);  // pause before its middle: the first phrase's last level
  EXPECT_NEAR(out[165], out[180], 0.01);
  EXPECT_NEAR(out[5], out[20], 0.01);     // before the first phrase: its first level
  EXPECT_NEAR(out[295], out[279], 0.01);
}

TEST(VoraVoiceLevel, FramesReadInPiecesGiveTheWholeSignalsCurve) {
  // Two phrases of a tone; the signal ends part way into a frame, and the track has fewer
  // frames than the signal holds or more.
  std::vector<float> x(300 * 480 + 123, 0.0f);
  for (std::size_t i = 20 * 480; i < x.size(); ++i) {
    x[i] = static_cast<float>((i < 140 * 480 ? 0.1 : 0.03) * std::sin(2 * kPi * 700.0 * i / kRate));
  }
  for (const int frames : {290, 301, 305}) {
    const VoiceTrack t = markedTrack(frames, {{20, 120, 30, 110}, {180, 280, 190, 270}});
    LoudnessCurve whole;
    std::vector<float> wholeLevel;
    zd::prep::voiceLevelCurve(x, kRate, t, whole, wholeLevel);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{479}, std::size_t{480},
                                    std::size_t{65536}, x.size()}) {
      SCOPED_TRACE(testing::Message() << frames << " frames, pieces of " << piece);
      zd::prep::FrameMeanSquares meter(t.frameCount, t.hop, static_cast<std::int64_t>(x.size()), kRate);
      for (std::size_t first = 0; first < x.size(); first += piece) {
        const std::size_t end = std::min(x.size(), first + piece);
        meter.add(x.data() + first, static_cast<std::int64_t>(first), static_cast<std::int64_t>(end));
      }
      const std::vector<double> meanSquares = meter.take();
      LoudnessCurve curve;
      std::vector<float> level;
      zd::prep::voiceLevelCurveFrom(x, &meanSquares, kRate, t, curve, level);
      EXPECT_EQ(curve.momentaryDb, whole.momentaryDb);
      EXPECT_EQ(curve.syllableLevelDb, whole.syllableLevelDb);
      EXPECT_EQ(curve.phraseLevelDb, whole.phraseLevelDb);
      EXPECT_EQ(curve.syllableSpreadDb, whole.syllableSpreadDb);
      EXPECT_EQ(curve.phraseSpreadDb, whole.phraseSpreadDb);
      EXPECT_EQ(level, wholeLevel);
    }
    EXPECT_NEAR(whole.momentaryDb[70] - whole.momentaryDb[230], 10.46f, 0.1f) << "the two phrases differ";
  }
}

// ---- Band envelopes ----

// |H| of the analog prototypes through the bilinear transform with the
// pre-warped corner the state-variable filter uses.
double svfMagnitude(int kind, double f, double fc, double q, double rate) {
  fc = fc < 5.0 ? 5.0 : std::min(fc, 0.49 * rate);
  const double k = 1.0 / std::max(q, 0.05);
  const std::complex<double> s(0.0, std::tan(kPi * f / rate) / std::tan(kPi * fc / rate));
  const std::complex<double> den = s * s + k * s + 1.0;
  switch (kind) {
    case 0: return std::abs(1.0 / den);
    case 1: return std::abs(k * s / den);
    case 2: return std::abs(s * s / den);
    default: return 1.0;
  }
}

TEST(VoraVoiceBands, EnvelopeOfASineMatchesTheClosedFormResponse) {
  struct Case { int kind, order; double f, fc, q; };
  const Case cases[] = {
      {0, 1, 500, 1000, 0.7071},  {0, 2, 2000, 1000, 0.7071}, {1, 1, 1000, 1000, 2.0},
      {1, 2, 1500, 1000, 1.0},    {2, 1, 3000, 5000, 0.7071}, {2, 2, 9000, 4030, 0.7071},
      {3, 2, 1000, 50, 0.1},      {0, 1, 20000, 30000, 0.7},  // corner held at 0.49 of the rate
      {2, 1, 20, 1.0, 0.7071},    {1, 1, 1200, 1000, 0.01},   // corner 5 Hz; Q 0.05
  };
  for (const auto& c : cases) {
    const std::vector<float> x = sine(kRate, 1.2, c.f, 0.5);
    const CurveGrid grid = CurveGrid::forTake(kRate, static_cast<std::int64_t>(x.size()));
    std::vector<float> out;
    zd::prep::bandEnvelope(x, grid, c.kind, c.order, out, kRate, c.fc, c.q, 5.0f);
    ASSERT_EQ(static_cast<std::int64_t>(out.size()), grid.points);
    double sum = 0.0;  // mean power over the last second: whole periods, past the transient
    for (std::int64_t j = grid.points - 6000; j < grid.points; ++j) sum += std::pow(10.0, out[j] / 10.0);
    const double measured = 10.0 * std::log10(sum / 6000.0);
    const double expected =
        10.0 * std::log10(0.125) + 20.0 * (c.kind == 3 ? 1 : c.order) * std::log10(svfMagnitude(c.kind, c.f, c.fc, c.q, kRate));
    EXPECT_NEAR(measured, expected, 0.01) << c.kind << " " << c.order << " " << c.f << " " << c.fc;
  }
}

TEST(VoraVoiceBands, EnvelopeBlocksAndEdges) {
  // Shorter than one hop: one value, the mean square of all samples.
  const std::vector<float> x = {0.5f, -0.5f, 0.25f};
  std::vector<float> out;
  zd::prep::bandEnvelope(x, CurveGrid::forTake(kRate, 3), 3, 1, out, kRate, 1000, 0.7, 5.0f);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0], 10.0 * std::log10((0.25 + 0.25 + 0.0625) / 3.0), 1e-3);

  // Without smoothing each point is its own block; the last, short block by its own count.
  std::vector<float> steps(8 * 3 + 5);
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = i < 8 ? 0.1f : (i < 16 ? 1.0f : 0.01f);
  steps.back() = 0.2f;
  const CurveGrid grid = CurveGrid::forTake(kRate, static_cast<std::int64_t>(steps.size()));
  ASSERT_EQ(grid.points, 4);
  for (const float smoothing : {0.0f, -1.0f}) {
    zd::prep::bandEnvelope(steps, grid, 3, 2, out, kRate, 1000, 0.7, smoothing);
    const double last = (4 * 0.0001 + 0.04) / 5.0;
    const double expect[] = {-20.0, 0.0, -40.0, 10.0 * std::log10(last)};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(out[j], expect[j], 1e-3) << j;
  }
  zd::prep::bandEnvelope(steps, grid, 3, 2, out, kRate, 1000, 0.7, 5.0f);
  EXPECT_GT(out[0], -20.0f);  // smoothed towards the loud block
  zd::prep::bandEnvelope(steps, CurveGrid{}, 2, 2, out, kRate, 1000, 0.7, 5.0f);
  EXPECT_TRUE(out.empty());
}

// The one-pass pair is the two single measures side by side: every pair of kinds, orders
// and smoothings gives exactly the single calls' values, also over a short last block.
TEST(VoraVoiceBands, PairedEnvelopesEqualTheirSingleCalls) {
  std::vector<float> x = sine(kRate, 0.3, 700.0, 0.4);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += 0.2f * static_cast<float>(std::sin(0.37 * i * i * 1e-4));
  x.resize(x.size() - 3);
  const CurveGrid grid = CurveGrid::forTake(kRate, static_cast<std::int64_t>(x.size()));
  const zd::prep::EnvelopeBand bands[] = {
      {0, 2, 130.0, 0.7071, 4.0f}, {1, 1, 1700.0, 0.5, 12.0f}, {2, 2, 4030.0, 0.7071, 1.5f}, {3, 1, 1000.0, 0.7, 0.0f}};
  for (const auto& a : bands) {
    for (const auto& b : bands) {
      std::vector<float> pairA, pairB, singleA, singleB;
      zd::prep::bandEnvelopes(x, grid, kRate, a, pairA, b, pairB);
      zd::prep::bandEnvelope(x, grid, a.kind, a.order, singleA, kRate, a.frequencyHz, a.q, a.smoothingMs);
      zd::prep::bandEnvelope(x, grid, b.kind, b.order, singleB, kRate, b.frequencyHz, b.q, b.smoothingMs);
      EXPECT_EQ(pairA, singleA) << a.kind << " with " << b.kind;
      EXPECT_EQ(pairB, singleB) << a.kind << " with " << b.kind;
    }
  }
}

TEST(VoraVoiceBands, SibilanceSplit) {
  struct Case { bool valid; int frames; float hz; double rate; double expect; };
  const Case cases[] = {
      {false, 50, 9000.0f, 48000, 0.62 * 6500},
      {true, 2, 9000.0f, 48000, 0.62 * 6500},     // too few sibilant frames to trust
      {true, 3, 9000.0f, 48000, 0.62 * 9000},
      {true, 3, 4000.0f, 48000, 2800},            // 2480 raised
      {true, 3, 9000.0f, 16000, 0.62 * 6400},     // at most 0.4 of the rate
      {false, 0, 0.0f, 10000, 2800},
  };
  for (const auto& c : cases) {
    zd::analysis::TakeAnalysis a;
    a.valid = c.valid;
    a.sibilantFrames = c.frames;
    a.sibilanceFrequency = c.hz;
    EXPECT_NEAR(zd::prep::sibilanceSplitHz(a, c.rate), c.expect, 1e-9) << c.hz << " " << c.rate;
  }
}

// A 48 kHz take: a 3 kHz "voice" over frames [20, 120) and a 9 kHz "s" over
// [140, 200), marked voiced and sibilant away from their edges.
struct SibilanceTake {
  std::vector<float> x;
  VoiceTrack track;
  SibilanceTake(double rate, int voicedFrames, int sibilantFrames) {
    const int hop = static_cast<int>(std::lround(0.01 * rate));
    x.assign(static_cast<std::size_t>(220) * hop, 0.0f);
    for (int i = 20 * hop; i < 120 * hop; ++i) x[i] = static_cast<float>(0.2 * std::sin(2 * kPi * 3000.0 * i / rate));
    const double s = std::min(9000.0, 0.45 * rate);
    for (int i = 140 * hop; i < 200 * hop; ++i) x[i] = static_cast<float>(0.05 * std::sin(2 * kPi * s * i / rate));
    track = markedTrack(220, {{20, 120, 30, 30 + voicedFrames}, {140, 200, 140, 140}});
    track.hop = hop;
    track.sibilant.assign(220, 0);
    for (int i = 150; i < 150 + sibilantFrames; ++i) track.sibilant[i] = 1;
  }
};

TEST(VoraVoiceBands, SibilanceOverVoiceMatchesTheFilterResponse) {
  const SibilanceTake take(kRate, 80, 40);
  const CurveGrid grid = CurveGrid::forTake(kRate, static_cast<std::int64_t>(take.x.size()));
  const zd::analysis::TakeAnalysis analysis;
  const float measured = zd::prep::measureSibilance(analysis, take.x, grid, take.track, kRate);
  const double expected = 20.0 * std::log10(0.05 / 0.2) + 40.0 * std::log10(svfMagnitude(2, 9000, 4030, 0.7071, kRate));
  EXPECT_NEAR(measured, expected, 0.02);
}

TEST(VoraVoiceBands, SibilanceNeedsTheRateAndEnoughFrames) {
  struct Case { double rate; int voiced, sibilant; bool measures; };
  const Case cases[] = {
      {8000, 80, 40, false}, {10000, 80, 40, true}, {kRate, 80, 2, false},
      {kRate, 9, 40, false}, {kRate, 10, 3, true},
  };
  const zd::analysis::TakeAnalysis analysis;
  for (const auto& c : cases) {
    const SibilanceTake take(c.rate, c.voiced, c.sibilant);
    const CurveGrid grid = CurveGrid::forTake(c.rate, static_cast<std::int64_t>(take.x.size()));
    const float v = zd::prep::measureSibilance(analysis, take.x, grid, take.track, c.rate);
    if (c.measures) {
      EXPECT_LT(v, -5.0f) << c.rate << " " << c.voiced << " " << c.sibilant;
    } else {
      EXPECT_EQ(v, 0.0f) << c.rate << " " << c.voiced << " " << c.sibilant;
    }
  }
}

}  // namespace
