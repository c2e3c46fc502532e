// Low end, tone EQ, build-up cuts and phase rotation. Filters are held against
// closed-form responses evaluated here (the all-pass section from its own
// formula, the designed biquads through their transfer functions), spectra
// against naive DFTs, and the histogram peak measure against a sorted list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/sound/BuildUps.hpp"
#include "zuzo/measure/LowEnd.hpp"
#include "zuzo/sound/PhaseRotation.hpp"
#include "zuzo/sound/ToneEq.hpp"
#include "zuzo/measure/VoiceTrack.hpp"

namespace {

using zd::AudioBuffer;

constexpr double kPi = 3.14159265358979323846;

// A buzzy tone: in-phase harmonics of f0 (a peaky wave that an all-pass can
// flatten) under a slow envelope.
std::vector<float> buzz(double rate, double seconds, double f0, double level) {
  const auto n = static_cast<std::size_t>(seconds * rate);
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0.0;
    for (int h = 1; h <= 10; ++h) v += std::cos(2.0 * kPi * f0 * h * t) / h;
    x[i] = static_cast<float>(level * (0.4 + 0.6 * std::fabs(std::sin(2.0 * kPi * 1.5 * t))) * v);
  }
  return x;
}

std::vector<float> whiteNoise(std::size_t n, float sigma, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, sigma);
  std::vector<float> x(n);
  for (auto& v : x) v = d(rng);
  return x;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

std::complex<double> naiveDft(const std::vector<float>& x, double w) {
  std::complex<double> sum = 0.0;
  const std::complex<double> step = std::polar(1.0, -w);
  std::complex<double> rot = 1.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    sum += static_cast<double>(x[n]) * rot;
    rot *= step;
    if ((n & 1023) == 1023) rot = std::polar(1.0, -w * static_cast<double>(n + 1));  // keep the phasor exact
  }
  return sum;
}

// ---- Phase rotation ----

// The peak measure from a sorted list: the n-th largest magnitude, n = max(1,
// len / 10000), read back at the centre of its histogram bin.
double sortedPeakMeasure(const std::vector<float>& x, float ref) {
  std::vector<float> mags(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) mags[i] = std::fabs(x[i]);
  std::sort(mags.begin(), mags.end(), std::greater<float>());
  const std::size_t n = std::max<std::size_t>(1, x.size() / 10000);
  const double bin = std::min(std::floor(static_cast<double>(mags[n - 1]) * 1023.5 / ref), 2047.0);
  const double level = (bin + 0.5) * ref / 1023.5;
  return (20.0 * std::log10(mags[0]) + 20.0 * std::log10(level)) / 2.0;
}

