// Alignment of a take to a lead: profiles, match, warp smoothing and refinement, the
// overlap-add render and the whole alignment on voice-like material.
//
// The material is a synthetic singer: notes of harmonic tones through vowel formants, with
// glides, vibrato, consonant noise bursts and a noise floor. A "double" sings the same
// script with its own timing, pitch and noise. Timing is checked with cross-correlations
// computed here, independent of the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "zuzo/align/Align.hpp"
#include "zuzo/align/AlignTexts.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace zd::prep {
namespace {

constexpr double kPi = std::numbers::pi;

// ---------------------------------------------------------------- material

double unit(std::mt19937& rng) { return static_cast<double>(rng()) / 4294967296.0; }
double between(std::mt19937& rng, double lo, double hi) { return lo + (hi - lo) * unit(rng); }

struct Note {
  double start;   // s
  double length;  // s
  double f0;      // Hz
  double glide;   // relative pitch change over the note
  int vowel;
  bool consonant;
  double gain;
};

std::vector<Note> writeScript(std::uint32_t seed, double seconds) {
  std::mt19937 rng(seed);
  std::vector<Note> notes;
  double t = 0.3;
  int inPhrase = 0;
  while (t < seconds - 0.6) {
    Note n{};
    n.start = t;
    n.length = between(rng, 0.12, 0.38);
    n.f0 = between(rng, 170.0, 330.0);
    n.glide = between(rng, -0.06, 0.06);
    n.vowel = static_cast<int>(rng() % 5);
    n.consonant = rng() % 3 != 0;
    n.gain = std::pow(10.0, between(rng, -9.0, 0.0) / 20.0);
    notes.push_back(n);
    t += n.length + between(rng, 0.05, 0.16);
    if (++inPhrase >= 6) {
      t += between(rng, 0.35, 0.6);
      inPhrase = 0;
    }
  }
  return notes;
}

// Formant frequencies of five vowels (Hz).
constexpr double kFormants[5][3] = {
    {800, 1200, 2500}, {400, 2000, 2600}, {300, 2300, 3000}, {500, 900, 2400}, {350, 700, 2400}};

double formantGain(int vowel, double f) {
  const double widths[3] = {90, 120, 170};
  const double gains[3] = {1.0, 0.5, 0.3};
  double g = 0.02;
  for (int i = 0; i < 3; ++i) {
    const double x = (f - kFormants[vowel][i]) / widths[i];
    g += gains[i] / (1.0 + x * x);
  }
  return g;
}

struct Performance {
  std::vector<double> onsetShift;  // s, per note (empty: none)
  double detune = 1.0;
  std::uint32_t noiseSeed = 1;
  double noiseDb = -66.0;
};

AudioBuffer sing(const std::vector<Note>& notes, double rate, double seconds, const Performance& how = {}) {
  AudioBuffer a;
  a.sampleRate = rate;
  a.channels = 1;
  const auto total = static_cast<std::size_t>(std::llround(seconds * rate));
  a.left.assign(total, 0.0f);
  std::mt19937 rng(how.noiseSeed);
  const double floorAmp = std::pow(10.0, how.noiseDb / 20.0);
  for (float& s : a.left) s = static_cast<float>(floorAmp * (2.0 * unit(rng) - 1.0));

  for (std::size_t i = 0; i < notes.size(); ++i) {
    const Note& n = notes[i];
    const double start = n.start + (how.onsetShift.empty() ? 0.0 : how.onsetShift[i]);
    const auto first = static_cast<std::int64_t>(std::llround(start * rate));
    const auto count = static_cast<std::int64_t>(n.length * rate);
    const double f0 = n.f0 * how.detune;
    const int harmonics = static_cast<int>(5000.0 / f0);
    std::vector<double> amp(static_cast<std::size_t>(harmonics));
    for (int h = 1; h <= harmonics; ++h) amp[static_cast<std::size_t>(h - 1)] = formantGain(n.vowel, h * f0) / std::sqrt(h);
    double phase = 0.0;
    double previousNoise = 0.0;
    const auto burst = static_cast<std::int64_t>(0.035 * rate);
    for (std::int64_t k = 0; k < count; ++k) {
      const std::int64_t at = first + k;
      if (at < 0 || at >= static_cast<std::int64_t>(total)) continue;
      const double tau = static_cast<double>(k) / rate;
      const double env = std::min(tau / 0.02, 1.0) * std::min((n.length - tau) / 0.04, 1.0) *
                         (1.0 - 0.3 * tau / n.length);
      const double f = f0 * (1.0 + n.glide * tau / n.length) * (1.0 + 0.01 * std::sin(2.0 * kPi * 5.5 * tau));
      phase += 2.0 * kPi * f / rate;
      double v = 0.0;
      for (int h = 1; h <= harmonics; ++h) v += amp[static_cast<std::size_t>(h - 1)] * std::sin(h * phase);
      v *= 0.12 * env;
      if (n.consonant && k < burst) {
        const double white = 2.0 * unit(rng) - 1.0;
        v = v * (static_cast<double>(k) / burst) + 0.08 * (white - previousNoise);
        previousNoise = white;
      }
      a.left[static_cast<std::size_t>(at)] += static_cast<float>(v * n.gain);
    }
  }
  return a;
}

AudioBuffer delayed(const AudioBuffer& in, double seconds) {
  AudioBuffer out = in;
  const auto pad = static_cast<std::size_t>(std::llround(seconds * in.sampleRate));
  out.left.insert(out.left.begin(), pad, 0.0f);
  if (out.channels == 2) out.right.insert(out.right.begin(), pad, 0.0f);
  return out;
}

AudioBuffer tone(double rate, double seconds, double hz, double amplitude) {
  AudioBuffer a;
  a.sampleRate = rate;
  a.channels = 1;
  a.left.resize(static_cast<std::size_t>(std::llround(seconds * rate)));
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    a.left[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
  }
  return a;
}

// ---------------------------------------------------------------- independent measures

struct Peak {
  int lag = 0;  // b is later than a by this many samples
  double coefficient = -2.0;
};

// Normalised cross-correlation of a[i] with b[i + lag] over i in [from, to).
Peak peakLag(const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to, int maxLag) {
  Peak best;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = from; i < to; ++i) {
      const auto j = static_cast<std::int64_t>(i) + lag;
      const double x = a[i];
      const double y = j >= 0 && j < static_cast<std::int64_t>(b.size()) ? b[static_cast<std::size_t>(j)] : 0.0;
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    const double c = aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
    if (c > best.coefficient) best = {lag, c};
  }
  return best;
}

