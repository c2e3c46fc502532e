// The pace of a take, the space shaped to it, and the loudness of one FX send's return. Takes
// are built from frame classes at 10 ms a frame; the send loudness is checked against a
// render through a second set of the chain's FX sends measured with libebur128.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/fx/FxSends.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/AudioBlock.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/output/FxSendLoudness.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/output/SpaceFit.hpp"

namespace {

using namespace zd::chain::idx;
using zd::analysis::TakeAnalysis;
using zd::chain::Settings;
using zd::fit::kGenreProfiles;

// Frame classes from letters: V Voiced, S Sibilant, B Breath, U Unvoiced, anything else Silent.
TakeAnalysis takeOf(const std::string& classes, float soundingSeconds, float f0 = 200.0f) {
  TakeAnalysis t;
  t.sampleRate = 48000.0;
  t.hop = 480;  // 10 ms frames
  t.soundingSeconds = soundingSeconds;
  t.f0Median = f0;
  for (char c : classes)
    t.frameClasses.push_back(c == 'V' ? 1 : c == 'S' ? 2 : c == 'B' ? 3 : c == 'U' ? 4 : 0);
  return t;
}

// `runs` runs of `frames` Voiced frames, each followed by a silent frame.
std::string runsOf(int runs, int frames) {
  std::string s;
  for (int r = 0; r < runs; ++r) s += std::string(static_cast<std::size_t>(frames), 'V') + ".";
  return s;
}

// Pace 0: six 1 s runs at 0.6 runs/s. Pace 1: thirty 20 ms runs at 15 runs/s. Pace 0.375:
// eight 1 s runs at 4 runs/s (0.75 for the rate, 0 for the sustain).
TakeAnalysis slowTake(float f0 = 200.0f) { return takeOf(runsOf(6, 100), 10.0f, f0); }
TakeAnalysis busyTake() { return takeOf(runsOf(30, 2), 2.0f); }
TakeAnalysis mediumTake() { return takeOf(runsOf(8, 100), 2.0f); }

TEST(SpaceFit, PaceCountsRunsOfTwoVoicedOrSibilantFramesOrMore) {
  struct Case {
    const char* classes;
    float soundingSeconds;
    int runs;
    float sustain, runsPerSecond;
  };
  const Case cases[] = {
      {"", 5.0f, 0, 0.0f, 0.0f},
      {"V.S.V", 5.0f, 0, 0.0f, 0.0f},             // single frames are not runs
      {"VSVS..VV", 5.0f, 2, 0.04f, 0.4f},         // Sibilant frames continue a run
      {"VVBVVVUVV", 5.0f, 3, 0.03f, 0.6f},        // Breath and Unvoiced end one
      {"VV.VVV.VVVV.VVVVV", 2.0f, 4, 0.05f, 2.0f}, // index trunc(0.75 x 4) = 3: the longest
      {"VV.VVV.VVVV.VVVVV", 1.0f, 4, 0.05f, 0.0f}, // 1 s sounding or less: no rate
      {"VVVVVVV", 1.5f, 1, 0.07f, 1.0f / 1.5f},   // a run at the end counts
  };
  for (const Case& c : cases) {
    const zd::fit::Pace p = zd::fit::measurePace(takeOf(c.classes, c.soundingSeconds));
    EXPECT_EQ(p.runs, c.runs) << c.classes;
    EXPECT_NEAR(p.sustain, c.sustain, 1e-6f) << c.classes;
    EXPECT_NEAR(p.runsPerSecond, c.runsPerSecond, 1e-6f) << c.classes;
  }
  struct Index {
    std::size_t n;
    std::size_t k;
  };
  for (const Index i : {Index{1, 0}, Index{2, 1}, Index{3, 2}, Index{4, 3}, Index{5, 3}, Index{8, 6}, Index{100, 75}})
    EXPECT_EQ(zd::fit::percentileTruncatedIndex(i.n, 0.75f), i.k) << i.n;
}

struct Fitted {
  Settings s;
  float plate, echo;
};

Fitted fit(const TakeAnalysis& take, int genre, double tempo, float essOverVoice = -99.0f) {
  Fitted f{zd::fit::chainFromStyle(genre, 2, tempo), kGenreProfiles[genre].style.plateSendLevel,
           kGenreProfiles[genre].style.echoSendLevel};
  f.s[kEssOverVoiceBefore] = essOverVoice;
  zd::fit::fitSpace(take, kGenreProfiles[genre], f.s, f.plate, f.echo, tempo);
  return f;
}

TEST(SpaceFit, LeavesTheSpaceAloneWithoutSendsOrWithFewRuns) {
  struct Case {
    const char* what;
    TakeAnalysis take;
    int genre;
  };
  const Case cases[] = {
      {"five runs", takeOf(runsOf(5, 20), 5.0f), 1},
      {"no runs", takeOf("VUVUVU", 5.0f), 0},
      {"the spoken genre", busyTake(), 4},
  };
  for (const Case& c : cases) {
    const Settings before = zd::fit::chainFromStyle(c.genre, 2, 100.0);
    Settings s = before;
    float plate = -20.0f, echo = -30.0f;
    zd::fit::fitSpace(c.take, kGenreProfiles[c.genre], s, plate, echo, 100.0);
    EXPECT_EQ(std::memcmp(s.data(), before.data(), sizeof before.values), 0) << c.what;
    EXPECT_EQ(plate, -20.0f) << c.what;
    EXPECT_EQ(echo, -30.0f) << c.what;
  }
}

TEST(SpaceFit, ThePaceShapesThePlateAndTheEcho) {
  struct Case {
    const char* what;
    TakeAnalysis take;
    int genre;
    float decay, size, preDelay, freeTime, beats, feedback, crossFeed;
  };
  // At 120 BPM (a 0.5 s beat): Pop has a long space, Hip-Hop a short one.
  const Case cases[] = {
      {"slow, long space", slowTake(), 1, 2.6f, 1.3f, 44.0f, 0.0f, 1.0f, 0.38f, 0.5f},
      {"medium, long space", mediumTake(), 1, 1.3f * 1.625f, 1.05f, 22.0f * 0.625f + 22.0f, 0.0f, 0.75f, 0.22f + 0.16f * 0.625f, 0.5f},
      {"busy, long space", busyTake(), 1, 1.3f, 0.9f, 22.0f, 0.0f, 0.5f, 0.22f, 0.5f},
      {"slow, short space", slowTake(), 0, 1.3f, 0.85f, 16.0f, 0.0f, 1.0f, 0.25f, 0.25f},
      {"busy, short space: a slap", busyTake(), 0, 0.65f, 0.62f, 30.0f, 95.0f, 0.5f, 0.1f, 0.0f},
  };
  for (const Case& c : cases) {
    const Fitted f = fit(c.take, c.genre, 120.0);
    EXPECT_NEAR(f.s[kPlateDecay], c.decay, 1e-5f) << c.what;
    EXPECT_NEAR(f.s[kPlateSize], c.size, 1e-6f) << c.what;
    EXPECT_NEAR(f.s[kPlatePreDelay], c.preDelay, 1e-5f) << c.what;
    EXPECT_NEAR(f.s[kEchoFreeTime], c.freeTime, 1e-5f) << c.what;
    EXPECT_EQ(f.s[kEchoTimeLeft], c.beats) << c.what;
    EXPECT_EQ(f.s[kEchoTimeRight], c.beats) << c.what;
    EXPECT_NEAR(f.s[kEchoFeedback], c.feedback, 1e-6f) << c.what;
    EXPECT_EQ(f.s[kEchoCrossFeed], c.crossFeed) << c.what;
  }
}

TEST(SpaceFit, ASlowBeatShortensTheEchoNoteByAStep) {
  // 70 BPM: a 0.857 s beat.
  EXPECT_EQ(fit(slowTake(), 1, 70.0).s[kEchoTimeLeft], 0.75f);
  EXPECT_EQ(fit(mediumTake(), 1, 70.0).s[kEchoTimeLeft], 0.5f);
  EXPECT_EQ(fit(busyTake(), 1, 70.0).s[kEchoTimeLeft], 0.5f);
  EXPECT_EQ(fit(mediumTake(), 1, 80.0).s[kEchoTimeLeft], 0.75f);  // a 0.75 s beat is not slow
}

TEST(SpaceFit, TemposOutsideTheEchoRangeLeaveTheEchoAsTheGenreSetIt) {
  for (double tempo : {40.0, 240.0, 20.0, 300.0}) {
    const Settings genre = zd::fit::chainFromStyle(0, 2, tempo);
    const Fitted f = fit(busyTake(), 0, tempo);
    for (int i : {kEchoTimeLeft, kEchoTimeRight, kEchoFreeTime, kEchoFeedback, kEchoCrossFeed})
      EXPECT_EQ(f.s[i], genre[i]) << tempo << " BPM, index " << i;
    EXPECT_NE(f.s[kPlateDecay], genre[kPlateDecay]) << tempo;  // the plate is still fitted
  }
}

TEST(SpaceFit, SibilanceAndVoiceSetTheCuts) {
  struct Case {
    float ess, f0;
    float plateHighCut, echoHighCut, plateLowCut;
  };
  // Pop: plate high cut 9000, low cut 300; echo high cut 5500.
  const Case cases[] = {
      {-3.0f, 200.0f, 6750.0f, 4400.0f, 300.0f},   // bright: both closed
      {-20.0f, 300.0f, 10800.0f, 5500.0f, 390.0f}, // dull: the plate opened
      {-9.0f, 100.0f, 9000.0f, 5500.0f, 300.0f},
      {-95.0f, 600.0f, 9000.0f, 5500.0f, 600.0f},  // not measured: counted as -8
  };
  for (const Case& c : cases) {
    const Fitted f = fit(slowTake(c.f0), 1, 120.0, c.ess);
    EXPECT_NEAR(f.s[kPlateHighCut], c.plateHighCut, 0.01f) << c.ess;
    EXPECT_NEAR(f.s[kEchoHighCut], c.echoHighCut, 0.01f) << c.ess;
    EXPECT_NEAR(f.s[kPlateLowCut], c.plateLowCut, 0.01f) << c.f0;
  }
}

TEST(SpaceFit, ThePaceMovesTheWantedSendLevelsWithinTheirRange) {
  struct Case {
    bool busy;
    float plateIn, echoIn, plateOut, echoOut;
  };
  const Case cases[] = {
      {false, -19.0f, -21.0f, -17.5f, -19.5f},
      {true, -19.0f, -21.0f, -20.5f, -22.5f},
      {false, -12.5f, -100.0f, -12.0f, -100.0f},  // held at -12; no echo stays none
      {true, -44.0f, -98.0f, -45.0f, -45.0f},
      {true, -99.0f, -30.0f, -99.0f, -31.5f},
  };
  for (const Case& c : cases) {
    Settings s = zd::fit::chainFromStyle(1, 2, 120.0);
    float plate = c.plateIn, echo = c.echoIn;
    zd::fit::fitSpace(c.busy ? busyTake() : slowTake(), kGenreProfiles[1], s, plate, echo, 120.0);
    EXPECT_FLOAT_EQ(plate, c.plateOut) << c.plateIn;
    EXPECT_FLOAT_EQ(echo, c.echoOut) << c.echoIn;
  }
}

// Six seconds of a voice-like line: harmonic notes with gaps, so the gate and the ducking act.
std::vector<float> phrase(double rate) {
  std::vector<float> x(static_cast<std::size_t>(6.0 * rate));
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double inNote = std::fmod(t, 0.8);
    if (inNote > 0.5) continue;
    const double f = 180.0 + 40.0 * std::floor(t / 0.8);
    double v = 0.0;
    for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * std::numbers::pi * f * h * t) / h;
    x[i] = static_cast<float>(0.2 * v * std::sin(std::numbers::pi * inNote / 0.5));
  }
  return x;
}