TEST(VoraTonePhase, PeakMeasureAgreesWithASortedList) {
  std::vector<std::vector<float>> signals;
  // Lengths around the 10000-sample steps of the top-0.01 % count.
  for (std::size_t len : {5u, 9999u, 10000u, 20001u, 123457u}) {
    signals.push_back(whiteNoise(len, 0.2f, static_cast<unsigned>(len)));
  }
  // Orders that move the loudest samples to the end or the start, and a burst
  // after a long quiet stretch.
  std::vector<float> rising = whiteNoise(30001, 0.2f, 3);
  std::sort(rising.begin(), rising.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  signals.push_back(rising);
  signals.emplace_back(rising.rbegin(), rising.rend());
  std::vector<float> burst = whiteNoise(50000, 0.001f, 4);
  for (std::size_t i = 49000; i < burst.size(); ++i) burst[i] *= 300.0f;
  signals.push_back(burst);
  for (const auto& x : signals) {
    const float ref = 0.45f;
    const zd::prep::PeakPercentile p = zd::prep::peakPercentileDb(x, ref);
    EXPECT_NEAR(p.measureDb, sortedPeakMeasure(x, ref), 1e-4) << x.size();
    float peak = 0.0f;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(p.samplePeakDb, 20.0 * std::log10(peak), 1e-4) << x.size();
  }
}

TEST(VoraTonePhase, PeakMeasureEdges) {
  // Every sample at the reference lands in bin 1023, whose centre is the reference.
  std::vector<float> x(5000, 0.5f);
  for (std::size_t i = 0; i < x.size(); i += 2) x[i] = -0.5f;
  EXPECT_NEAR(zd::prep::peakPercentileDb(x, 0.5f).measureDb, 20.0 * std::log10(0.5), 1e-5);
  // Far above the reference everything shares the top bin; silence reads at the floor.
  const std::vector<float> loud(100, 4.0f);
  EXPECT_NEAR(zd::prep::peakPercentileDb(loud, 0.5f).measureDb,
              (20.0 * std::log10(4.0) + 20.0 * std::log10(2047.5 * 0.5 / 1023.5)) / 2.0, 1e-5);
  const std::vector<float> silent(100, 0.0f);
  const auto s = zd::prep::peakPercentileDb(silent, 0.5f);
  EXPECT_NEAR(s.samplePeakDb, -300.0, 1e-3);
  EXPECT_NEAR(s.measureDb, (-300.0 + 20.0 * std::log10(0.5 * 0.5 / 1023.5)) / 2.0, 1e-3);
}

TEST(VoraTonePhase, LongTakesAreJudgedOnTheirLoudestSeconds) {
  const double rate = 1000.0;  // one-second blocks of 1000 samples keep the fixture small
  // Block b holds one spike of (b % 70 + 1) / 100 at its middle; every other sample is 0.001.
  auto make = [&](std::size_t n) {
    std::vector<float> x(n, 0.001f);
    for (std::size_t b = 0; b * 1000 < n; ++b) x[std::min(n - 1, b * 1000 + 500)] = static_cast<float>(b % 70 + 1) / 100;
    return x;
  };
  std::vector<float> excerpt;
  const std::vector<float> exact = make(70000);
  zd::prep::headroomExcerpt(exact, rate, excerpt);
  EXPECT_TRUE(sameBits(excerpt, exact));

  const std::vector<float> longer = make(70001);  // the extra sample is block 70's, a partial block
  zd::prep::headroomExcerpt(longer, rate, excerpt);
  ASSERT_EQ(excerpt.size(), 60u * 1100u);  // blocks 10..69, each with its 100 samples before
  for (int r = 0; r < 60; ++r) {
    const int block = 69 - r;  // descending peaks
    const std::size_t at = static_cast<std::size_t>(r) * 1100;
    EXPECT_EQ(excerpt[at + 600], longer[static_cast<std::size_t>(block) * 1000 + 500]) << r;
    for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(excerpt[at + k], 0.001f * k / 10.0f) << r << ' ' << k;
    EXPECT_EQ(excerpt[at + 10], 0.001f);
  }
}

TEST(VoraTonePhase, KeepsTheShortestDelayThatWinsEnough) {
  using zd::prep::RotationTrial;
  // Ten trials in trial order; only the headroom values differ between the cases.
  auto trials = [](std::vector<float> won) {
    std::vector<RotationTrial> t;
    const double f[10] = {100, 150, 150, 220, 220, 220, 330, 330, 330, 330};
    const int k[10] = {1, 1, 2, 1, 2, 3, 1, 2, 3, 4};
    for (int i = 0; i < 10; ++i) {
      t.push_back({f[i], k[i], won[static_cast<std::size_t>(i)], static_cast<float>(k[i] * 450.1538410411167 / f[i])});
    }
    return t;
  };
  struct Case {
    const char* what;
    std::vector<float> won;
    float needed;
    int expected;
  };
  const Case cases[] = {
      // best 2.0, need 0.5: threshold 0.7, so 330 Hz x1 (0.8 dB, 1.36 ms) beats 100 Hz (2.0 dB, 4.5 ms)
      {"prefers the short delay", {2.0f, 0, 0, 0, 0, 0, 0.8f, 0, 0, 0}, 0.5f, 6},
      // need 3: threshold min(3.2, 1.7) = 1.7, which only 100 Hz reaches
      {"asks for best - 0.3", {2.0f, 0, 0, 0, 0, 0, 1.69f, 0, 0, 0}, 3.0f, 0},
      {"reaches exactly the threshold", {2.0f, 0, 0, 0, 0, 0, 1.7f, 0, 0, 0}, 3.0f, 6},
      {"best under 1 dB", {0.99f, 0.5f, 0, 0, 0, 0, 0.9f, 0, 0, 0}, 0.1f, -1},
      {"nothing won", {-1, -2, 0, 0, 0, 0, 0, 0, 0, 0}, 0.5f, -1},
      // 150 x2 and 100 x1 are 6.0 and 4.5 ms, 220 x2 is 4.09: the shortest qualifying
      {"several qualify", {1.5f, 0, 1.5f, 0, 1.5f, 0, 0.2f, 0, 0, 0}, 0.5f, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(zd::prep::chooseRotationTrial(trials(c.won), c.needed), c.expected) << c.what;
  // Equal delays: the earlier trial.
  std::vector<RotationTrial> tie = {{100, 1, 2.0f, 3.0f}, {150, 1, 2.0f, 3.0f}};
  EXPECT_EQ(zd::prep::chooseRotationTrial(tie, 0.5f), 0);
}

TEST(VoraTonePhase, TrialsEqualCascadesRunOneAfterAnother) {
  // Bit for bit, on noise too, where every sample's rounding between sections
  // shows in the peak, and on takes shorter than the cascades are deep.
  struct Case { const char* what; double rate; std::vector<float> x; };
  const Case cases[] = {
      {"buzz", 44100.0, buzz(44100.0, 3.0, 97.0, 0.2)},
      {"noise", 48000.0, whiteNoise(1000, 0.3f, 1000)},
      {"noise with a NaN", 48000.0, [] { auto x = whiteNoise(3000, 0.3f, 7); x[1500] = NAN; return x; }()},
      {"one sample", 48000.0, {0.5f}},
      {"three samples", 48000.0, {0.5f, -0.25f, 0.125f}},
      {"six samples", 48000.0, whiteNoise(6, 0.3f, 6)},
  };
  for (const Case& c : cases) {
    std::vector<zd::prep::RotationTrial> trials;
    zd::prep::measureRotationTrials(c.x, c.rate, trials);
    ASSERT_EQ(trials.size(), 10u) << c.what;
    float ref = 0.0f;
    for (float v : c.x) ref = std::max(ref, std::fabs(v));
    const float before = zd::prep::peakPercentileDb(c.x, ref).measureDb;
    std::size_t t = 0;
    for (double f : zd::prep::kRotationFrequencies) {
      std::vector<float> y = c.x;
      for (int k = 1; k <= 4 && k * 450.1538410411167 / f <= 6.2; ++k, ++t) {
        zd::prep::applyRotation(y, c.rate, f, 1);
        ASSERT_LT(t, trials.size());
        EXPECT_EQ(trials[t].frequencyHz, f);
        EXPECT_EQ(trials[t].sections, k);
        EXPECT_FLOAT_EQ(trials[t].delayMs, static_cast<float>(k * 450.1538410411167 / f));
        EXPECT_EQ(trials[t].headroomDb, before - zd::prep::peakPercentileDb(y, ref).measureDb)
            << c.what << ' ' << f << ' ' << k;
      }
    }
    EXPECT_EQ(t, 10u);  // 1 + 2 + 3 + 4 sections within 6.2 ms
  }
  std::vector<zd::prep::RotationTrial> trials;
  const std::vector<float> silent(1000, 0.0f);
  zd::prep::measureRotationTrials(silent, 48000.0, trials);
  EXPECT_TRUE(trials.empty());
}

// The section from its own formula: H(z) = (b0 + b1 z^-1 + z^-2) / (1 + b1 z^-1 + b0 z^-2).
std::complex<double> allPassResponse(double f, double rate, double w) {
  const double w0 = 2.0 * kPi * f / rate;
  const double alpha = 0.7071135624381276 * std::sin(w0);
  const double b0 = (1.0 - alpha) / (1.0 + alpha);
  const double b1 = -2.0 * std::cos(w0) / (1.0 + alpha);
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
  return (b0 + b1 * z1 + z2) / (1.0 + b1 * z1 + b0 * z2);
}

// What follows a rotation sees every rotated sample once, in order, and the rotation is
// the one it gives alone.
TEST(VoraTonePhase, WhatFollowsTheRotationSeesItsPiecesInOrder) {
  const std::vector<float> x = whiteNoise(200001, 0.1f, 9);
  std::vector<float> alone = x;
  zd::prep::applyRotation(alone, 48000.0, 220.0, 3);
  std::vector<float> followed = x;
  std::vector<float> seen;
  zd::prep::applyRotation(followed, 48000.0, 220.0, 3,
                          [&seen](const float* p, std::int64_t n) { seen.insert(seen.end(), p, p + n); });
  EXPECT_EQ(followed, alone);
  EXPECT_EQ(seen, alone);
}

TEST(VoraTonePhase, RotationLeavesTheWhiteNoiseSpectrumAlone) {
  const double rate = 48000.0;
  std::vector<float> x = whiteNoise(1 << 15, 0.1f, 5);
  x.resize(1 << 16, 0.0f);  // room for the filters' tails: the DFT then sees the whole response
  const double n = static_cast<double>(x.size());
  struct Case { double f; int sections; };
  for (const Case c : {Case{100.0, 1}, Case{150.0, 2}, Case{220.0, 3}, Case{330.0, 4}}) {
    std::vector<float> y = x;
    zd::prep::applyRotation(y, rate, c.f, c.sections);
    double worstDb = 0.0, worstPhase = 0.0;
    for (int i = 0; i < 48; ++i) {
      const double bin = std::round(std::pow(2.0, 2.0 + 13.5 * i / 47.0));  // 3 Hz .. 17 kHz
      const double w = 2.0 * kPi * bin / n;
      const std::complex<double> ratio = naiveDft(y, w) / naiveDft(x, w);
      worstDb = std::max(worstDb, std::fabs(20.0 * std::log10(std::abs(ratio))));
      worstPhase = std::max(worstPhase, std::abs(ratio - std::pow(allPassResponse(c.f, rate, w), c.sections)));
    }
    EXPECT_LT(worstDb, 0.01) << c.f;
    EXPECT_LT(worstPhase, 1e-4) << c.f;  // and the phase is that of the section's own formula
  }
}

TEST(VoraTonePhase, StereoTakeIsRotatedAlikeInBothChannels) {
  const double rate = 48000.0;
  AudioBuffer a;
  a.sampleRate = rate;
  a.channels = 2;
  a.left = buzz(rate, 4.0, 110.0, 0.3);
  a.right = a.left;
  for (auto& v : a.right) v *= 0.5f;  // exact in float, and the filter is linear
  const AudioBuffer source = a;

  std::vector<float> mono;
  for (std::size_t i = 0; i < a.left.size(); ++i) mono.push_back((a.left[i] + a.right[i]) * 0.5f);
  std::vector<zd::prep::RotationTrial> trials;
  zd::prep::measureRotationTrials(mono, rate, trials);
  // A need this large keeps a cascade of two sections, so the rounding between
  // sections is compared too.
  constexpr float kNeed = 30.0f;
  const int kept = zd::prep::chooseRotationTrial(trials, kNeed);
  ASSERT_GE(kept, 0);
  ASSERT_GE(trials[static_cast<std::size_t>(kept)].sections, 2);

  const float won = zd::prep::phaseRotateForHeadroom(a, kNeed);
  EXPECT_EQ(won, trials[static_cast<std::size_t>(kept)].headroomDb);
  EXPECT_GE(won, 1.0f);
  std::vector<float> expected = source.left;
  zd::prep::applyRotation(expected, rate, trials[static_cast<std::size_t>(kept)].frequencyHz,
                          trials[static_cast<std::size_t>(kept)].sections);
  EXPECT_TRUE(sameBits(a.left, expected));
  for (std::size_t i = 0; i < a.left.size(); ++i) ASSERT_EQ(a.right[i], 0.5f * a.left[i]) << i;

  // The won headroom is really there in the rotated take.
  float ref = 0.0f;
  for (float v : mono) ref = std::max(ref, std::fabs(v));
  std::vector<float> after;
  for (std::size_t i = 0; i < a.left.size(); ++i) after.push_back((a.left[i] + a.right[i]) * 0.5f);
  EXPECT_NEAR(zd::prep::peakPercentileDb(mono, ref).measureDb - zd::prep::peakPercentileDb(after, ref).measureDb, won,
              0.01);
}

TEST(VoraTonePhase, NothingToWinLeavesTheTakeUntouched) {
  const double rate = 48000.0;
  AudioBuffer sine;
  sine.sampleRate = rate;
  sine.channels = 1;
  for (int i = 0; i < 96000; ++i) sine.left.push_back(static_cast<float>(0.5 * std::sin(2.0 * kPi * 440.0 * i / rate)));
  AudioBuffer silent;
  silent.sampleRate = rate;
  silent.channels = 2;
  silent.left.assign(48000, 0.0f);
  silent.right.assign(48000, 0.0f);
  AudioBuffer empty;
  for (AudioBuffer* a : {&sine, &silent, &empty}) {
    const AudioBuffer before = *a;
    EXPECT_EQ(zd::prep::phaseRotateForHeadroom(*a, 3.0f), 0.0f);  // a phase shift cannot lower a sine
    EXPECT_TRUE(sameBits(a->left, before.left));
    EXPECT_TRUE(sameBits(a->right, before.right));
  }
}

// ---- Low-end profile ----

// A valid analysis on the analyzer's semitone grid from 50 Hz, with the tone
// spectrum given per band.
template <class Tone>
zd::analysis::TakeAnalysis analysisWith(double rate, float f0Median, float f0P10, Tone tone) {
  zd::analysis::TakeAnalysis a;
  a.valid = true;
  a.sampleRate = rate;
  for (int k = 0; 50.0 * std::pow(2.0, k / 12.0) <= std::min(0.46 * rate, 20000.0); ++k) {
    a.bandCentres.push_back(static_cast<float>(50.0 * std::pow(2.0, k / 12.0)));
    a.toneSpectrum.push_back(tone(a.bandCentres.back()));
  }
  a.f0Median = f0Median;
  a.f0P10 = f0P10;
  a.upperLimit = 11000.0f;
  return a;
}

float target(float f) { return zd::thirdOctaveCurveAt(zd::prep::kToneTarget, f); }
float ceiling(float f) { return zd::thirdOctaveCurveAt(zd::prep::kToneCeiling, f); }

TEST(VoraToneLowEnd, LowMidBandFollowsThePitch) {
  struct Case { float f0Median, f0P10; float f0, lowF0, lo, hi; bool found; };
  const Case cases[] = {
      {150, 130, 150, 119.6f, 285, 510, true},
      {300, 280, 300, 257.6f, 570, 760, false},  // 760 / 570 = 1.33: too narrow
      {100, 40, 100, 92, 190, 480, true},         // f0P10 under 50: lowF0 from f0
      {40, 30, 150, 138, 285, 510, true},         // no usable pitch: 150 Hz
      {80, 60, 80, 70, 170, 480, true},           // lowF0 and the band's lower edge at their floors
      {275, 260, 275, 239.2f, 522.5f, 760, true}, // just under 760 / (1.45 x 1.9) = 275.9 Hz
      {276, 260, 276, 239.2f, 524.4f, 760, false},
  };
  for (const auto& c : cases) {
    const auto p = zd::prep::lowEndProfile(analysisWith(48000, c.f0Median, c.f0P10, [](float) { return 0.0f; }));
    ASSERT_TRUE(p.valid);
    EXPECT_FLOAT_EQ(p.f0, c.f0) << c.f0Median;
    EXPECT_NEAR(p.lowF0, c.lowF0, 1e-3) << c.f0Median;
    EXPECT_NEAR(p.bandLoHz, c.lo, 1e-3) << c.f0Median;
    EXPECT_NEAR(p.bandHiHz, c.hi, 1e-3) << c.f0Median;
    EXPECT_EQ(p.bandFound, c.found) << c.f0Median;
    EXPECT_EQ(p.upperLimit, 11000.0f);
  }
}

TEST(VoraToneLowEnd, LevelsAreRelativeToTheMidBandAndExcessIsOverTheTarget) {
  // 10 dB everywhere, 16 dB on the bands within 630..2500 Hz (both ends included), and
  // the target + 3 dB inside the low-mid band of a 150 Hz voice (285..510 Hz).
  zd::analysis::TakeAnalysis a = analysisWith(48000, 150, 140, [](float f) {
    if (f >= 285.0f && f <= 510.0f) return 16.0f + target(f) + 3.0f;
    return f >= 630.0f && f <= 2500.0f ? 16.0f : 10.0f;
  });
  a.bandCentres[0] = 630.0f;   // the band edges themselves count
  a.toneSpectrum[0] = 16.0f;
  a.bandCentres[1] = 2500.0f;
  a.toneSpectrum[1] = 16.0f;
  a.bandCentres[2] = 2500.5f;  // just outside: would pull the mean down
  const auto p = zd::prep::lowEndProfile(a);
  ASSERT_TRUE(p.valid);
  ASSERT_EQ(p.bandFreqs.size(), a.bandCentres.size());
  EXPECT_FLOAT_EQ(p.relLevelsDb[0], 0.0f);
  EXPECT_FLOAT_EQ(p.relLevelsDb[2], -6.0f);
  EXPECT_NEAR(p.bandExcessDb, 3.0f, 1e-5);
}

TEST(VoraToneLowEnd, WithoutAValidAnalysisOrAMidBandTheProfileIsNotValid) {
  zd::analysis::TakeAnalysis invalid = analysisWith(48000, 150, 140, [](float) { return 0.0f; });
  invalid.valid = false;
  zd::analysis::TakeAnalysis high = analysisWith(48000, 150, 140, [](float) { return 0.0f; });
  for (auto& f : high.bandCentres) f += 2500.0f;  // the grid starts above 2500 Hz
  zd::analysis::TakeAnalysis none;
  none.valid = true;
  for (const auto* a : {&invalid, &high, &none}) {
    const auto p = zd::prep::lowEndProfile(*a);
    EXPECT_FALSE(p.valid);
    EXPECT_TRUE(p.bandFreqs.empty());
    EXPECT_EQ(p.f0, 150.0f);
    EXPECT_EQ(p.bandLoHz, 250.0f);
    EXPECT_FALSE(p.bandFound);
  }
}

// A track of `frames` frames with every vector sized and nothing marked.
zd::prep::VoiceTrack emptyTrack(int frames, int hop) {
  zd::prep::VoiceTrack t;
  t.hop = hop;
  t.frameCount = frames;
  const auto n = static_cast<std::size_t>(frames);
  t.levelDb.assign(n, -120.0f);
  t.f0Hz.assign(n, 0.0f);
  t.aperiodicity.assign(n, 1.0f);
  t.hfRatio.assign(n, 0.0f);
  for (auto* marks : {&t.active, &t.voiced, &t.sibilant, &t.voiceRegion, &t.breath, &t.click, &t.loudEvent}) {
    marks->assign(n, 0);
  }
  t.phraseIndex.assign(n, -1);
  return t;
}

void markRegion(zd::prep::VoiceTrack& t, int from, int to) {
  for (int i = from; i < to; ++i) t.voiceRegion[static_cast<std::size_t>(i)] = 1;
}

TEST(VoraToneLowEnd, VoicedAudioKeepsTheVoiceWithItsMarginsAndFadesTheJoins) {
  const int hop = 10;
  std::vector<float> mono(10000);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 1.0f + static_cast<float>(i % 7);
  // Two passages 200 frames apart: frames [225, 385) and [435, 595) are kept.
  zd::prep::VoiceTrack t = emptyTrack(1000, hop);
  markRegion(t, 300, 310);
  markRegion(t, 510, 520);
  std::vector<float> out;
  ASSERT_TRUE(zd::prep::collectVoicedAudio(mono, t, out));
  ASSERT_EQ(out.size(), 3200u);
  struct Piece { std::size_t at, from, length; };
  for (const Piece p : {Piece{0, 2250, 1600}, Piece{1600, 4350, 1600}}) {
    for (std::size_t m = 0; m < p.length; ++m) {
      const std::size_t edge = std::min(m, p.length - 1 - m);
      const float g = edge < 10 ? static_cast<float>(edge) / 10.0f : 1.0f;  // one frame's worth of samples
      ASSERT_EQ(out[p.at + m], mono[p.from + m] * g) << p.at << ' ' << m;
    }
  }

  // A piece cut short by the end of the signal (15 samples) is faded over half its length.
  zd::prep::VoiceTrack end = emptyTrack(1000, hop);
  markRegion(end, 999, 1000);
  std::vector<float> shortMono(mono.begin(), mono.begin() + 924 * hop + 15);
  ASSERT_TRUE(zd::prep::collectVoicedAudio(shortMono, end, out));
  ASSERT_EQ(out.size(), 15u);
  for (std::size_t m = 0; m < 15; ++m) {
    const std::size_t edge = std::min(m, 14 - m);
    const float g = edge < 7 ? static_cast<float>(edge) / 10.0f : 1.0f;
    EXPECT_EQ(out[m], shortMono[9240 + m] * g) << m;
  }
}

TEST(VoraToneLowEnd, VoicedAudioGivesUpWhenTheVoiceCoversNinetyPercent) {
  const std::vector<float> mono(10000, 0.5f);
  struct Case { const char* what; int from, to; bool collected; };
  const Case cases[] = {
      {"899 of 1000 frames kept", 76, 825, true},
      {"900 of 1000 frames kept", 75, 825, false},
      {"95 % voice", 0, 950, false},
      {"no voice", 0, 0, false},
  };
  for (const auto& c : cases) {
    zd::prep::VoiceTrack t = emptyTrack(1000, 10);
    markRegion(t, c.from, c.to);
    std::vector<float> out = {42.0f};
    EXPECT_EQ(zd::prep::collectVoicedAudio(mono, t, out), c.collected) << c.what;
    if (!c.collected) {
      EXPECT_EQ(out, std::vector<float>{42.0f}) << c.what;  // left as it was
    }
  }
  zd::prep::VoiceTrack t = emptyTrack(1000, 10);
  markRegion(t, 100, 110);
  std::vector<float> out;
  EXPECT_FALSE(zd::prep::collectVoicedAudio({}, t, out));
  EXPECT_FALSE(zd::prep::collectVoicedAudio(mono, emptyTrack(0, 10), out));
}

// A band-found profile of a 150 Hz voice: low mids 285..510 Hz.
zd::prep::LowEndProfile lowMidProfile() {
  return zd::prep::lowEndProfile(analysisWith(48000, 150, 140, [](float) { return 0.0f; }));
}

// The figure of a flat spectrum, from the band rule alone: every band's level is
// 10 log10(fc) plus one constant, which cancels between the two bands.
double flatSpectrumFigure(double lo, double hi) {
  auto mean = [](double from, double to) {
    double sum = 0.0;
    int n = 0;
    for (int k = 0; from * std::pow(2.0, k / 12.0) <= to; ++k, ++n) {
      const double fc = from * std::pow(2.0, k / 12.0);
      sum += 10.0 * std::log10(fc) - target(static_cast<float>(fc));
    }
    return n > 0 ? sum / n : 0.0;
  };
  return mean(lo, 1.0001 * hi) - mean(630.0, 2500.25);
}

TEST(VoraToneLowEnd, LowMidsOfWhiteNoiseFollowTheTargetCurve) {
  const double rate = 48000.0;
  const int hop = 480;
  std::vector<float> noise = whiteNoise(static_cast<std::size_t>(30 * rate), 0.1f, 9);
  zd::prep::VoiceTrack t = emptyTrack(static_cast<int>(noise.size() / hop), hop);
  std::fill(t.voiced.begin(), t.voiced.end(), 1);
  const auto p = lowMidProfile();
  const float figure = zd::prep::longTermSpectrum(noise, t, p, rate);
  // 750 frames of 4096 points: each band's level is within about 0.1 dB of its mean.
  EXPECT_NEAR(figure, flatSpectrumFigure(p.bandLoHz, p.bandHiHz), 0.15);
  for (auto& v : noise) v *= 0.01f;  // the overall level cancels out
  EXPECT_NEAR(zd::prep::longTermSpectrum(noise, t, p, rate), figure, 1e-3);
}

TEST(VoraToneLowEnd, LowMidsNeedEightVoicedFramesThatFitTheWindow) {
  const double rate = 48000.0;
  const std::vector<float> noise = whiteNoise(static_cast<std::size_t>(2 * rate), 0.1f, 3);
  const auto p = lowMidProfile();
  struct Case { const char* what; bool (*voiced)(int); bool measured; };
  const Case cases[] = {
      // frame 0's 4096-point window would start before the signal: 4..32 are eight that fit
      {"frames 4..32", [](int t) { return t >= 4 && t <= 32 && t % 4 == 0; }, true},
      {"frames 0..28", [](int t) { return t <= 28 && t % 4 == 0; }, false},
      {"all but every fourth", [](int t) { return t % 4 != 0; }, false},
  };
  for (const auto& c : cases) {
    zd::prep::VoiceTrack t = emptyTrack(200, 480);
    for (int f = 0; f < 200; ++f) t.voiced[static_cast<std::size_t>(f)] = c.voiced(f);
    EXPECT_EQ(zd::prep::longTermSpectrum(noise, t, p, rate) != 0.0f, c.measured) << c.what;
  }
  zd::prep::VoiceTrack all = emptyTrack(200, 480);
  std::fill(all.voiced.begin(), all.voiced.end(), 1);
  auto high = p;
  high.bandFound = false;  // a high voice: no low-mid band
  EXPECT_EQ(zd::prep::longTermSpectrum(noise, all, high, rate), 0.0f);
  EXPECT_EQ(zd::prep::longTermSpectrum(noise, all, zd::prep::LowEndProfile{}, rate), 0.0f);
}

// ---- Tone EQ ----

// A profile on the semitone grid whose relative levels are the target plus an offset.
template <class Offset>
zd::prep::LowEndProfile profileWith(double rate, float f0, Offset offset) {
  auto p = zd::prep::lowEndProfile(analysisWith(rate, f0, f0 * 0.9f, [](float) { return 0.0f; }));
  p.upperLimit = 20000.0f;
  for (std::size_t i = 0; i < p.bandFreqs.size(); ++i) p.relLevelsDb[i] = target(p.bandFreqs[i]) + offset(p.bandFreqs[i]);
  return p;
}

struct Decided {
  zd::prep::Report report;
  std::vector<zd::BiquadCoeffs> filters;
  float mudHz = 0.0f;

  const zd::prep::EqItem* find(const char* name) const {
    for (int i = 0; i < report.eqCount; ++i) {
      if (std::strcmp(report.eq[i].name, name) == 0) return &report.eq[i];
    }
    return nullptr;
  }
  std::string names() const {
    std::string s;
    for (int i = 0; i < report.eqCount; ++i) s += std::string(report.eq[i].name) + ' ';
    return s;
  }
};

Decided decide(const zd::prep::LowEndProfile& p, float m, double rate, float mudIn = 333.0f) {
  Decided d;
  d.mudHz = mudIn;
  zd::prep::decideToneEq(p, d.report, d.filters, d.mudHz, m, rate);
  return d;
}

double sectionDb(const zd::BiquadCoeffs& s, double f, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / rate), z2 = z1 * z1;
  return 20.0 * std::log10(std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2)));
}

