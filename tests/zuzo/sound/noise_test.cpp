// The Vora engine's noise and voice levels, pause marks, mains hum and its
// notches, the noise profile, steady tones and the spectral noise reduction,
// on synthetic takes whose background, hum and tones are known by construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "VoraNoiseFixtures.hpp"
#include "zuzo/sound/HumNotches.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Noise.hpp"
#include "zuzo/measure/NoiseProfile.hpp"
#include "zuzo/sound/NoiseReduction.hpp"
#include "zuzo/measure/Pauses.hpp"

namespace {

using zd::AudioBuffer;
using zd::analysis::HumNotch;
using zd::test::NoiseRng;
constexpr double kPi = std::numbers::pi;
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

AudioBuffer mono(std::vector<float> x, double rate = kRate) {
  AudioBuffer a;
  a.sampleRate = rate;
  a.channels = 1;
  a.left = std::move(x);
  return a;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// ---- takes ---------------------------------------------------------------------

struct Gap {
  double silentSeconds = 0.0;  // digital zero at the start of the gap
  double noiseDb = -70.0;      // the background in the rest of the gap
};

// Tone bursts ("voice", -20 dB RMS, burstSeconds long) parted by gaps, the
// gap's background also under the bursts; the take starts with a gap.
// gapOf(i) gives gap i.
template <class GapOf>
std::vector<float> burstTake(double seconds, double burstSeconds, double gapSeconds, GapOf gapOf,
                             const std::vector<std::pair<double, double>>& lines = {}, double rate = kRate) {
  const auto total = static_cast<std::int64_t>(seconds * rate);
  std::vector<float> x(static_cast<std::size_t>(total));
  NoiseRng rng(3);
  const double period = burstSeconds + gapSeconds;
  for (std::int64_t n = 0; n < total; ++n) {
    const double t = static_cast<double>(n) / rate;
    const int i = static_cast<int>(t / period);
    const double into = t - i * period;
    const Gap g = gapOf(i);
    double v = 0.0;
    if (into >= gapSeconds) {
      v = zd::test::voiceSample(n, rate, -20.0) + rng.noise(g.noiseDb);
    } else if (into >= g.silentSeconds) {
      v = rng.noise(g.noiseDb);
    }
    for (const auto& [hz, db] : lines) v += std::sqrt(2.0) * zd::test::dbToAmplitude(db) * std::sin(2.0 * kPi * hz * n / rate);
    x[static_cast<std::size_t>(n)] = static_cast<float>(v);
  }
  return x;
}

std::vector<float> levelsOf(const std::vector<float>& x) {
  std::vector<float> levels;
  zd::prep::blockLevelsDb(x, kBlock, levels);
  return levels;
}

// ---- DC and rumble ----------------------------------------------------------

TEST(VoraNoiseDcAndRumble, RemovesTheMeanAndFollowsTheAnalogHighPass) {
  // Steady-state sines through the 45 Hz, Q 0.7071 high-pass against the analog
  // prototype |H| = x^2 / sqrt((1 - x^2)^2 + (x/Q)^2), x = f/45 (the bilinear
  // warping is under 0.01 dB this far below Nyquist).
  for (const double f : {15.0, 30.0, 45.0, 90.0, 1000.0}) {
    std::vector<float> x(static_cast<std::size_t>(3 * kRate));
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = static_cast<float>(0.3 + 0.5 * std::sin(2.0 * kPi * f * n / kRate));
    AudioBuffer a = mono(x);
    zd::prep::removeDcAndRumble(a);
    const auto from = static_cast<std::int64_t>(kRate);  // past the transient
    const auto to = from + static_cast<std::int64_t>(kRate);
    const double gain = zd::test::toneAmplitude(a.left, from, to, f, kRate) / 0.5;
    const double u = f / 45.0;
    const double analog = u * u / std::sqrt((1 - u * u) * (1 - u * u) + (u / 0.7071067811865476) * (u / 0.7071067811865476));
    EXPECT_NEAR(20.0 * std::log10(gain), 20.0 * std::log10(analog), 0.02) << f << " Hz";
    double mean = 0.0;
    for (std::int64_t n = from; n < to; ++n) mean += a.left[static_cast<std::size_t>(n)];
    EXPECT_NEAR(mean / kRate, 0.0, 1e-4) << f << " Hz";
  }
  AudioBuffer empty;
  zd::prep::removeDcAndRumble(empty);  // no channels: nothing to do
  EXPECT_TRUE(empty.left.empty());
}

// ---- noise and voice levels --------------------------------------------------

TEST(VoraNoiseEstimate, BackgroundsOfKnownKind) {
  struct Row {
    const char* name;
    std::vector<float> levels;
    const std::vector<float>* mono;
    bool measured;
    bool steady;
    float noiseDb;
    float voiceDb;
    float tolerance;
  };
  // A steady white background at -70 dB under 0.5 s tone bursts.
  static const std::vector<float> steady = burstTake(20.0, 0.5, 0.5, [](int) { return Gap{0.0, -70.0}; });
  // Gaps that start with 0.15 s of digital silence; the rest of each gap holds
  // noise at its own level, 1.5 dB lower every gap, so no background is steady.
  static const std::vector<float> silentGaps =
      burstTake(20.0, 0.5, 0.5, [](int i) { return Gap{0.15, -50.0 - 1.5 * i}; });
  // Voice without a single gap.
  static const std::vector<float> noGaps = burstTake(3.0, 10.0, 0.0, [](int) { return Gap{0.0, -70.0}; });

  std::vector<float> ramp(100, -120.0f);
  for (int i = 0; i < 19; ++i) ramp.push_back(-40.0f + i);  // p95 of -40..-22: index floor(17.1 + 0.5) = 17, -23
  const Row rows[] = {
      {"no audible block", std::vector<float>(300, -200.0f), nullptr, false, false, -180.0f, -120.0f, 0.0f},
      {"19 audible blocks", ramp, nullptr, false, false, -23.0f - 60.0f, -23.0f, 0.0f},
      {"steady white background", levelsOf(steady), &steady, true, true, -70.0f, -20.0f, 0.5f},
      {"digital silence in the gaps", levelsOf(silentGaps), &silentGaps, true, false, -110.0f, -20.0f, 0.0f},
      {"no gaps near the voice", levelsOf(noGaps), &noGaps, false, false, -60.0f, -20.0f, 0.2f},
  };
  for (const Row& r : rows) {
    const zd::prep::NoiseEstimate e = zd::prep::estimateNoiseAndVoice(r.levels, r.mono, kBlock, kRate);
    EXPECT_EQ(e.measured, r.measured) << r.name;
    EXPECT_EQ(e.steady, r.steady) << r.name;
    EXPECT_NEAR(e.noiseDb, r.noiseDb, r.tolerance) << r.name;
    EXPECT_NEAR(e.voiceDb, r.voiceDb, std::max(r.tolerance, 0.2f)) << r.name;
    EXPECT_GE(e.marginDb, 1.0f) << r.name;
    EXPECT_LE(e.marginDb, 3.5f) << r.name;
  }
}

TEST(VoraNoiseEstimate, BandSpectraTellSteadyFromChangingBackgrounds) {
  // The same level in every gap, but white in half of them and low-passed in
  // the others: the level test passes, the band shape test must not.
  const std::vector<float> white = burstTake(20.0, 0.5, 0.5, [](int) { return Gap{0.0, -70.0}; });
  std::vector<float> mixed = white;
  double z = 0.0;
  for (std::size_t n = 0; n < mixed.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    z = 0.9 * z + 0.1 * mixed[n];
    if (static_cast<int>(t) % 2 == 1 && std::fmod(t, 1.0) < 0.5) mixed[n] = static_cast<float>(z * 3.2);
  }
  const auto a = zd::prep::bandSpectra(levelsOf(white), &white, kBlock, kRate, -70.0f, 3.5f);
  EXPECT_GE(a.pieces, 3);
  EXPECT_GE(a.noiseBlocks, 40);
  EXPECT_LT(a.bandDeviationMaxDb, 1.0f);
  EXPECT_TRUE(zd::prep::isSteadyBackground(a));
  const auto b = zd::prep::bandSpectra(levelsOf(mixed), &mixed, kBlock, kRate, -70.0f, 3.5f);
  EXPECT_GE(b.pieces, 3);
  EXPECT_GT(b.bandDeviationMaxDb, 3.0f);
  EXPECT_FALSE(zd::prep::isSteadyBackground(b));
  // Without samples only the level part is judged.
  const auto c = zd::prep::bandSpectra(levelsOf(mixed), nullptr, kBlock, kRate, -70.0f, 3.5f);
  EXPECT_EQ(c.bandDeviationMaxDb, 0.0f);
}

// ---- pauses -------------------------------------------------------------------

TEST(VoraNoisePauses, RunsOfEightOrMoreLoseTheirEnds) {
  struct Row {
    const char* name;
    int run;
    float level;
    int marked;
  };
  const Row rows[] = {
      {"7 background blocks", 7, -70.0f, 0},
      {"8 background blocks", 8, -70.0f, 6},
      {"10 background blocks", 10, -70.0f, 8},
      {"at the margin", 10, -70.0f + 2.0f, 8},
      {"over the margin", 10, -70.0f + 2.1f, 0},
      {"6 dB under", 10, -76.0f, 8},
      {"inaudible", 10, -106.0f, 0},
  };
  zd::prep::NoiseEstimate e;
  e.measured = true;
  e.noiseDb = -70.0f;
  e.marginDb = 2.0f;
  for (const Row& r : rows) {
    std::vector<float> levels(5, -20.0f);
    levels.insert(levels.end(), static_cast<std::size_t>(r.run), r.level);
    levels.insert(levels.end(), 5, -20.0f);
    std::vector<std::uint8_t> marks(3, 7);
    zd::prep::markPauses(levels, e, marks);
    ASSERT_EQ(marks.size(), levels.size()) << r.name;
    int count = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      count += marks[i];
      if (marks[i]) {
        EXPECT_TRUE(i > 5 && i < 5 + static_cast<std::size_t>(r.run) - 1) << r.name;
      }
    }
    EXPECT_EQ(count, r.marked) << r.name;
  }
  zd::prep::NoiseEstimate unmeasured = e;
  unmeasured.measured = false;
  std::vector<std::uint8_t> marks;
  zd::prep::markPauses(std::vector<float>(40, -70.0f), unmeasured, marks);
  EXPECT_EQ(marks, std::vector<std::uint8_t>(40, 0));
}

// ---- hum --------------------------------------------------------------------

struct HumChain {
  std::vector<float> x;
  std::vector<std::uint8_t> marks;
  std::vector<HumNotch> notches;
  float base = 0.0f;
};

HumChain humChain(const std::vector<std::pair<double, double>>& lines) {
  HumChain h;
  h.x = burstTake(16.0, 0.6, 0.8, [](int) { return Gap{0.0, -90.0}; }, lines);
  const std::vector<float> levels = levelsOf(h.x);
  const auto e = zd::prep::estimateNoiseAndVoice(levels, &h.x, kBlock, kRate);
  zd::prep::markPauses(levels, e, h.marks);
  h.notches.push_back({1.0f, 1.0f, 1.0f});  // must be cleared
  h.base = zd::prep::findHum(h.x, h.marks, kBlock, h.notches, kRate);
  return h;
}

TEST(VoraNoiseHum, MainsLinesInThePausesAreNotchedFromTheFirstSample) {
  const HumChain h = humChain({{50.0, -60.0}, {100.0, -60.0}, {150.0, -60.0}});
  EXPECT_EQ(h.base, 50.0f);
  ASSERT_EQ(h.notches.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(h.notches[static_cast<std::size_t>(k)].frequency, 50.0 * (k + 1), 0.1);
    EXPECT_EQ(h.notches[static_cast<std::size_t>(k)].depth, 30.0f);
  }

  AudioBuffer a = mono(h.x);
  zd::prep::applyToneNotches(1.0f, h.notches, a);
  const auto first = static_cast<std::int64_t>(0.1 * kRate);
  const auto later = static_cast<std::int64_t>(kRate);
  for (const double f : {50.0, 100.0, 150.0}) {
    const double in = zd::test::toneAmplitude(h.x, 0, first, f, kRate);
    // The notch starts settled: the first 100 ms are cut as deeply as later audio.
    const double start = zd::test::toneAmplitude(a.left, 0, first, f, kRate);
    const double rest = zd::test::toneAmplitude(a.left, later, 2 * later, f, kRate);
    EXPECT_LT(20.0 * std::log10(start / in), -20.0) << f << " Hz, first 100 ms";
    EXPECT_LT(20.0 * std::log10(rest / in), -20.0) << f << " Hz, later";
  }
  // The voice between the lines passes.
  const double voiceIn = zd::test::toneAmplitude(h.x, 0, static_cast<std::int64_t>(h.x.size()), 220.0, kRate);
  const double voiceOut = zd::test::toneAmplitude(a.left, 0, static_cast<std::int64_t>(h.x.size()), 220.0, kRate);
  EXPECT_NEAR(20.0 * std::log10(voiceOut / voiceIn), 0.0, 0.1);
}

// Work run ahead of the notches, a chunk at a time, gives what it gives over the whole
// channel before them: the mean and rumble cut fed in pieces is removeDcAndRumble, and the
// notches settle on the tone as they find it after it (with no notch, it runs alone).
TEST(VoraNoiseHum, WorkAheadOfTheNotchesIsTheWorkBeforeThem) {
  const HumChain h = humChain({{50.0, -60.0}, {100.0, -60.0}, {150.0, -60.0}});
  ASSERT_FALSE(h.notches.empty());
  std::vector<float> x = h.x;
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += 0.02f;  // a DC offset to take out
  for (const bool withNotches : {true, false}) {
    SCOPED_TRACE(withNotches);
    const std::vector<HumNotch> notches = withNotches ? h.notches : std::vector<HumNotch>{};
    AudioBuffer before = mono(x);
    zd::prep::removeDcAndRumble(before);
    for (float& v : before.left) v *= 1.5f;
    zd::prep::applyToneNotches(1.0f, notches, before);

    AudioBuffer ahead = mono(x);
    zd::prep::DcAndRumbleCut cut(ahead.left.data(), ahead.left.size(), kRate);
    zd::prep::applyToneNotches(1.0f, notches, ahead, [&cut](int, float* p, std::int64_t n) {
      cut.run(p, static_cast<std::size_t>(n));
      for (std::int64_t i = 0; i < n; ++i) p[i] *= 1.5f;
    });
    EXPECT_EQ(ahead.left, before.left);
  }
}

TEST(VoraNoiseHum, NoPausesOrNoSeriesGiveNoNotches) {
  struct Row {
    const char* name;
    std::vector<std::pair<double, double>> lines;
    bool clearMarks;
  };
  const Row rows[] = {
      {"a lone 50 Hz line", {{50.0, -60.0}}, false},
      {"a 3 kHz whine is left to the noise profile", {{3000.0, -60.0}}, false},
      {"no pause frames", {{50.0, -60.0}, {100.0, -60.0}}, true},
  };
  for (const Row& r : rows) {
    HumChain h = humChain(r.lines);
    if (r.clearMarks) {
      std::fill(h.marks.begin(), h.marks.end(), 0);
      h.notches.resize(2);
      h.base = zd::prep::findHum(h.x, h.marks, kBlock, h.notches, kRate);
    }
    EXPECT_EQ(h.base, 0.0f) << r.name;
    EXPECT_TRUE(h.notches.empty()) << r.name;
  }
}

TEST(VoraNoiseHum, ScaledNotchesAndChannels) {
  const std::vector<HumNotch> notches = {{50.0f, 30.0f, 94.0f}, {100.0f, 10.0f, 40.0f}};
  std::vector<float> x(static_cast<std::size_t>(kRate));
  for (std::size_t n = 0; n < x.size(); ++n) {
    x[n] = static_cast<float>(0.01 * std::sin(2 * kPi * 50 * n / kRate) + 0.01 * std::sin(2 * kPi * 100 * n / kRate));
  }
  struct Row {
    float amount;
    bool changes;
  };
  // 30 dB x 0.016 is under half a decibel: nothing runs; 30 dB x 0.017 is over.
  for (const Row r : {Row{0.0f, false}, Row{0.016f, false}, Row{0.017f, true}, Row{-1.0f, false}}) {
    AudioBuffer a = mono(x);
    zd::prep::applyToneNotches(r.amount, notches, a);
    EXPECT_EQ(!sameBits(a.left, x), r.changes) << r.amount;
  }
  // Half the amount: half the depth in dB at the centre, on both channels alike.
  AudioBuffer s = mono(x);
  s.channels = 2;
  s.right = x;
  zd::prep::applyToneNotches(0.5f, {notches[0]}, s);
  EXPECT_TRUE(sameBits(s.left, s.right));
  const auto half = static_cast<std::int64_t>(0.5 * kRate);
  EXPECT_NEAR(20.0 * std::log10(zd::test::toneAmplitude(s.left, half, 2 * half, 50.0, kRate) / 0.01), -15.0, 0.3);
}

// ---- noise profile and steady tones ---------------------------------------------

TEST(VoraNoiseProfile, SizesAndShortTakes) {
  struct Row {
    double rate;
    int size;
  };
  for (const Row r : {Row{8000.0, 256}, Row{8534.0, 512}, Row{44100.0, 2048}, Row{48000.0, 2048}, Row{96000.0, 4096},
                      Row{384000.0, 16384}}) {
    // 2N - 1 samples: too short, all zero.
    AudioBuffer a = mono(std::vector<float>(static_cast<std::size_t>(2 * r.size - 1), 0.5f), r.rate);
    zd::prep::NoiseProfile p;
    p.fromPauses = true;
    p.frames = 9;
    zd::prep::learnNoiseProfile(a, {}, kBlock, p);
    EXPECT_EQ(p.fftSize, r.size) << r.rate;
    EXPECT_EQ(p.power, std::vector<double>(static_cast<std::size_t>(r.size / 2 + 1), 0.0)) << r.rate;
    EXPECT_FALSE(p.fromPauses);
    EXPECT_EQ(p.frames, 0);
  }
}

TEST(VoraNoiseProfile, LearnsTheNoisePowerFromPausesOrTheQuietestFrames) {
  // White noise of RMS s through the square-root Hann window: each bin's power
  // is exponential with mean s^2 sum(w^2) = s^2 N / 2.
  const double rms = 1e-3;
  NoiseRng rng(9);
  std::vector<float> x(static_cast<std::size_t>(20 * kRate));
  for (float& v : x) v = static_cast<float>(rng.noise(-60.0));
  const double expected = rms * rms * 2048 / 2.0;
  const auto meanRatio = [&](const zd::prep::NoiseProfile& p) {
    double sum = 0.0;
    for (int k = 20; k < 1000; ++k) sum += p.power[static_cast<std::size_t>(k)];
    return sum / 980.0 / expected;
  };

  struct Row {
    const char* name;
    std::size_t pauseBlocks;  // from the start
    bool fromPauses;
    int frames;
    double low, high;  // bounds of the mean power over its expectation
  };
  // 20 s at hop 512: 1872 frame positions. All pauses: 1872 pause frames, every
  // first used (1872/1500 = 1). 1.8 s of pauses: 165 frames; 11 blocks hold 7.
  // The quietest-frame
  // floor of steady noise: the 4th percentile of a smoothed power (about 18
  // degrees of freedom) is near 0.42 of its mean, times 1.5.
  const Row rows[] = {
      {"all pauses", 2000, true, 1872, 0.96, 1.04},
      {"some pauses", 180, true, 165, 0.9, 1.1},
      {"7 pause frames", 11, false, 1872, 0.5, 0.8},
      {"no marks", 0, false, 1872, 0.5, 0.8},
  };
  for (const Row& r : rows) {
    std::vector<std::uint8_t> marks(r.pauseBlocks == 0 ? 0 : 2000, 0);
    std::fill(marks.begin(), marks.begin() + static_cast<long>(std::min(r.pauseBlocks, marks.size())), 1);
    zd::prep::NoiseProfile p;
    zd::prep::learnNoiseProfile(mono(x), marks, kBlock, p);
    EXPECT_EQ(p.fromPauses, r.fromPauses) << r.name;
    EXPECT_EQ(p.frames, r.frames) << r.name;
    EXPECT_GT(meanRatio(p), r.low) << r.name;
    EXPECT_LT(meanRatio(p), r.high) << r.name;
  }

  // Stereo: the mean of the channels' powers.
  AudioBuffer s = mono(x);
  s.channels = 2;
  s.right.assign(x.size(), 0.0f);
  zd::prep::NoiseProfile sp, mp;
  const std::vector<std::uint8_t> all(2000, 1);
  zd::prep::learnNoiseProfile(s, all, kBlock, sp);
  zd::prep::learnNoiseProfile(mono(x), all, kBlock, mp);
  for (std::size_t k = 0; k < sp.power.size(); ++k) EXPECT_NEAR(sp.power[k], mp.power[k] / 2.0, 1e-12 * mp.power[k]);
}

TEST(VoraNoiseSteadyTones, ExcessAndToneCount) {
  // A flat profile with lines of known height h: excess = min(h - max(6 - h/2, 2), 24).
  zd::prep::NoiseProfile p;
  p.fftSize = 2048;
  p.power.assign(1025, 1e-6);
  p.fromPauses = true;
  struct Line {
    int bin;
    double heightDb;
    float excess;
    bool tone;
  };
  const Line lines[] = {{100, 5.0, 1.5f, false}, {200, 8.0, 6.0f, true}, {300, 14.0, 12.0f, true}, {600, 40.0, 24.0f, true}};
  for (const Line& l : lines) p.power[static_cast<std::size_t>(l.bin)] *= std::pow(10.0, l.heightDb / 10.0);
  std::vector<float> excess;
  float strongest = -1.0f;
  EXPECT_EQ(zd::prep::findSteadyTones(p, excess, &strongest, kRate), 3);
  ASSERT_EQ(excess.size(), 1025u);
  for (const Line& l : lines) EXPECT_NEAR(excess[static_cast<std::size_t>(l.bin)], l.excess, 1e-4) << l.bin;
  EXPECT_EQ(excess[301], 0.0f);
  EXPECT_NEAR(strongest, 600 * kRate / 2048, 1e-3);  // symmetric neighbours: no offset

  // Not from pauses, or too few bins: nothing.
  zd::prep::NoiseProfile quiet = p;
  quiet.fromPauses = false;
  EXPECT_EQ(zd::prep::findSteadyTones(quiet, excess, &strongest, kRate), 0);
  EXPECT_EQ(strongest, 0.0f);
  EXPECT_EQ(excess, std::vector<float>(1025, 0.0f));
  zd::prep::NoiseProfile tiny;
  tiny.fftSize = 60;
  tiny.fromPauses = true;
  tiny.power.assign(31, 1.0);
  tiny.power[10] = 1e4;
  EXPECT_EQ(zd::prep::findSteadyTones(tiny, excess, nullptr, kRate), 0);
}

TEST(VoraNoiseSteadyTones, AWhineInThePausesOfATake) {
  const std::vector<float> x =
      burstTake(12.0, 0.5, 0.7, [](int) { return Gap{0.0, -75.0}; }, {{3000.0, -60.0}});
  const std::vector<float> levels = levelsOf(x);
  const auto e = zd::prep::estimateNoiseAndVoice(levels, &x, kBlock, kRate);
  std::vector<std::uint8_t> marks;
  zd::prep::markPauses(levels, e, marks);
  zd::prep::NoiseProfile p;
  zd::prep::learnNoiseProfile(mono(x), marks, kBlock, p);
  ASSERT_TRUE(p.fromPauses);
  std::vector<float> excess;
  float hz = 0.0f;
  EXPECT_EQ(zd::prep::findSteadyTones(p, excess, &hz, kRate), 1);
  EXPECT_NEAR(hz, 3000.0f, 0.25 * kRate / 2048);
  EXPECT_FLOAT_EQ(*std::max_element(excess.begin(), excess.end()), 24.0f);
}

// ---- noise reduction ---------------------------------------------------------

// The algorithm written out plainly in double precision with a naive DFT: the
// chunks of 512 frames with 24 frames of run-in either side, both recursions,
// the frequency smoothing, the floors and the square-root Hann overlap-add.
std::vector<std::vector<double>> referenceReduction(const std::vector<std::vector<float>>& channels,
                                                    const std::vector<double>& noisePower,
                                                    const std::vector<double>& floor, double depthDb, int n) {
  const int bins = n / 2 + 1;
  const auto s = static_cast<std::int64_t>(channels[0].size());
  const std::int64_t hop = n / 4;
  const std::int64_t m = (s + 2 * n - 1) / hop;
  const std::int64_t frames = m + 1;
  std::vector<double> w(static_cast<std::size_t>(n)), cs(static_cast<std::size_t>(n)), sn(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    w[static_cast<std::size_t>(i)] = std::sqrt(0.5 - 0.5 * std::cos(2 * kPi * i / n));
    cs[static_cast<std::size_t>(i)] = std::cos(2 * kPi * i / n);
    sn[static_cast<std::size_t>(i)] = std::sin(2 * kPi * i / n);
  }
  const auto padded = [&](std::size_t c, std::int64_t i) {
    const std::int64_t k = i - n;
    return k >= 0 && k < s ? static_cast<double>(channels[c][static_cast<std::size_t>(k)]) : 0.0;
  };
  const double a = 0.005 * std::clamp(depthDb / 6.0 - 3.0, 0.0, 1.0);
  const double alpha = 0.98 + a, beta = 0.02 - a;
  std::vector<std::vector<double>> out(channels.size(), std::vector<double>(static_cast<std::size_t>(m * hop + n), 0.0));
  for (std::int64_t c0 = 0; c0 < frames; c0 += 512) {
    const std::int64_t c1 = std::min<std::int64_t>(c0 + 512, frames);
    const std::int64_t e0 = std::max<std::int64_t>(c0 - 24, 0), e1 = std::min<std::int64_t>(c1 + 24, frames);
    const auto count = static_cast<std::size_t>(e1 - e0);
    std::vector<std::vector<std::vector<std::complex<double>>>> spectra(
        channels.size(), std::vector<std::vector<std::complex<double>>>(count));
    std::vector<std::vector<double>> gamma(count, std::vector<double>(static_cast<std::size_t>(bins)));
    for (std::size_t f = 0; f < count; ++f) {
      const std::int64_t t = e0 + static_cast<std::int64_t>(f);
      for (std::size_t c = 0; c < channels.size(); ++c) {
        spectra[c][f].assign(static_cast<std::size_t>(bins), 0.0);
        for (int k = 0; k < bins; ++k) {
          std::complex<double> x = 0.0;
          for (int i = 0; i < n; ++i) {
            const auto idx = static_cast<std::size_t>((static_cast<std::int64_t>(k) * i) % n);
            x += padded(c, t * hop + i) * w[static_cast<std::size_t>(i)] * std::complex<double>(cs[idx], -sn[idx]);
          }
          spectra[c][f][static_cast<std::size_t>(k)] = x;
          gamma[f][static_cast<std::size_t>(k)] += std::norm(x) / static_cast<double>(channels.size());
        }
      }
      for (int k = 0; k < bins; ++k) gamma[f][static_cast<std::size_t>(k)] /= std::max(noisePower[static_cast<std::size_t>(k)], 1e-20);
    }
    std::vector<std::vector<double>> gain(count, std::vector<double>(static_cast<std::size_t>(bins)));
    for (int k = 0; k < bins; ++k) {
      double e = 0.0;
      for (std::size_t f = 0; f < count; ++f) {
        const double g1 = std::max(gamma[f][static_cast<std::size_t>(k)] - 1.0, 0.0);
        const double xi = f == 0 ? g1 : beta * g1 + alpha * e;
        const double g = xi / (1.0 + xi);
        e = g * g * gamma[f][static_cast<std::size_t>(k)];
        gain[f][static_cast<std::size_t>(k)] = g;
      }
      for (std::size_t f = count; f-- > 0;) {
        const double g1 = std::max(gamma[f][static_cast<std::size_t>(k)] - 1.0, 0.0);
        const double xi = f == count - 1 ? g1 : beta * g1 + alpha * e;
        const double g = xi / (1.0 + xi);
        e = g * g * gamma[f][static_cast<std::size_t>(k)];
        gain[f][static_cast<std::size_t>(k)] = std::max(gain[f][static_cast<std::size_t>(k)], g);
      }
    }
    for (std::int64_t t = c0; t < c1; ++t) {
      const auto f = static_cast<std::size_t>(t - e0);
      std::vector<double> g(static_cast<std::size_t>(bins));
      for (int k = 0; k < bins; ++k) {
        const double left = gain[f][static_cast<std::size_t>(std::max(k - 1, 0))];
        const double right = gain[f][static_cast<std::size_t>(std::min(k + 1, bins - 1))];
        g[static_cast<std::size_t>(k)] =
            std::max(0.5 * gain[f][static_cast<std::size_t>(k)] + 0.25 * (left + right), floor[static_cast<std::size_t>(k)]);
      }
      for (std::size_t c = 0; c < channels.size(); ++c) {
        for (int i = 0; i < n; ++i) {
          double y = 0.0;
          for (int k = 0; k < bins; ++k) {
            const auto idx = static_cast<std::size_t>((static_cast<std::int64_t>(k) * i) % n);
            const std::complex<double> v = spectra[c][f][static_cast<std::size_t>(k)] * g[static_cast<std::size_t>(k)];
            const double part = v.real() * cs[idx] - v.imag() * sn[idx];
            y += (k == 0 || k == n / 2) ? part : 2.0 * part;
          }
          out[c][static_cast<std::size_t>(t * hop + i)] += y / n * 0.5 * w[static_cast<std::size_t>(i)];
        }
      }
    }
  }
  for (auto& o : out) o = std::vector<double>(o.begin() + n, o.begin() + n + s);
  return out;
}

// 8 kHz takes use N = 256 and a hop of 64: 32 257..32 320 samples give 513 frames.
constexpr double kSmallRate = 8000.0;
constexpr int kSmallN = 256;

zd::prep::NoiseProfile flatProfile(int n, double power, bool fromPauses = false) {
  zd::prep::NoiseProfile p;
  p.fftSize = n;
  p.power.assign(static_cast<std::size_t>(n / 2 + 1), power);
  p.fromPauses = fromPauses;
  p.frames = fromPauses ? 100 : 0;
  return p;
}

std::vector<float> whiteNoise(std::size_t count, double rmsDb, std::uint32_t seed) {
  NoiseRng rng(seed);
  std::vector<float> x(count);
  for (float& v : x) v = static_cast<float>(rng.noise(rmsDb));
  return x;
}

TEST(VoraNoiseReduce, DegenerateCallsLeaveTheAudioAlone) {
  const std::vector<float> x = whiteNoise(4096, -30.0, 1);
  const zd::prep::NoiseProfile good = flatProfile(2048, 1.0);
  zd::prep::NoiseProfile wrongSize = good;
  wrongSize.power.pop_back();
  struct Row {
    const char* name;
    std::size_t samples;
    const zd::prep::NoiseProfile* profile;
    float depth;
  };
  const zd::prep::NoiseProfile empty;
  const Row rows[] = {
      {"depth 0.4 dB", 4096, &good, 0.4f},
      {"profile one bin short", 4096, &wrongSize, 12.0f},
      {"empty profile", 4096, &empty, 12.0f},
      {"take of N - 1 samples", 2047, &good, 12.0f},
  };
  for (const Row& r : rows) {
    AudioBuffer a = mono(std::vector<float>(x.begin(), x.begin() + static_cast<long>(r.samples)));
    const std::vector<float> before = a.left;
    EXPECT_TRUE(zd::prep::reduceNoise(a, *r.profile, {}, r.depth, 1.0f)) << r.name;
    EXPECT_TRUE(sameBits(a.left, before)) << r.name;
  }
}

TEST(VoraNoiseReduce, TransparentAboveTheNoiseAndAtTheFloorBelowIt) {
  // 32 300 samples at 8 kHz: 513 frames, so the last chunk holds one frame.
  const std::vector<float> x = whiteNoise(32300, -20.0, 2);
  // Per-bin power of this noise through the window: rms^2 N / 2.
  const double binPower = 0.1 * 0.1 * kSmallN / 2.0;
  struct Row {
    const char* name;
    double profilePower;
    float depth;
    double gain;  // the whole output over the input
  };
  const Row rows[] = {
      {"noise far below the signal", 1e-30, 12.0f, 1.0},
      {"noise far above: the floor of 6 dB", 1e3 * binPower, 6.0f, std::pow(10.0, -6.0 / 20.0)},
      {"noise far above: the floor of 24 dB", 1e3 * binPower, 24.0f, std::pow(10.0, -24.0 / 20.0)},
  };
  for (const Row& r : rows) {
    AudioBuffer a = mono(x, kSmallRate);
    ASSERT_TRUE(zd::prep::reduceNoise(a, flatProfile(kSmallN, r.profilePower), {}, r.depth, 1.0f)) << r.name;
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(a.left[i] - r.gain * x[i]));
    // Float transforms and overlap-add: rounding of a few parts in 10^7 of the
    // 0.035 peak, the first and last N samples included.
    EXPECT_LT(worst, 2e-7) << r.name;
  }
}