// The FX sends set from the block with one send open, rendered in 256-frame blocks; the
// stereo wet signal's BS.1770 loudness, less the 3.01 dB of summing two channels.
double referenceLoudness(const Settings& s, const std::vector<float>& x, bool plate, double rate,
                         float echoSamplesLeft, float echoSamplesRight) {
  zd::chain::FxSends sends;
  sends.prepare(rate);
  sends.setPlate(s[kPlateSize], s[kPlateDecay], s[kPlatePreDelay], s[kPlateLowCut], s[kPlateHighCut], s[kPlateDamping]);
  sends.echo.setFilters(s[kEchoLowCut], std::fmin(static_cast<float>(0.45 * rate), s[kEchoHighCut]));
  sends.echo.setTimes(echoSamplesLeft, echoSamplesRight, s[kEchoFeedback], s[kEchoCrossFeed], s[kEchoInputBalance], true);
  sends.setSends(plate ? 1.0f : 0.0f, plate ? 0.0f : 1.0f, 0.0f, true);
  sends.setDuckDepths(s[kPlateDuckDepth], s[kEchoDuckDepth]);
  sends.setLevelOffset(-18.0f);
  std::vector<float> left(x), right(x);
  for (std::size_t start = 0; start < x.size(); start += 256) {
    zd::AudioBlock block;
    block.channels[0] = left.data() + start;
    block.channels[1] = right.data() + start;
    sends.process(block, 2, static_cast<int>(std::min<std::size_t>(256, x.size() - start)));
  }
  std::vector<float> both;
  for (std::size_t i = 0; i < x.size(); ++i) {
    both.push_back(left[i] - x[i]);
    both.push_back(right[i] - x[i]);
  }
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I);
  ebur128_add_frames_float(st, both.data(), x.size());
  double loudness = 0.0;
  ebur128_loudness_global(st, &loudness);
  ebur128_destroy(&st);
  return loudness - 10.0 * std::log10(2.0);
}