TEST(VoraToneEq, MudCutScalesWithTheAmount) {
  // A 150 Hz voice whose low-mid band (285..510 Hz) stands 4 dB over the target.
  const auto p = profileWith(48000, 150, [](float f) { return f >= 285.0f && f <= 510.0f ? 4.0f : 0.0f; });
  // Equal weights: the centre is the geometric middle of the bands 299.7 .. 503.9 Hz.
  const double centre = 50.0 * std::pow(2.0, 35.5 / 12.0);
  struct Case { float m; float gain; };
  for (const Case c : {Case{1.0f, -4.0f}, Case{1.5f, -6.0f}, Case{0.5f, -2.0f}}) {
    const Decided d = decide(p, c.m, 48000);
    ASSERT_EQ(d.report.eqCount, 1) << d.names();
    const auto& item = d.report.eq[0];
    EXPECT_STREQ(item.name, "Mud");
    EXPECT_EQ(item.kind, 0);
    EXPECT_NEAR(item.gainDb, c.gain, 1e-4);
    EXPECT_FLOAT_EQ(item.q, 1.2f);  // 510 / 285 <= 1.8
    EXPECT_NEAR(item.frequencyHz, centre, 0.01);
    EXPECT_EQ(d.mudHz, item.frequencyHz);
    ASSERT_EQ(d.filters.size(), 1u);
    EXPECT_NEAR(sectionDb(d.filters[0], item.frequencyHz, 48000), c.gain, 0.05);  // the designed bell cuts there
  }
}