// RMS over 10 ms around every millisecond: long enough to cover a pitch period, so the
// envelope shows the notes and not the waveform.
std::vector<float> blockEnvelope(const AudioBuffer& a) {
  const double perMs = a.sampleRate / 1000.0;
  const auto half = static_cast<std::int64_t>(5.0 * perMs);
  const auto n = static_cast<std::int64_t>(a.left.size());
  std::vector<float> env(static_cast<std::size_t>(static_cast<double>(n) / perMs));
  for (std::size_t i = 0; i < env.size(); ++i) {
    const auto c = static_cast<std::int64_t>(static_cast<double>(i) * perMs);
    double s = 0.0;
    for (std::int64_t k = std::max<std::int64_t>(c - half, 0); k < std::min(c + half, n); ++k) {
      s += static_cast<double>(a.left[static_cast<std::size_t>(k)]) * a.left[static_cast<std::size_t>(k)];
    }
    env[i] = static_cast<float>(std::sqrt(s / static_cast<double>(2 * half)));
  }
  return env;
}

Progress quiet() { return Progress{}; }

struct Lead {
  AlignProfile profile;
  LeadStats stats;
};

Lead describeLeadOf(const AudioBuffer& audio) {
  Lead lead;
  EXPECT_TRUE(describeLead(audio, lead.profile, lead.stats, quiet()));
  return lead;
}

struct Outcome {
  bool ok = false;
  AudioBuffer aligned;
  AlignStats stats;
  std::string message;
};

Outcome align(const Lead& lead, const AudioBuffer& take, float largestShift = 1.5f, const Progress& progress = {}) {
  Outcome o;
  o.ok = alignTakeToLead(lead.profile, lead.stats, take, o.aligned, o.stats, o.message, largestShift, progress);
  return o;
}

// ---------------------------------------------------------------- profiles

struct GeometryCase {
  double rate;
  std::size_t samples;
  int hop;
  int transform;
  int frames;
  std::size_t envelopePoints;
};

TEST(VoraAlignProfile, FrameGridTransformSizeAndEnvelopeLengthFollowTheRate) {
  const GeometryCase cases[] = {
      {48000, 48000, 480, 1024, 100, 1000}, {44100, 44100, 441, 1024, 100, 1000},
      {96000, 48000, 960, 2048, 50, 500},   {48000, 48001, 480, 1024, 101, 1001},
      {22050, 11025, 221, 512, 50, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.samples << " samples");
    AudioBuffer a;
    a.sampleRate = c.rate;
    a.channels = 1;
    a.left.resize(c.samples);
    for (std::size_t i = 0; i < c.samples; ++i) a.left[i] = static_cast<float>(0.1 * std::sin(0.05 * static_cast<double>(i)));
    AlignProfile p;
    LeadStats s;
    ASSERT_TRUE(describeLead(a, p, s, quiet()));
    EXPECT_EQ(p.hop, c.hop);
    EXPECT_EQ(alignTransformSize(c.rate), c.transform);
    EXPECT_EQ(p.frames, c.frames);
    EXPECT_EQ(p.values.size(), static_cast<std::size_t>(c.frames) * kAlignValues);
    EXPECT_EQ(p.levels.size(), static_cast<std::size_t>(c.frames));
    EXPECT_EQ(p.envelope.size(), c.envelopePoints);
    EXPECT_EQ(p.sampleRate, c.rate);
  }
}

// A sine of amplitude A through the half-sample Hann window: the window's mean square is
// 3/8 and half the spectrum holds half the power, so 4 sum / N^2 = 3 A^2 / 8 exactly up to
// the leakage at twice the frequency (far below 0.01 dB here).
TEST(VoraAlignProfile, FrameLevelOfASineMatchesTheWindowedPowerInClosedForm) {
  const double expected = 20.0 * std::log10(0.5) + 10.0 * std::log10(3.0 / 8.0);
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    SCOPED_TRACE(rate);
    std::vector<float> mono = tone(rate, 0.5, 1987.0, 0.5).left;
    std::vector<float> bands, levels;
    const int hop = static_cast<int>(std::round(rate * 0.01));
    ASSERT_TRUE(frameSpectra(mono, rate, hop, bands, levels, quiet()));
    ASSERT_EQ(bands.size(), levels.size() * kAlignBands);
    for (std::size_t i = 5; i + 5 < levels.size(); ++i) EXPECT_NEAR(levels[i], expected, 0.02) << "frame " << i;
    // Band 0 (about 80-100 Hz) sees only the window's far side lobes.
    EXPECT_LT(bands[10 * kAlignBands], expected - 60.0);
  }
}

TEST(VoraAlignProfile, DigitalSilenceIsValidWithNoActiveFrameAndTakesTheLeadsMeanShape) {
  AudioBuffer silence;
  silence.sampleRate = 48000;
  silence.channels = 2;
  silence.left.assign(24000, 0.0f);
  silence.right.assign(24000, 0.0f);
  LeadStats lead;
  for (int b = 0; b < kAlignBands; ++b) {
    lead.bandMean[static_cast<std::size_t>(b)] = static_cast<float>(b) - 10.0f;
    lead.bandScale[static_cast<std::size_t>(b)] = 0.5f;
  }
  AlignProfile p;
  ASSERT_TRUE(describeTake(silence, lead, p, quiet()));
  ASSERT_TRUE(p.valid());
  EXPECT_FLOAT_EQ(p.gate, -128.0f);  // 10th percentile -140 + 12
  for (int i = 0; i < p.frames; ++i) {
    EXPECT_FLOAT_EQ(p.levels[static_cast<std::size_t>(i)], -140.0f);
    EXPECT_EQ(p.active[static_cast<std::size_t>(i)], 0);
    const float* v = p.frame(i);
    for (int b = 0; b < kAlignBands; ++b) EXPECT_FLOAT_EQ(v[b], -(static_cast<float>(b) - 10.0f) * 0.5f);
    EXPECT_EQ(v[24], 0.0f);
    EXPECT_EQ(v[25], 0.0f);
  }
}