TEST(VoraNoiseReduce, MatchesThePlainAlgorithmAcrossChunks) {
  // A tone that comes and goes over noise near the profile, so the gains move
  // and the recursions carry state over the chunk border at frame 512 (40 000
  // samples make 634 frames, the border at 4.06 s inside the take); stereo
  // with different channels, and a steady tone in the profile that takes its
  // bin's floor 12 dB lower (to 36 dB at a depth of 24).
  const std::size_t count = 40000;
  std::vector<float> l = whiteNoise(count, -40.0, 4);
  std::vector<float> r = whiteNoise(count, -40.0, 5);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSmallRate;
    const double env = 0.5 + 0.5 * std::sin(2 * kPi * 0.7 * t);
    l[i] += static_cast<float>(0.05 * env * std::sin(2 * kPi * 440.0 * t));
    r[i] += static_cast<float>(0.03 * env * std::sin(2 * kPi * 1000.0 * t));
  }
  const double binPower = 0.01 * 0.01 * kSmallN / 2.0;  // the -40 dB noise through the window
  zd::prep::NoiseProfile p = flatProfile(kSmallN, 2.0 * binPower, true);
  const int toneBin = 40;
  p.power[toneBin] *= std::pow(10.0, 14.0 / 10.0);  // 14 dB over its neighbourhood: 12 dB of excess
  std::vector<double> floor(static_cast<std::size_t>(kSmallN / 2 + 1), std::pow(10.0, -24.0 / 20.0));
  floor[toneBin] = std::pow(10.0, -36.0 / 20.0);

  AudioBuffer a = mono(l, kSmallRate);
  a.channels = 2;
  a.right = r;
  ASSERT_TRUE(zd::prep::reduceNoise(a, p, {}, 24.0f, 1.0f));
  const auto ref = referenceReduction({l, r}, p.power, floor, 24.0, kSmallN);
  for (int c = 0; c < 2; ++c) {
    const std::vector<float>& got = c == 0 ? a.left : a.right;
    double worst = 0.0;
    for (std::size_t i = 0; i < count; ++i) worst = std::max(worst, std::fabs(got[i] - ref[static_cast<std::size_t>(c)][i]));
    // Float spectra against double: under 1e-8 here. A chunk run without its
    // run-in frames is off by 1e-3, the floors without the tone's by 1e-4.
    EXPECT_LT(worst, 1e-6) << "channel " << c;
  }
}