TEST(VoraToneEq, LiftsStopScalingAtAnAmountOfOne) {
  // 7 dB under the target over 2500..5000 Hz: +2.5 dB of presence for m >= 1. The
  // low mids sit under the target, so no Mud band changes the spectrum first.
  const auto p = profileWith(48000, 150, [](float f) {
    if (f >= 285.0f && f <= 510.0f) return -3.0f;
    return f >= 2500.0f && f <= 5000.0f ? -7.0f : 0.0f;
  });
  struct Case { float m; float gain; };
  for (const Case c : {Case{0.5f, 1.25f}, Case{1.0f, 2.5f}, Case{1.5f, 2.5f}}) {
    const Decided d = decide(p, c.m, 48000);
    const auto* presence = d.find("Presence");
    ASSERT_NE(presence, nullptr) << d.names();
    EXPECT_NEAR(presence->gainDb, c.gain, 1e-4);
    EXPECT_EQ(presence->frequencyHz, 3500.0f);
    EXPECT_FLOAT_EQ(presence->q, 0.8f);
    EXPECT_EQ(d.find("Harsh"), nullptr);
  }
  // Air: 10 dB under the target over 7..14 kHz gives min(-0.4 (-10) - 1.2, 3) = 2.8 dB.
  const auto dull = profileWith(48000, 150, [](float f) {
    if (f >= 285.0f && f <= 510.0f) return -3.0f;
    return f >= 7000.0f ? -10.0f : 0.0f;
  });
  const Decided d = decide(dull, 1.5f, 48000);
  const auto* air = d.find("Air");
  ASSERT_NE(air, nullptr) << d.names();
  EXPECT_NEAR(air->gainDb, 2.8f, 1e-4);
  EXPECT_EQ(air->kind, 2);
  EXPECT_EQ(air->frequencyHz, 8000.0f);
}