TEST(VoraAlignProfile, EnvelopeEqualsTheMeanAbsoluteValueOverEachSpan) {
  // 44.1 kHz makes the millisecond step fractional (44.1 samples), the case a running sum
  // gets wrong first.
  const double rate = 44100.0;
  std::mt19937 rng(7);
  std::vector<float> mono(13337);
  for (float& s : mono) s = static_cast<float>(2.0 * unit(rng) - 1.0);
  std::vector<float> env;
  millisecondEnvelope(mono, rate, env);
  const double step = rate * 0.001;
  const auto r = static_cast<std::int64_t>(std::round(step));
  ASSERT_EQ(env.size(), static_cast<std::size_t>(std::ceil(13337 / step)));
  for (std::size_t i = 0; i < env.size(); ++i) {
    const auto c = static_cast<std::int64_t>(std::round(static_cast<double>(i) * step));
    const std::int64_t lo = std::max<std::int64_t>(c - r, 0);
    const std::int64_t hi = std::min<std::int64_t>(c + r + 1, static_cast<std::int64_t>(mono.size()));
    double sum = 0.0;
    for (std::int64_t k = lo; k < hi; ++k) sum += std::fabs(mono[static_cast<std::size_t>(k)]);
    EXPECT_NEAR(env[i], sum / static_cast<double>(hi - lo), 1e-6) << "point " << i;
  }
}

struct StatsCase {
  const char* name;
  std::vector<std::vector<float>> bands;  // per frame, 24 levels (a short row repeats its last value)
  std::vector<float> levels;
  float gate;
  float band3Mean, band3Scale, otherScale, levelScale, slopeScale;
};

// The figures follow from the definitions by hand: relative band levels, level above the
// gate and slope over the frames above the gate, spreads floored at 1.5, 2 and 1 dB.
TEST(VoraAlignProfile, LeadStatisticsFollowTheActiveFramesAndTheirFloors) {
  const std::vector<float> flat(1, 0.0f);
  std::vector<float> up(kAlignBands, 0.0f), down(kAlignBands, 0.0f);
  up[3] = 3.0f;
  down[3] = -3.0f;
  const StatsCase cases[] = {
      // Identical frames spread by nothing: every scale sits at its floor.
      {"steady", {flat, flat, flat, flat}, {-10, -10, -10, -10}, -40, 0, 1 / 1.5f, 1 / 1.5f, 0.5f, 1.0f},
      // Levels of -10 and -22 for half the frames each: spread 6 dB; the slope is -12 at
      // the two frames beside the step and 0 elsewhere (the ends use the frame itself):
      // mean -0.24, mean square 2.88, spread sqrt(2.8224) = 1.68.
      {"two levels", std::vector<std::vector<float>>(100, flat),
       [] {
         std::vector<float> l(100, -10.0f);
         std::fill(l.begin() + 50, l.end(), -22.0f);
         return l;
       }(),
       -40, 0, 1 / 1.5f, 1 / 1.5f, 1 / 6.0f, 1 / 1.68f},
      // Band 3 at +-3 dB moves the frame mean by +-0.125: band 3 spreads 2.875 around 0.
      {"one band moves", {up, down, up, down}, {-10, -10, -10, -10}, -40, 0, 1 / 2.875f, 1 / 1.5f, 0.5f, 1.0f},
      // Frames at or below the gate count for nothing; one active frame divides by one.
      {"one active frame", {up, down, down, down}, {-10, -50, -40, -60}, -40, 2.875f, 1 / 1.5f, 1 / 1.5f, 0.5f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> bands;
    for (const auto& f : c.bands) {
      for (int b = 0; b < kAlignBands; ++b) bands.push_back(f[std::min<std::size_t>(static_cast<std::size_t>(b), f.size() - 1)]);
    }
    LeadStats s;
    normalizeProfile(bands, c.levels, c.gate, s);
    EXPECT_NEAR(s.bandMean[3], c.band3Mean, 1e-5);
    EXPECT_NEAR(s.bandScale[3], c.band3Scale, 1e-5);
    EXPECT_NEAR(s.bandScale[0], c.otherScale, 1e-5);
    EXPECT_NEAR(s.bandScale[23], c.otherScale, 1e-5);
    EXPECT_NEAR(s.levelScale, c.levelScale, 1e-5);
    EXPECT_NEAR(s.slopeScale, c.slopeScale, 1e-5);
  }
}

// The statistics come from the band levels before the floor at gate - 15 dB, the values
// from the floored ones. A tone between two silences has far bands below that floor.
TEST(VoraAlignProfile, LeadStatisticsUseTheUnflooredBandsAndTheValuesTheLeadsOwnScales) {
  AudioBuffer a = tone(48000, 2.0, 1000.0, 0.5);
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    if (i < 24000 || i >= 72000) a.left[i] = 0.0f;
  }
  const Lead lead = describeLeadOf(a);
  std::vector<float> bands, levels;
  ASSERT_TRUE(frameSpectra(a.left, 48000, 480, bands, levels, quiet()));
  const float gate = levelGate(levels);
  EXPECT_FLOAT_EQ(lead.profile.gate, gate);
  LeadStats unfloored, floored;
  normalizeProfile(bands, levels, gate, unfloored);
  for (float& b : bands) b = std::max(b, gate - 15.0f);
  normalizeProfile(bands, levels, gate, floored);
  float apart = 0.0f;
  for (int b = 0; b < kAlignBands; ++b) {
    EXPECT_EQ(lead.stats.bandMean[static_cast<std::size_t>(b)], unfloored.bandMean[static_cast<std::size_t>(b)]);
    EXPECT_EQ(lead.stats.bandScale[static_cast<std::size_t>(b)], unfloored.bandScale[static_cast<std::size_t>(b)]);
    apart = std::max(apart, std::fabs(unfloored.bandMean[static_cast<std::size_t>(b)] -
                                      floored.bandMean[static_cast<std::size_t>(b)]));
  }
  EXPECT_GT(apart, 10.0f);  // the fixture does tell the two apart
  EXPECT_EQ(lead.stats.levelScale, unfloored.levelScale);
  EXPECT_EQ(lead.stats.slopeScale, unfloored.slopeScale);

  // Loudness and slope values, with the frame itself standing in at the ends.
  const auto& lv = lead.profile.levels;
  const std::size_t last = lv.size() - 1;
  const float slope = 1.5f * lead.stats.slopeScale;
  EXPECT_FLOAT_EQ(lead.profile.frame(0)[25], (lv[1] - lv[0]) * slope);
  EXPECT_FLOAT_EQ(lead.profile.frame(static_cast<int>(last))[25], (lv[last] - lv[last - 1]) * slope);
  EXPECT_FLOAT_EQ(lead.profile.frame(100)[25], (lv[101] - lv[99]) * slope);
  EXPECT_FLOAT_EQ(lead.profile.frame(100)[24], (lv[100] - gate) * 1.2f * lead.stats.levelScale);
  EXPECT_EQ(lead.profile.frame(10)[24], 0.0f);  // in the silence, below the gate
}