TEST(SpaceFit, ASendMeasureReadsThatSendsReturnAlone) {
  struct Case {
    const char* what;
    int genre;
    zd::fit::FxSend which;
    double rate, tempo;
    float left, right;  // the echo times the reference works out, in samples
  };
  // Pop: 0.75 beat on both lines; Rock: a 105 ms free time.
  const Case cases[] = {
      {"plate", 1, zd::fit::FxSend::plate, 48000.0, 90.0, 1.0f, 1.0f},
      {"plate at 44.1 kHz", 3, zd::fit::FxSend::plate, 44100.0, 90.0, 1.0f, 1.0f},
      {"echo in beats", 1, zd::fit::FxSend::echo, 48000.0, 90.0, 24000.0f, 24000.0f},
      {"echo below 30 BPM: a 2 s beat", 1, zd::fit::FxSend::echo, 48000.0, 20.0, 72000.0f, 72000.0f},
      {"echo at a free time", 2, zd::fit::FxSend::echo, 48000.0, 90.0, 5040.0f, 5040.0f},
  };
  for (const Case& c : cases) {
    const Settings s = zd::fit::chainFromStyle(c.genre, 2, c.tempo);
    const std::vector<float> x = phrase(c.rate);
    const float measured = zd::fit::measureFxSend(s, x, c.which, c.rate, c.tempo);
    const double expected = referenceLoudness(s, x, c.which == zd::fit::FxSend::plate, c.rate, c.left, c.right);
    EXPECT_NEAR(measured, expected, 0.05) << c.what;
    // With the dry line left in, the measure would read at least the dry loudness.
    const float dry = zd::measureIntegratedLoudness(x.data(), nullptr, static_cast<std::int64_t>(x.size()), c.rate);
    EXPECT_LT(measured, dry - 1.0f) << c.what << ": dry " << dry;
  }
}

}  // namespace