TEST(VoraToneEq, CutsOverTheCeilingAndInTheLowEnd) {
  // Harsh over the ceiling (xc 3 dB): only the cut, never the presence lift as well.
  const auto harsh = profileWith(48000, 150, [](float f) {
    if (f >= 285.0f && f <= 510.0f) return -3.0f;
    return f >= 2500.0f && f <= 5000.0f ? ceiling(f) - target(f) + 3.0f : 0.0f;
  });
  Decided d = decide(harsh, 1.0f, 48000);
  const auto* item = d.find("Harsh");
  ASSERT_NE(item, nullptr) << d.names();
  EXPECT_NEAR(item->gainDb, -0.9f, 1e-3);
  EXPECT_EQ(d.find("Presence"), nullptr);
  // Top: 8 dB over the ceiling from 7 kHz gives -min(0.5 x 8 - 1, 4) = -3 dB.
  const auto bright = profileWith(48000, 150, [](float f) {
    if (f >= 285.0f && f <= 510.0f) return -3.0f;
    return f >= 7000.0f ? ceiling(f) - target(f) + 8.0f : 0.0f;
  });
  d = decide(bright, 1.0f, 48000);
  item = d.find("Top");
  ASSERT_NE(item, nullptr) << d.names();
  EXPECT_NEAR(item->gainDb, -3.0f, 1e-3);
  EXPECT_EQ(item->kind, 2);
  EXPECT_EQ(d.find("Air"), nullptr);
  // Low: 6 dB over the target from lowF0 to 250 Hz gives a shelf at 275 Hz of -min(0.6 x 6 - 1.2, 5) = -2.4 dB;
  // a 220 Hz voice gets none whatever its low end.
  for (float f0 : {150.0f, 220.0f}) {
    const auto boomy = profileWith(48000, f0, [](float f) { return f <= 250.0f ? 6.0f : 0.0f; });
    d = decide(boomy, 1.0f, 48000);
    item = d.find("Low");
    if (f0 == 220.0f) {
      EXPECT_EQ(item, nullptr) << d.names();
      continue;
    }
    ASSERT_NE(item, nullptr) << d.names();
    EXPECT_EQ(d.report.eq[0].name, std::string("Low"));  // decided first
    EXPECT_EQ(item->kind, 1);
    EXPECT_NEAR(item->frequencyHz, 275.0f, 1e-3);
    EXPECT_NEAR(item->gainDb, -2.4f, 1e-3);
    EXPECT_FLOAT_EQ(item->q, 0.7f);
  }
}