TEST(VoraAlignProfile, EmptyAudioAndAStopRequestFailWithAnEmptyProfile) {
  AlignProfile p;
  LeadStats s;
  AudioBuffer empty;
  EXPECT_FALSE(describeLead(empty, p, s, quiet()));
  EXPECT_FALSE(describeTake(empty, s, p, quiet()));
  EXPECT_FALSE(p.valid());

  std::atomic<bool> raised{true};
  std::atomic<float> progress{-1.0f};
  Progress view;
  view.progress = &progress;
  view.stop = &raised;
  view.base = 0.3f;
  view.span = 0.2f;
  EXPECT_FALSE(describeLead(tone(48000, 3.0, 300.0, 0.3), p, s, view));
  EXPECT_EQ(p.frames, 0);
  EXPECT_TRUE(p.values.empty());
  EXPECT_FLOAT_EQ(progress.load(), 0.3f);  // the first poll, at frame 0
}

// ---------------------------------------------------------------- match

AlignProfile handProfile(const std::vector<std::vector<float>>& frames) {
  AlignProfile p;
  p.sampleRate = 48000;
  p.hop = 480;
  p.frames = static_cast<int>(frames.size());
  for (const auto& f : frames) p.values.insert(p.values.end(), f.begin(), f.end());
  p.levels.assign(frames.size(), -10.0f);
  p.active.assign(frames.size(), 1);
  p.gate = -40.0f;
  return p;
}

std::vector<std::vector<float>> randomFrames(std::uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<std::vector<float>> frames(static_cast<std::size_t>(count), std::vector<float>(kAlignValues));
  for (auto& f : frames) {
    for (float& v : f) v = static_cast<float>(4.0 * unit(rng) - 2.0);
  }
  return frames;
}

TEST(VoraAlignMatch, FrameDistanceIsTheRootMeanSquareOfTheDifferences) {
  std::vector<float> a(kAlignValues, 0.0f), b(kAlignValues, 0.0f);
  EXPECT_EQ(frameDistance(a.data(), b.data()), 0.0f);
  b.assign(kAlignValues, -3.0f);
  EXPECT_FLOAT_EQ(frameDistance(a.data(), b.data()), 3.0f);
  b.assign(kAlignValues, 0.0f);
  b[25] = std::sqrt(26.0f) * 2.0f;
  EXPECT_FLOAT_EQ(frameDistance(a.data(), b.data()), 2.0f);
}

TEST(VoraAlignMatch, FindsAConstantLagInEitherDirection) {
  const auto base = randomFrames(3, 140);
  for (int lag : {4, -3, 0}) {
    SCOPED_TRACE(lag);
    // take frame j holds lead frame j - lag: the take is `lag` frames late.
    std::vector<std::vector<float>> takeFrames = randomFrames(99, 140);
    for (int j = 0; j < 140; ++j) {
      if (j - lag >= 0 && j - lag < 140) takeFrames[static_cast<std::size_t>(j)] = base[static_cast<std::size_t>(j - lag)];
    }
    const AlignProfile lead = handProfile(base), take = handProfile(takeFrames);
    std::vector<float> shift;
    std::vector<std::uint8_t> marks;
    float matched = -1.0f, random = -1.0f;
    ASSERT_TRUE(matchProfiles(lead, take, 10, shift, marks, matched, random, quiet()));
    ASSERT_EQ(shift.size(), 140u);
    for (int k = 10; k < 130; ++k) {
      EXPECT_EQ(shift[static_cast<std::size_t>(k)], static_cast<float>(lag)) << "frame " << k;
      EXPECT_EQ(marks[static_cast<std::size_t>(k)], 1);
    }
    EXPECT_LT(matched, 0.1f * random);
  }
}

// All frames equal: every path through the band costs nothing but its steps, so the rules
// alone decide. Ties keep the diagonal, and the first end cell that reaches the take's last
// frame (row 16 with a band of 3) wins over the later ones of equal cost, so the path runs
// diagonally from take frame 3 and the last three lead frames are never visited.
TEST(VoraAlignMatch, TieAndEndCellRulesDecideBetweenEqualPaths) {
  const std::vector<std::vector<float>> same(20, std::vector<float>(kAlignValues, 0.5f));
  const AlignProfile lead = handProfile(same), take = handProfile(same);
  std::vector<float> shift;
  std::vector<std::uint8_t> marks;
  float matched = -1.0f, random = -1.0f;
  ASSERT_TRUE(matchProfiles(lead, take, 3, shift, marks, matched, random, quiet()));
  for (int k = 0; k < 20; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(shift[static_cast<std::size_t>(k)], k <= 16 ? 3.0f : 0.0f);
    EXPECT_EQ(marks[static_cast<std::size_t>(k)], k <= 16 ? 1 : 0);
  }
  EXPECT_EQ(matched, 0.0f);
  EXPECT_EQ(random, 0.0f);
}

std::vector<float> filled(float v) { return std::vector<float>(kAlignValues, v); }

struct TieCase {
  const char* name;
  std::vector<std::vector<float>> lead, take;
  int band;
  std::vector<float> shift;
};