TEST(VoraNoiseReduce, OneGainForAllChannels) {
  const std::vector<float> x = whiteNoise(20000, -30.0, 6);
  // The -30 dB noise's own per-bin power: the gains move from frame to frame.
  const zd::prep::NoiseProfile p = flatProfile(kSmallN, 1e-3 * kSmallN / 2.0);
  AudioBuffer same = mono(x, kSmallRate);
  same.channels = 2;
  same.right = x;
  ASSERT_TRUE(zd::prep::reduceNoise(same, p, {}, 12.0f, 1.0f));
  EXPECT_TRUE(sameBits(same.left, same.right));
  EXPECT_FALSE(sameBits(same.left, x));

  // A channel at half the level gets the very same gains: its output is half,
  // bit for bit (scaling by a power of two is exact all the way through).
  AudioBuffer halved = mono(x, kSmallRate);
  halved.channels = 2;
  halved.right = x;
  for (float& v : halved.right) v *= 0.5f;
  ASSERT_TRUE(zd::prep::reduceNoise(halved, p, {}, 12.0f, 1.0f));
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(halved.right[i], 0.5f * halved.left[i]) << i;
}

TEST(VoraNoiseReduce, ACancelLeavesTheAudioAsItWas) {
  const std::vector<float> x = whiteNoise(40000, -30.0, 7);
  AudioBuffer a = mono(x, kSmallRate);
  std::atomic<float> progress{-1.0f};
  std::atomic<bool> cancel{true};
  zd::prep::Progress view;
  view.progress = &progress;
  view.cancel = &cancel;
  EXPECT_FALSE(zd::prep::reduceNoise(a, flatProfile(kSmallN, 1e-6), view, 12.0f, 1.0f));
  EXPECT_TRUE(sameBits(a.left, x));
  EXPECT_EQ(progress.load(), 0.0f);
}

}  // namespace