TEST(VoraToneEq, EachDecisionSeesTheBandsBeforeIt) {
  // The Box range (650..1150 Hz) stands 3 dB over the target. With a deep mud cut
  // below it the corrected spectrum there falls under the 2.5 dB needed; with a
  // shallow one it does not.
  auto box = [](float mud) {
    return [mud](float f) {
      if (f >= 285.0f && f <= 510.0f) return mud;
      return f >= 650.0f && f <= 1150.0f ? 3.0f : 0.0f;
    };
  };
  const Decided shallow = decide(profileWith(48000, 150, box(0.0f)), 1.0f, 48000);
  const Decided deep = decide(profileWith(48000, 150, box(9.0f)), 1.0f, 48000);
  ASSERT_NE(shallow.find("Box"), nullptr) << shallow.names();
  EXPECT_NEAR(shallow.find("Mud")->gainDb, -0.8f, 1e-4);  // a 0 dB excess still takes 0.8 x m
  EXPECT_NEAR(deep.find("Mud")->gainDb, -7.0f, 1e-4);
  EXPECT_EQ(deep.find("Box"), nullptr) << deep.names();
  // Box starts at max(2.5 f0, 650, band top); from 900 Hz on it is skipped however boxy the voice.
  for (float f0 : {355.0f, 360.0f}) {
    const Decided d = decide(profileWith(48000, f0, [](float f) { return f >= 850.0f && f <= 1150.0f ? 8.0f : 0.0f; }),
                             1.0f, 48000);
    EXPECT_EQ(d.find("Box") != nullptr, f0 < 360.0f) << f0 << ": " << d.names();
  }
}

TEST(VoraToneEq, MudThresholdQAndCentre) {
  // Bands where the target is exactly 8 dB (400..500 Hz), so the mean excess is exact.
  auto profile = [](float bandLo, float bandHi, float level) {
    zd::prep::LowEndProfile p;
    p.valid = true;
    p.f0 = 230.0f;  // no Low band; Box from 650 Hz
    p.lowF0 = 100.0f;
    p.bandLoHz = bandLo;
    p.bandHiHz = bandHi;
    p.bandFound = true;
    p.bandFreqs = {420.0f, 450.0f, 480.0f};
    p.relLevelsDb = {level, level, level};
    return p;
  };
  struct Case { float level; float m; float hi; bool cut; float q; };
  const Case cases[] = {
      {7.5f, 1.5f, 540.0f, false, 0.0f},  // excess exactly -0.5: nothing
      {7.6f, 1.0f, 540.0f, false, 0.0f},  // -0.4: a -0.48 dB cut, under 0.5 dB
      {7.6f, 1.04f, 540.0f, false, 0.0f},
      {7.6f, 1.05f, 540.0f, true, 1.2f},  // 0.504 dB; 540 / 300 = 1.8 takes Q 1.2
      {9.0f, 1.0f, 600.0f, true, 0.9f},   // 600 / 300 = 2.0 takes Q 0.9
  };
  for (const auto& c : cases) {
    const Decided d = decide(profile(300.0f, c.hi, c.level), c.m, 48000);
    ASSERT_EQ(d.find("Mud") != nullptr, c.cut) << c.level << ' ' << c.m << ": " << d.names();
    if (c.cut) {
      EXPECT_FLOAT_EQ(d.find("Mud")->q, c.q);
    }
    // mudHz is written either way: nothing over the target falls back to sqrt(lo hi).
    if (c.level < 8.0f) {
      EXPECT_NEAR(d.mudHz, std::sqrt(300.0f * c.hi), 1e-3);
    }
  }
  // Excess only at 450 Hz: the weighted centre is that band, whatever the weights.
  auto peaked = profile(300.0f, 540.0f, 7.0f);
  peaked.relLevelsDb[1] = 12.0f;
  EXPECT_NEAR(decide(peaked, 1.0f, 48000).mudHz, 450.0f, 1e-3);
  // Without a low-mid band mudHz keeps what came in.
  auto none = profile(300.0f, 540.0f, 12.0f);
  none.bandFound = false;
  const Decided d = decide(none, 1.0f, 48000, 333.0f);
  EXPECT_EQ(d.mudHz, 333.0f);
  EXPECT_EQ(d.find("Mud"), nullptr);
}

TEST(VoraToneEq, SixteenKilohertzTakeNeverGetsTopOrAir) {
  // E = min(0.45 x 16000, upper limit) = 7200 Hz: Presence can act, Top and Air cannot.
  for (float top : {-12.0f, 12.0f}) {
    const auto p = profileWith(16000, 150, [top](float f) {
      if (f >= 2500.0f && f <= 5000.0f) return -8.0f;
      return f >= 6000.0f ? top : 0.0f;
    });
    const Decided d = decide(p, 1.0f, 16000);
    EXPECT_NE(d.find("Presence"), nullptr) << d.names();
    EXPECT_EQ(d.find("Top"), nullptr) << d.names();
    EXPECT_EQ(d.find("Air"), nullptr) << d.names();
  }
}

TEST(VoraToneEq, AddedBandShapesTheWorkingSpectrum) {
  const auto p = profileWith(48000, 150, [](float) { return 0.0f; });
  zd::prep::Report report;
  std::vector<zd::BiquadCoeffs> filters;
  zd::prep::ToneEqContext c(p, report, filters, 48000.0);
  zd::prep::addEqBand("A rather long name", 0, 1000.0f, -3.0f, 1.0f, c);
  ASSERT_EQ(filters.size(), 1u);
  ASSERT_EQ(report.eqCount, 1);
  EXPECT_STREQ(report.eq[0].name, "A rather lo");  // cut to 11 characters
  for (std::size_t i = 0; i < p.bandFreqs.size(); ++i) {
    EXPECT_NEAR(c.levels[i] - p.relLevelsDb[i], sectionDb(filters[0], p.bandFreqs[i], 48000.0), 1e-4) << p.bandFreqs[i];
  }
  // Under 0.5 dB, or with 8 bands listed, nothing is designed, applied or listed.
  const std::vector<float> before = c.levels;
  zd::prep::addEqBand("Small", 0, 500.0f, 0.49f, 1.0f, c);
  for (int i = report.eqCount; i < zd::prep::Report::kMaxEqItems; ++i) zd::prep::addEqBand("Fill", 0, 2000.0f, 1.0f, 1.0f, c);
  ASSERT_EQ(report.eqCount, 8);
  const std::vector<float> full = c.levels;
  zd::prep::addEqBand("Ninth", 2, 8000.0f, -4.0f, 0.7f, c);
  EXPECT_EQ(report.eqCount, 8);
  EXPECT_EQ(filters.size(), 8u);
  EXPECT_EQ(c.levels, full);
  EXPECT_NE(before, full);
}

// ---- Build-ups ----

