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
#include <vector>

#include "zuzo/PhaseRotation.hpp"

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
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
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
  // Lengths around the 10000-sample steps of the top-0.01 % count.
  for (std::size_t len : {5u, 9999u, 10000u, 20001u, 123457u}) {
    std::vector<float> x = whiteNoise(len, 0.2f, static_cast<unsigned>(len));
    const float ref = 0.45f;
    const zd::prep::PeakPercentile p = zd::prep::peakPercentileDb(x, ref);
    EXPECT_NEAR(p.measureDb, sortedPeakMeasure(x, ref), 1e-4) << len;
    float peak = 0.0f;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(p.samplePeakDb, 20.0 * std::log10(peak), 1e-4) << len;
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
  const double rate = 44100.0;
  const std::vector<float> x = buzz(rate, 3.0, 97.0, 0.2);
  std::vector<zd::prep::RotationTrial> trials;
  zd::prep::measureRotationTrials(x, rate, trials);
  ASSERT_EQ(trials.size(), 10u);
  float ref = 0.0f;
  for (float v : x) ref = std::max(ref, std::fabs(v));
  const float before = zd::prep::peakPercentileDb(x, ref).measureDb;
  std::size_t t = 0;
  for (double f : zd::prep::kRotationFrequencies) {
    std::vector<float> y = x;
    for (int k = 1; k <= 4 && k * 450.1538410411167 / f <= 6.2; ++k, ++t) {
      zd::prep::applyRotation(y, rate, f, 1);
      ASSERT_LT(t, trials.size());
      EXPECT_EQ(trials[t].frequencyHz, f);
      EXPECT_EQ(trials[t].sections, k);
      EXPECT_FLOAT_EQ(trials[t].delayMs, static_cast<float>(k * 450.1538410411167 / f));
      EXPECT_EQ(trials[t].headroomDb, before - zd::prep::peakPercentileDb(y, ref).measureDb) << f << ' ' << k;
    }
  }
  EXPECT_EQ(t, 10u);  // 1 + 2 + 3 + 4 sections within 6.2 ms
  const std::vector<float> silent(1000, 0.0f);
  zd::prep::measureRotationTrials(silent, rate, trials);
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
  const int kept = zd::prep::chooseRotationTrial(trials, 1.0f);
  ASSERT_GE(kept, 0);

  const float won = zd::prep::phaseRotateForHeadroom(a, 1.0f);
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

}  // namespace