// Two small fixtures, worked out by hand, in which two steps into one cell cost exactly
// the same and the path through that cell wins. (Each distance below is the RMS of a
// constant or alternating difference; P is 0.35 of the random cost.)
//  - "take holds vs both advance": lead 0, 0.5, 1; take 0, 1, 2; band 1. Cell (lead 2,
//    take 1) is reached at 0.5 + P from (1, 0) and from (1, 1); the tie keeps both
//    advancing, so lead frame 1 pairs with take frame 0.
//  - "lead holds vs take holds": lead A, A, B, C; take A, B, A, C; band 2 (A = 0, B = 1,
//    C 2.2 from both). Cell (2, 2) is reached at 1 + 2P from (1, 2) (take holds) and from
//    (2, 1) (lead holds); the lead-holds step only wins when strictly cheaper, so the
//    path runs back through (1, 2) to (0, 2).
TEST(VoraAlignMatch, TiesKeepTheEarlierStepOfTheRule) {
  std::vector<float> c(kAlignValues);
  for (int i = 0; i < kAlignValues; ++i) c[static_cast<std::size_t>(i)] = 0.5f + (i % 2 ? 1.0f : -1.0f) * std::sqrt(4.59f);
  const TieCase cases[] = {
      {"take holds vs both advance", {filled(0), filled(0.5f), filled(1)}, {filled(0), filled(1), filled(2)}, 1, {0, -1, -1}},
      {"lead holds vs take holds", {filled(0), filled(0), filled(1), c}, {filled(0), filled(1), filled(0), c}, 2, {2, 1, 0, 0}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    std::vector<float> shift;
    std::vector<std::uint8_t> marks;
    float matched = 0.0f, random = 0.0f;
    ASSERT_TRUE(matchProfiles(handProfile(t.lead), handProfile(t.take), t.band, shift, marks, matched, random, quiet()));
    ASSERT_EQ(shift.size(), t.shift.size());
    for (std::size_t k = 0; k < shift.size(); ++k) EXPECT_EQ(shift[k], t.shift[k]) << "lead frame " << k;
  }
}

TEST(VoraAlignMatch, RandomCostDrawsLeadThenTakeFromTheSeededGeneratorOverActiveFrames) {
  AlignProfile lead = handProfile(randomFrames(5, 60));
  AlignProfile take = handProfile(randomFrames(6, 45));
  for (int i = 0; i < 60; i += 3) lead.active[static_cast<std::size_t>(i)] = 0;
  std::vector<int> leadList, takeList;
  for (int i = 0; i < 60; ++i) {
    if (lead.active[static_cast<std::size_t>(i)] != 0) leadList.push_back(i);
  }
  for (int i = 0; i < 45; ++i) takeList.push_back(i);
  std::mt19937 generator(12345);
  double sum = 0.0;
  for (int n = 0; n < 3000; ++n) {
    const int a = leadList[generator() % leadList.size()];
    const int b = takeList[generator() % takeList.size()];
    double d = 0.0;
    for (int v = 0; v < kAlignValues; ++v) {
      const double x = static_cast<double>(lead.frame(a)[v]) - take.frame(b)[v];
      d += x * x;
    }
    sum += std::sqrt(d / kAlignValues);
  }
  std::vector<float> shift;
  std::vector<std::uint8_t> marks;
  float matched = 0.0f, random = 0.0f, again = 0.0f;
  ASSERT_TRUE(matchProfiles(lead, take, 20, shift, marks, matched, random, quiet()));
  EXPECT_NEAR(random, sum / 3000.0, 1e-5);
  ASSERT_TRUE(matchProfiles(lead, take, 20, shift, marks, matched, again, quiet()));
  EXPECT_EQ(std::memcmp(&random, &again, sizeof random), 0);
}

TEST(VoraAlignMatch, RefusesShortProfilesAndGivesUpWhenCancelled) {
  const AlignProfile one = handProfile(randomFrames(1, 1));
  const AlignProfile many = handProfile(randomFrames(2, 300));
  std::vector<float> shift;
  std::vector<std::uint8_t> marks;
  float matched = 0.0f, random = 0.0f;
  EXPECT_FALSE(matchProfiles(one, many, 10, shift, marks, matched, random, quiet()));
  EXPECT_FALSE(matchProfiles(many, one, 10, shift, marks, matched, random, quiet()));
  std::atomic<bool> cancel{true};
  Progress view;
  view.cancel = &cancel;
  EXPECT_FALSE(matchProfiles(many, many, 10, shift, marks, matched, random, view));
}

// ---------------------------------------------------------------- smoothing and refinement

struct SmoothCase {
  const char* name;
  std::vector<float> shift;
  std::vector<std::uint8_t> marks;
  int median;
  int radius;
  float limit;
  std::vector<float> expected;
};

TEST(VoraAlignWarp, SmoothingFillsFiltersLimitsTheSlopeAndClamps) {
  const std::vector<std::uint8_t> allMarked(12, 1);
  const SmoothCase cases[] = {
      {"no mark zeroes everything", {5, 6, 7, 8}, {0, 0, 0, 0}, 1, 0, 100, {0, 0, 0, 0}},
      {"held at the ends, interpolated between marks",
       {9, 9, 1.0f, 9, 9, 9, 2.0f, 9, 9},
       {0, 0, 1, 0, 0, 0, 1, 0, 0},
       1,
       0,
       100,
       {1, 1, 1, 1.25f, 1.5f, 1.75f, 2, 2, 2}},
      {"median removes a one-frame spike",
       {0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0},
       allMarked,
       5,
       0,
       100,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"median of an even count at the ends takes the upper middle",
       {0, 0, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f},
       allMarked,
       7,
       0,
       100,
       {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}},
      {"triangular mean of an impulse",
       {0, 0, 0, 0, 0, 0.27f, 0, 0, 0, 0, 0, 0},
       allMarked,
       1,
       2,
       100,
       {0, 0, 0, 0.03f, 0.06f, 0.09f, 0.06f, 0.03f, 0, 0, 0, 0}},
      {"slope limit ramps a step up",
       {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
       allMarked,
       1,
       0,
       100,
       {0, 0, 0, 0, 0.3f, 0.6f, 0.9f, 1, 1, 1, 1, 1}},
      {"slope limit ramps a step down on its far side only",
       {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
       allMarked,
       1,
       0,
       100,
       {1, 1, 1, 1, 0.7f, 0.4f, 0.1f, 0, 0, 0, 0, 0}},
      {"clamped to the limit", {3, 3.2f, 3.4f, -3.4f}, {1, 1, 1, 1}, 1, 0, 3, {3, 3, 3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> s = c.shift;
    smoothWarpPath(s, c.marks, c.median, c.radius, c.limit);
    ASSERT_EQ(s.size(), c.expected.size());
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], c.expected[i], 1e-5) << "frame " << i;
  }
}

// Envelope profiles only: refinement reads nothing else.
AlignProfile envelopeProfile(std::vector<float> env, int frames) {
  AlignProfile p;
  p.frames = frames;
  p.envelope = std::move(env);
  return p;
}

std::vector<float> bumpyEnvelope(std::size_t points, int delayMs) {
  std::vector<float> env(points);
  for (std::size_t i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) - delayMs;
    env[i] = static_cast<float>(0.1 + 0.08 * std::sin(2.0 * kPi * t / 37.0) + 0.05 * std::sin(2.0 * kPi * t / 91.0));
  }
  return env;
}

TEST(VoraAlignWarp, RefinementPlacesTheTakeOnTheBestMillisecond) {
  const int frames = 80;
  const AlignProfile lead = envelopeProfile(bumpyEnvelope(800, 0), frames);
  const AlignProfile take = envelopeProfile(bumpyEnvelope(900, 7), frames);  // take 7 ms late
  const std::vector<std::uint8_t> marks(frames, 1);
  std::vector<float> shift(frames, 0.2f);
  refineWarpPath(lead, take, shift, marks);
  for (int i = 0; i < frames; ++i) {
    SCOPED_TRACE(i);
    const bool inside = i > 4 && 10 * i < 800 - 55;
    EXPECT_NEAR(shift[static_cast<std::size_t>(i)], inside ? 0.7f : 0.2f, 1e-5);
  }

  // Unrelated envelopes never reach the correlation needed to move a frame, and short
  // envelopes are left alone.
  std::mt19937 rng(11);
  std::vector<float> noise(800);
  for (float& v : noise) v = static_cast<float>(0.1 + 0.05 * unit(rng));
  std::vector<float> untouched(frames, 0.2f);
  refineWarpPath(lead, envelopeProfile(noise, frames), untouched, marks);
  for (float v : untouched) EXPECT_EQ(v, 0.2f);
  refineWarpPath(envelopeProfile(bumpyEnvelope(199, 0), 19), take, untouched, marks);
  for (float v : untouched) EXPECT_EQ(v, 0.2f);
}

// ---------------------------------------------------------------- render

AudioBuffer stereoNoise(double rate, std::size_t samples, std::uint32_t seed) {
  AudioBuffer a;
  a.sampleRate = rate;
  a.channels = 2;
  std::mt19937 rng(seed);
  a.left.resize(samples);
  a.right.resize(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    a.left[i] = static_cast<float>(unit(rng) - 0.5);
    a.right[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
  }
  return a;
}

TEST(VoraAlignRender, AConstantShiftMovesEveryChannelByThatShift) {
  const AudioBuffer take = stereoNoise(48000, 48000, 21);
  for (float s : {0.0f, 3.0f, -2.0f, 0.5f}) {
    SCOPED_TRACE(s);
    const std::vector<float> shift(90, s);
    AudioBuffer out;
    ASSERT_TRUE(renderAlignedTake(take, shift, out, quiet()));
    ASSERT_EQ(out.channels, 2);
    const auto expectedLength = static_cast<std::size_t>(std::ceil(std::max(48000.0 / 480.0 - s, 90.0) * 480.0));
    ASSERT_EQ(out.frames(), expectedLength);
    ASSERT_EQ(out.right.size(), expectedLength);
    const auto moved = static_cast<std::int64_t>(std::llround(s * 480.0));
    for (std::size_t i = 0; i < out.frames(); ++i) {
      const std::int64_t from = static_cast<std::int64_t>(i) + moved;
      const bool inside = from >= 0 && from < 48000;
      const float l = inside ? take.left[static_cast<std::size_t>(from)] : 0.0f;
      const float r = inside ? take.right[static_cast<std::size_t>(from)] : 0.0f;
      ASSERT_NEAR(out.left[i], l, 1e-6) << "sample " << i;
      ASSERT_NEAR(out.right[i], r, 1e-6) << "sample " << i;
    }
  }
}

// A 12 % stretch of a sustained tone: grains placed without the search would cancel one
// another wherever their phases disagree; with it the level stays even and the pitch
// stays put.
TEST(VoraAlignRender, AChangingShiftKeepsASustainedToneWhole) {
  const double rate = 48000;
  const AudioBuffer take = tone(rate, 3.0, 220.0, 0.5);
  std::vector<float> shift(250);
  for (std::size_t i = 0; i < shift.size(); ++i) shift[i] = -0.12f * static_cast<float>(i);
  AudioBuffer out;
  ASSERT_TRUE(renderAlignedTake(take, shift, out, quiet()));
  const double targetRms = 0.5 / std::sqrt(2.0);
  for (std::size_t w = 2; w + 2 < out.frames() / 2400; ++w) {
    double e = 0.0;
    for (std::size_t i = w * 2400; i < (w + 1) * 2400; ++i) e += static_cast<double>(out.left[i]) * out.left[i];
    EXPECT_NEAR(20.0 * std::log10(std::sqrt(e / 2400.0) / targetRms), 0.0, 0.5) << "window " << w;
  }
  // Zero crossings over a middle second count the pitch.
  int crossings = 0;
  for (std::size_t i = 48000; i < 96000; ++i) crossings += (out.left[i - 1] < 0.0f) != (out.left[i] < 0.0f);
  EXPECT_NEAR(crossings, 440, 4);
}

TEST(VoraAlignRender, RefusesTooLowARateEmptyInputAndCancels) {
  AudioBuffer out;
  const std::vector<float> shift(10, 0.0f);
  AudioBuffer low = tone(700, 1.0, 50.0, 0.5);  // a hop of 7 samples
  EXPECT_FALSE(renderAlignedTake(low, shift, out, quiet()));
  AudioBuffer just = tone(750, 1.0, 50.0, 0.5);  // 8 samples: the smallest hop rendered
  EXPECT_TRUE(renderAlignedTake(just, shift, out, quiet()));
  EXPECT_FALSE(renderAlignedTake(AudioBuffer{}, shift, out, quiet()));
  EXPECT_FALSE(renderAlignedTake(just, {}, out, quiet()));
  std::atomic<bool> stop{true};
  Progress view;
  view.stop = &stop;
  EXPECT_FALSE(renderAlignedTake(just, shift, out, view));
  EXPECT_EQ(out.frames(), 0u);
}

// ---------------------------------------------------------------- whole alignment

constexpr double kRate = 48000.0;

const std::vector<Note>& script() {
  static const std::vector<Note> notes = writeScript(2024, 7.0);
  return notes;
}

const AudioBuffer& leadVoice() {
  static const AudioBuffer voice = sing(script(), kRate, 7.0);
  return voice;
}

const Lead& leadOfVoice() {
  static const Lead lead = describeLeadOf(leadVoice());
  return lead;
}

TEST(VoraAlign, AnIdenticalTakeComesBackUnchangedWithAPerfectFit) {
  const Outcome o = align(leadOfVoice(), leadVoice());
  ASSERT_TRUE(o.ok) << o.message;
  EXPECT_TRUE(o.stats.aligned);
  EXPECT_EQ(o.stats.largestShiftMs, 0.0f);
  EXPECT_EQ(o.stats.medianShiftMs, 0.0f);
  EXPECT_EQ(o.stats.largestBehindMs, 0.0f);
  EXPECT_EQ(o.stats.largestAheadMs, 0.0f);
  EXPECT_EQ(o.stats.largestJump, 0.0f);
  EXPECT_NEAR(o.stats.fit, 1.0f, 1e-5);
  EXPECT_GT(o.stats.matchedFrames, 300);
  EXPECT_FLOAT_EQ(o.stats.leadSeconds, 7.0f);
  EXPECT_FLOAT_EQ(o.stats.takeSeconds, 7.0f);
  const AudioBuffer& take = leadVoice();
  ASSERT_GE(o.aligned.frames(), take.frames());
  for (std::size_t i = 0; i < take.frames(); ++i) ASSERT_NEAR(o.aligned.left[i], take.left[i], 1e-6) << i;
  for (std::size_t i = take.frames(); i < o.aligned.frames(); ++i) ASSERT_EQ(o.aligned.left[i], 0.0f);
}

TEST(VoraAlign, ATakeSungLateIsPulledOntoTheLead) {
  const Outcome o = align(leadOfVoice(), delayed(leadVoice(), 0.2));
  ASSERT_TRUE(o.ok) << o.message;
  EXPECT_NEAR(o.stats.largestBehindMs, 200.0f, 10.0f);
  EXPECT_NEAR(o.stats.medianShiftMs, 200.0f, 10.0f);
  EXPECT_LE(o.stats.largestAheadMs, 10.0f);
  EXPECT_GT(o.stats.fit, 0.9f);
  const auto& lead = leadVoice().left;
  const Peak p = peakLag(lead, o.aligned.left, 24000, 312000, 480);
  EXPECT_LE(std::abs(p.lag), 48) << "peak at " << p.lag << " samples";
  EXPECT_GT(p.coefficient, 0.95);
}

std::vector<double> driftingOnsets(std::size_t notes, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<double> out(notes);
  double d = 0.0;
  for (double& v : out) {
    d = std::clamp(d + between(rng, -0.025, 0.025), -0.06, 0.06);
    v = d;
  }
  return out;
}

// Where a note begins, in ms: walking back from its loudest millisecond near `startMs`
// to the first one below 30 % of it.
int onsetMs(const std::vector<float>& env, int startMs) {
  int peak = startMs - 40;
  for (int i = startMs - 40; i < startMs + 100; ++i) {
    if (env[static_cast<std::size_t>(i)] > env[static_cast<std::size_t>(peak)]) peak = i;
  }
  int i = peak;
  while (i > startMs - 100 && env[static_cast<std::size_t>(i - 1)] >= 0.3f * env[static_cast<std::size_t>(peak)]) --i;
  return i;
}

// A double with its own timing (a drift of up to 60 ms either way), pitch and noise: after
// alignment every note starts where the lead's does.
TEST(VoraAlign, ADoubleWithDriftingTimingFollowsTheLeadNoteByNote) {
  Performance how;
  how.onsetShift = driftingOnsets(script().size(), 77);
  how.detune = 1.006;
  how.noiseSeed = 2;
  const AudioBuffer take = sing(script(), kRate, 7.0, how);
  const Outcome o = align(leadOfVoice(), take);
  ASSERT_TRUE(o.ok) << o.message;

  const std::vector<float> leadEnv = blockEnvelope(leadVoice());
  const std::vector<float> takeEnv = blockEnvelope(take);
  const std::vector<float> outEnv = blockEnvelope(o.aligned);
  double errorSum = 0.0, driftSum = 0.0;
  int worst = 0;
  for (std::size_t i = 0; i < script().size(); ++i) {
    const int start = static_cast<int>(std::lround(script()[i].start * 1000.0));
    const int leadOnset = onsetMs(leadEnv, start);
    const int error = onsetMs(outEnv, start) - leadOnset;
    driftSum += std::abs(onsetMs(takeEnv, start) - leadOnset);
    errorSum += std::abs(error);
    worst = std::max(worst, std::abs(error));
  }
  // The warp is smoothed over about 150 ms, so a note whose drift differs sharply from its
  // neighbours' keeps a few ms of it.
  const auto notes = static_cast<double>(script().size());
  EXPECT_LE(worst, 10);
  EXPECT_LE(errorSum / notes, 5.0);
  EXPECT_GE(driftSum / notes, 12.0);  // the drift is large enough to matter
  const double behind = *std::max_element(how.onsetShift.begin(), how.onsetShift.end()) * 1000.0;
  const double ahead = -*std::min_element(how.onsetShift.begin(), how.onsetShift.end()) * 1000.0;
  EXPECT_NEAR(o.stats.largestBehindMs, behind, 15.0);
  EXPECT_NEAR(o.stats.largestAheadMs, ahead, 15.0);
  EXPECT_GT(o.stats.fit, 0.5f);
  // The slope limit of 0.3 frames per frame; the float steps may round a hair above it.
  EXPECT_GT(o.stats.largestJump, 0.0f);
  EXPECT_LE(o.stats.largestJump, 30.0f + 1e-3f);
}

TEST(VoraAlign, RepeatedRunsAreBitIdentical) {
  Performance how;
  how.onsetShift = driftingOnsets(script().size(), 5);
  how.noiseSeed = 3;
  const AudioBuffer take = sing(script(), kRate, 7.0, how);
  const Outcome a = align(leadOfVoice(), take);
  const Outcome b = align(leadOfVoice(), take);
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(std::memcmp(&a.stats, &b.stats, sizeof a.stats), 0);
  ASSERT_EQ(a.aligned.frames(), b.aligned.frames());
  EXPECT_EQ(std::memcmp(a.aligned.left.data(), b.aligned.left.data(), a.aligned.frames() * sizeof(float)), 0);
}

TEST(VoraAlign, ASilentTakeMatchesNothingAndComesBackUnchanged) {
  // Steady low noise: no frame stands 12 dB above the quietest tenth, so none is active.
  AudioBuffer take;
  take.sampleRate = kRate;
  take.channels = 1;
  std::mt19937 rng(4);
  take.left.resize(static_cast<std::size_t>(5.0 * kRate));
  for (float& s : take.left) s = static_cast<float>(1e-4 * (2.0 * unit(rng) - 1.0));
  const Outcome o = align(leadOfVoice(), take);
  ASSERT_TRUE(o.ok) << o.message;
  EXPECT_EQ(o.stats.matchedFrames, 0);
  EXPECT_EQ(o.stats.largestShiftMs, 0.0f);
  EXPECT_EQ(o.stats.largestJump, 0.0f);
  EXPECT_EQ(o.stats.fit, 0.0f);
  for (std::size_t i = 0; i < take.frames(); ++i) ASSERT_NEAR(o.aligned.left[i], take.left[i], 1e-6) << i;
}

// A largest shift of 0.05 s still searches 10 frames: an 80 ms delay is found, and a
// 300 ms one is held at 100 ms.
TEST(VoraAlign, TheBandIsNeverNarrowerThanTenFrames) {
  EXPECT_EQ(alignBandFrames(0.05f), 10);
  EXPECT_EQ(alignBandFrames(1.5f), 150);
  const Outcome near = align(leadOfVoice(), delayed(leadVoice(), 0.08), 0.05f);
  ASSERT_TRUE(near.ok) << near.message;
  EXPECT_NEAR(near.stats.medianShiftMs, 80.0f, 5.0f);
  const Outcome far = align(leadOfVoice(), delayed(leadVoice(), 0.3), 0.05f);
  ASSERT_TRUE(far.ok) << far.message;
  EXPECT_LE(far.stats.largestShiftMs, 100.0f + 1e-3f);
}

TEST(VoraAlign, EachFailureHasItsSentence) {
  AudioBuffer empty;
  AudioBuffer veryLowRate = tone(40, 10.0, 3.0, 0.5);   // no 10 ms hop at all
  AudioBuffer oneFrame = tone(kRate, 0.005, 300.0, 0.5);
  AudioBuffer lowRate = tone(700, 5.0, 110.0, 0.5);     // a hop of 7 samples
  const Lead good = leadOfVoice();
  Lead oneFrameLead = describeLeadOf(oneFrame);
  struct Case {
    const char* name;
    const Lead* lead;
    const AudioBuffer* take;
    const char* message;
  };
  const Lead invalid{};
  const Case cases[] = {
      {"invalid lead profile", &invalid, &leadVoice(), zuzo::texts::kAlignLeadUnreadable},
      {"take without samples", &good, &empty, zuzo::texts::kAlignNothingToAlign},
      {"take that cannot be described", &good, &veryLowRate, zuzo::texts::kAlignTakeNotDescribed},
      {"single-frame take", &good, &oneFrame, zuzo::texts::kAlignNoMatch},
      {"single-frame lead", &oneFrameLead, &leadVoice(), zuzo::texts::kAlignNoMatch},
      {"hop too short to render", &good, &lowRate, zuzo::texts::kAlignNotRendered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = align(*c.lead, *c.take);
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.stats.aligned);
    EXPECT_EQ(o.message, c.message);
  }
}

TEST(VoraAlign, ACancelledAlignmentFailsWithoutASentence) {
  for (bool viaStop : {false, true}) {
    SCOPED_TRACE(viaStop ? "stop" : "cancel");
    std::atomic<bool> raised{true};
    std::atomic<float> progress{0.0f};
    Progress view;
    view.progress = &progress;
    (viaStop ? view.stop : view.cancel) = &raised;
    view.base = 0.04f;
    view.span = 0.10f;
    const Outcome o = align(leadOfVoice(), delayed(leadVoice(), 0.1), 1.5f, view);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.message.empty());
    EXPECT_FALSE(o.stats.aligned);
    EXPECT_FLOAT_EQ(progress.load(), 0.04f);
    // An invalid lead is reported only when no flag is raised either.
    const Lead invalid{};
    const Outcome bad = align(invalid, leadVoice(), 1.5f, view);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.message.empty());
  }
}

TEST(VoraAlign, ProgressStaysInsideTheGivenShareAndEndsNearItsTop) {
  std::atomic<float> progress{0.0f};
  Progress view;
  view.progress = &progress;
  view.base = 0.04f;
  view.span = 0.10f;
  const Outcome o = align(leadOfVoice(), delayed(leadVoice(), 0.1), 1.5f, view);
  ASSERT_TRUE(o.ok);
  EXPECT_GT(progress.load(), 0.04f + 0.10f * 0.65f);
  EXPECT_LE(progress.load(), 0.14f + 1e-6f);
}

// Real speech: an espeak-ng sentence as the lead; the take is the same sentence
// stretched 3 % slower by sox and started 120 ms late, so the shift grows across it.
TEST(VoraAlign, SpeechStretchedBySoxIsBroughtBackOnTime) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string dir = test::makeTempFolder("align-speech");
  const std::string leadPath = dir + "/lead.wav", takePath = dir + "/take.wav";
  ASSERT_EQ(test::runCommand("espeak-ng -s 140 -w '" + leadPath +
                             "' 'Timing a second voice to the first one takes patience, "
                             "a steady hand and a good pair of ears.' >/dev/null 2>&1"),
            0);
  ASSERT_EQ(test::runCommand("sox '" + leadPath + "' '" + takePath + "' tempo -s 0.97 pad 0.12 >/dev/null 2>&1"), 0);
  AudioBuffer lead, take;
  AudioFileInfo info;
  std::string error;
  ASSERT_TRUE(readAudioFile(leadPath, lead, info, error, nullptr, 1200.0)) << error;
  ASSERT_TRUE(readAudioFile(takePath, take, info, error, nullptr, 1200.0)) << error;
  const Lead described = describeLeadOf(lead);
  const Outcome o = align(described, take);
  ASSERT_TRUE(o.ok) << o.message;
  const double seconds = static_cast<double>(lead.frames()) / lead.sampleRate;
  EXPECT_NEAR(o.stats.largestBehindMs, 120.0 + 30.0 * seconds, 40.0);
  EXPECT_GT(o.stats.fit, 0.4f);

  const std::vector<float> leadEnv = blockEnvelope(lead);
  const std::vector<float> outEnv = blockEnvelope(o.aligned);
  const std::vector<float> takeEnv = blockEnvelope(take);
  for (double at = 0.5; at + 1.0 < seconds; at += 0.5) {
    SCOPED_TRACE(at);
    const auto from = static_cast<std::size_t>(at * 1000.0);
    const Peak after = peakLag(leadEnv, outEnv, from, from + 500, 250);
    const Peak before = peakLag(leadEnv, takeEnv, from, from + 500, 400);
    EXPECT_LE(std::abs(after.lag), 6);
    EXPECT_GE(before.lag, 100);
  }
}

}  // namespace
}  // namespace zd::prep