// |H|^2 of the trapezoidal state-variable outputs: the analog prototype read at
// the pre-warped frequency (lp 1 / (s^2 + ks + 1), band k s / (s^2 + ks + 1)).
double svfPower(int kind, double f, double centre, double q, double rate) {
  const double w = std::tan(kPi * f / rate) / std::tan(kPi * centre / rate);
  const double k = 1.0 / q;
  const double den = (1.0 - w * w) * (1.0 - w * w) + k * k * w * w;
  return kind == 0 ? 1.0 / den : k * k * w * w / den;
}

struct Tone { double f, amplitude; };

// Band minus reference level (dB) of steady sines, from the closed-form responses.
double steadyExcess(const std::vector<Tone>& tones, int kind, double centre, double q, double rate) {
  double band = 0.0, reference = 0.0;
  for (const Tone& t : tones) {
    band += t.amplitude * t.amplitude / 2.0 * svfPower(kind, t.f, centre, q, rate);
    reference += t.amplitude * t.amplitude / 2.0 * svfPower(1, t.f, 1700.0, 0.5, rate);
  }
  return 10.0 * std::log10(band / reference);
}

// Frames of 480 samples at 48 kHz, each holding its own tones (phase kept
// across frames); a frame with a pitch is voiced and belongs to phrase `phrase`.
struct Frame { double f0; std::vector<Tone> tones; int phrase; };

struct Take {
  std::vector<float> mono;
  zd::prep::VoiceTrack track = emptyTrack(0, 480);
};

Take makeTake(const std::vector<Frame>& frames) {
  Take t;
  t.track = emptyTrack(static_cast<int>(frames.size()), 480);
  std::vector<double> phase(8, 0.0);
  for (std::size_t j = 0; j < frames.size(); ++j) {
    const Frame& fr = frames[j];
    for (int i = 0; i < 480; ++i) {
      double v = 0.0;
      for (std::size_t k = 0; k < fr.tones.size(); ++k) {
        phase[k] += 2.0 * kPi * fr.tones[k].f / 48000.0;
        v += fr.tones[k].amplitude * std::sin(phase[k]);
      }
      t.mono.push_back(static_cast<float>(v));
    }
    if (fr.f0 > 0.0) {
      t.track.voiced[j] = 1;
      t.track.f0Hz[j] = static_cast<float>(fr.f0);
    }
    if (fr.phrase >= 0) {
      t.track.voiceRegion[j] = 1;
      t.track.phraseIndex[j] = fr.phrase;
      t.track.phraseCount = std::max(t.track.phraseCount, fr.phrase + 1);
    }
  }
  return t;
}

std::vector<Frame> repeat(const Frame& f, int n) { return std::vector<Frame>(static_cast<std::size_t>(n), f); }

std::vector<Frame> join(std::vector<Frame> a, const std::vector<Frame>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(VoraToneBuildUps, NeedsTwentyVoicedFrames) {
  const Frame sung{150.0, {{150.0, 0.3}, {1700.0, 0.1}}, 0};
  const Frame pause{0.0, {{150.0, 0.3}, {1700.0, 0.1}}, 0};  // in the phrase, not voiced
  for (int voiced : {19, 20}) {
    Take t = makeTake(join(repeat(sung, voiced), repeat(pause, 100)));
    const auto grid = zd::prep::CurveGrid::forTake(48000.0, static_cast<std::int64_t>(t.mono.size()));
    zd::prep::BuildUp b;
    zd::prep::measureBuildUps(t.mono, grid, t.track, 0, b, 48000.0, 225.0, 0.7071);
    EXPECT_EQ(b.found, voiced == 20);
    EXPECT_EQ(b.bandLevelDb.size(), static_cast<std::size_t>(grid.points));  // measured either way
    std::vector<float> gain;
    const std::vector<float> voice(t.track.levelDb.size(), -20.0f);
    const float cut = zd::prep::buildUpGainCurve(b, grid, t.track, voice, gain, 0.6f, 1.0f, 0.4f, 3.0f, 5.0f, 1.0f);
    ASSERT_EQ(gain.size(), static_cast<std::size_t>(grid.points));
    if (voiced == 19) {
      EXPECT_EQ(cut, 0.0f);
      EXPECT_TRUE(std::all_of(gain.begin(), gain.end(), [](float g) { return g == 0.0f; }));
    }
  }
}

TEST(VoraToneBuildUps, SteadyPitchCountsTheWholeExcess) {
  const std::vector<Tone> tones = {{150.0, 0.3}, {1700.0, 0.1}};
  Take t = makeTake(repeat(Frame{150.0, tones, 0}, 300));
  const auto grid = zd::prep::CurveGrid::forTake(48000.0, static_cast<std::int64_t>(t.mono.size()));
  zd::prep::BuildUp b;
  zd::prep::measureBuildUps(t.mono, grid, t.track, 0, b, 48000.0, 225.0, 0.7071);
  ASSERT_TRUE(b.found);
  EXPECT_EQ(b.pitchSlopeDb, 0.0f);
  EXPECT_TRUE(std::all_of(b.pitchPartDb.begin(), b.pitchPartDb.end(), [](float v) { return v == 0.0f; }));
  // 0.1 dB: the 12 ms envelope of two beating sines, and the fast log.
  EXPECT_NEAR(b.medianExcessDb, steadyExcess(tones, 0, 225.0, 0.7071, 48000.0), 0.1);
  const double reference = 10.0 * std::log10(0.3 * 0.3 / 2 * svfPower(1, 150.0, 1700.0, 0.5, 48000.0) +
                                             0.1 * 0.1 / 2 * svfPower(1, 1700.0, 1700.0, 0.5, 48000.0));
  EXPECT_NEAR(b.referenceDb[static_cast<std::size_t>(grid.points / 2)], reference, 0.1);
  EXPECT_NEAR(b.baselineDb[150], b.medianExcessDb, 0.05);
}

TEST(VoraToneBuildUps, ExcessThatFollowsThePitchIsTakenOut) {
  // Pitch alternating by an octave every half second, the fundamental alone in the
  // low band: the band excess moves with the pitch only. The three frames either
  // side of each change are left unvoiced, as a glide would be.
  struct Case { int kind; double centre, q; };
  for (const Case c : {Case{0, 225.0, 0.7071}, Case{1, 300.0, 1.0}, Case{1, 300.0, 2.0}}) {
    std::vector<Frame> frames;
    for (int p = 0; p < 12; ++p) {
      const double f0 = p % 2 == 0 ? 150.0 : 300.0;
      frames = join(frames, repeat(Frame{f0, {{f0, 0.3}, {1700.0, 0.1}}, 0}, 50));
    }
    Take t = makeTake(frames);
    for (std::size_t j = 0; j < frames.size(); ++j) {
      if (j % 50 < 3 || j % 50 >= 47) t.track.voiced[j] = 0;
    }
    const auto grid = zd::prep::CurveGrid::forTake(48000.0, static_cast<std::int64_t>(t.mono.size()));
    zd::prep::BuildUp b;
    zd::prep::measureBuildUps(t.mono, grid, t.track, c.kind, b, 48000.0, c.centre, c.q);
    ASSERT_TRUE(b.found);
    // dB per octave from the closed-form responses, limited to -24..6.
    const double slope = steadyExcess({{300.0, 0.3}, {1700.0, 0.1}}, c.kind, c.centre, c.q, 48000.0) -
                         steadyExcess({{150.0, 0.3}, {1700.0, 0.1}}, c.kind, c.centre, c.q, 48000.0);
    EXPECT_NEAR(b.pitchSlopeDb, std::clamp(slope, -24.0, 6.0), 0.15) << c.centre;
    if (slope > 6.0) continue;  // limited: part of the pitch's excess stays in
    // What remains is flat, so there is no sustained build-up to cut.
    std::vector<float> gain;
    const std::vector<float> voice(frames.size(), -10.0f);
    EXPECT_LT(zd::prep::buildUpGainCurve(b, grid, t.track, voice, gain, 0.6f, 1.0f, 0.4f, 3.0f, 5.0f, 1.0f), 0.3f);
  }
}

TEST(VoraToneBuildUps, PhraseThatBuildsUpGetsASustainedCut) {
  // Phrase 0 is the take's typical balance; phrase 1 has 3 dB more at 200 Hz.
  const std::vector<Tone> normal = {{200.0, 0.2}, {1700.0, 0.1}};
  const std::vector<Tone> boomy = {{200.0, 0.2 * std::sqrt(2.0)}, {1700.0, 0.1}};
  Take t = makeTake(join(join(repeat(Frame{200.0, normal, 0}, 300), repeat(Frame{0.0, {}, -1}, 50)),
                         repeat(Frame{200.0, boomy, 1}, 150)));
  const auto grid = zd::prep::CurveGrid::forTake(48000.0, static_cast<std::int64_t>(t.mono.size()));
  zd::prep::BuildUp b;
  zd::prep::measureBuildUps(t.mono, grid, t.track, 0, b, 48000.0, 300.0, 0.7071);
  ASSERT_TRUE(b.found);
  const double rise = steadyExcess(boomy, 0, 300.0, 0.7071, 48000.0) - steadyExcess(normal, 0, 300.0, 0.7071, 48000.0);
  const std::vector<float> voice(t.track.levelDb.size(), -10.0f);
  for (float m : {1.0f, 1.5f}) {
    std::vector<float> gain;
    const float cut =
        zd::prep::buildUpGainCurve(b, grid, t.track, voice, gain, 0.6f, 1.0f, 0.4f, 3.0f, 5.0f * m, m);
    const double expected = 0.6 * (rise - 1.0) * m;  // a (baseline - (median + b)) f
    EXPECT_NEAR(-gain[static_cast<std::size_t>(425 * 480 / grid.hop)], expected, 0.1) << m;  // mid phrase 1
    EXPECT_NEAR(gain[static_cast<std::size_t>(150 * 480 / grid.hop)], 0.0, 0.02) << m;        // mid phrase 0
    EXPECT_NEAR(cut, expected, 0.15) << m;
  }
}

// A measured record on a 1 s take (100 frames, 6000 points) with flat series.
struct Flat {
  zd::prep::BuildUp b;
  zd::prep::CurveGrid grid = zd::prep::CurveGrid::forTake(48000.0, 48000);
  zd::prep::VoiceTrack track = emptyTrack(100, 480);
  std::vector<float> voice;

  Flat(float baselineOverMedian, float jump, float bandUnderVoice) {
    b.found = true;
    b.medianExcessDb = -6.0f;
    b.pitchPartDb.assign(100, 0.0f);
    b.baselineDb.assign(100, b.medianExcessDb + baselineOverMedian);
    const float floorLevel = std::max(b.medianExcessDb, b.baselineDb[0]);
    b.referenceDb.assign(6000, -40.0f);
    b.bandLevelDb.assign(6000, -40.0f + 3.0f + floorLevel + jump);  // d = 3
    voice.assign(100, b.bandLevelDb[0] + bandUnderVoice);
  }
  float run(std::vector<float>& gain, float a, float bb, float c, float d, float e, float f) const {
    return zd::prep::buildUpGainCurve(b, grid, track, voice, gain, a, bb, c, d, e, f);
  }
};

TEST(VoraToneBuildUps, GainCurveFormulas) {
  struct Case { const char* what; float baseline, jump, under; float a, b, c, d, e, f; float cut; };
  const Case cases[] = {
      {"sustained 3 dB over the median, b 1: 1.2 m", 3, -30, 10, 0.6f, 1.0f, 0.4f, 3, 5, 1, 1.2f},
      {"the same at m 1.5", 3, -30, 10, 0.6f, 1.0f, 0.4f, 3, 7.5f, 1.5f, 1.8f},
      {"at most e", 3, -30, 10, 0.6f, 1.0f, 0.4f, 3, 1.0f, 1, 1.0f},
      {"momentary 10 dB, capped at 8: 3.2 from 12 dB under the voice", 0, 10, 12, 0.6f, 1, 0.4f, 3, 5, 1, 3.2f},
      {"16 dB under the voice: half", 0, 10, 16, 0.6f, 1, 0.4f, 3, 5, 1, 1.6f},
      {"20 dB under the voice: none", 0, 10, 20, 0.6f, 1, 0.4f, 3, 5, 1, 0.0f},
      {"5 dB over the expected level", 0, 5, 12, 0.6f, 1, 0.4f, 3, 5, 1, 2.0f},
      {"under the expected level", 0, -3, 12, 0.6f, 1, 0.4f, 3, 5, 1, 0.0f},
      {"boom at m 1.5 is limited to 7.5", 20, 20, 0, 0.6f, 1.0f, 0.4f, 3, 7.5f, 1.5f, 7.5f},
      {"mud at m 1.5 is limited to 10.5", 20, 20, 0, 0.6f, 0.5f, 0.5f, 3, 10.5f, 1.5f, 10.5f},
  };
  for (const auto& c : cases) {
    const Flat flat(c.baseline, c.jump, c.under);
    std::vector<float> gain;
    const float cut = flat.run(gain, c.a, c.b, c.c, c.d, c.e, c.f);
    EXPECT_NEAR(cut, c.cut, 1e-5) << c.what;
    ASSERT_EQ(gain.size(), 6000u);
    EXPECT_NEAR(gain[0], -c.cut, 1e-5) << c.what;  // flat curves stay flat through the smoothing
    EXPECT_NEAR(gain[5999], -c.cut, 1e-5) << c.what;
  }
}

TEST(VoraToneBuildUps, CutOfExactlyPointThreeIsLeftUnsmoothed) {
  for (float over : {1.5f, 1.6f}) {  // with b 1: sustained 0.6 x 0.5 = 0.3 exactly, or 0.36
    Flat flat(0.0f, -30.0f, 10.0f);
    for (int j = 40; j < 60; ++j) flat.b.baselineDb[static_cast<std::size_t>(j)] = flat.b.medianExcessDb + over;
    std::vector<float> gain;
    const float cut = flat.run(gain, 0.6f, 1.0f, 0.4f, 3.0f, 5.0f, 1.0f);
    if (over == 1.5f) {
      EXPECT_EQ(cut, 0.3f);
      EXPECT_EQ(gain[0], 0.0f);  // no smoothing tail reaches the start
      // Point 2385 sits at frame position (2385 x 8 + 4 + 0.5) / 480 - 0.5, between frames 39 and 40.
      const double u = (2385.0 * 8 + 4 + 0.5) / 480.0 - 0.5;
      EXPECT_NEAR(gain[2385], -0.3 * (u - 39.0), 1e-6);
    } else {
      EXPECT_NEAR(cut, 0.36f, 1e-6);
      EXPECT_LT(gain[0], 0.0f);  // smoothed over 8 ms both ways
      EXPECT_GT(gain[2400], -0.36f);
    }
  }
}

}  // namespace
