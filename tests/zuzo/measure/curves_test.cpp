// Gain curves, smoothers, appliers and the offline peak limiter. The appliers
// are held against closed forms: linear interpolation of exact dB-to-gain
// values, and the bilinear transfer functions of the state-variable bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "BandPassesReference.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "dsp/FastMath.hpp"
#include "zuzo/sound/PeakLimit.hpp"

namespace {

using zd::AudioBuffer;
using zd::prep::CurveGrid;

constexpr double kPi = 3.14159265358979323846;

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
double gainToDb(double g) { return 20.0 * std::log10(g); }

std::vector<float> randomCurve(std::size_t n, float lo, float hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> c(n);
  for (auto& v : c) v = d(rng);
  return c;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// ---- Grid ----

TEST(VoraMeasuresCurves, GridFollowsTheRate) {
  struct Case { double rate; std::int64_t frames; int hop; std::int64_t points; };
  const Case cases[] = {{48000, 48000, 8, 6000}, {44100, 1000, 7, 143}, {96000, 17, 16, 2},
                        {8000, 5, 1, 5},         {2000, 3, 1, 3},       {48000, 0, 8, 0}};
  for (const auto& c : cases) {
    const CurveGrid g = CurveGrid::forTake(c.rate, c.frames);
    EXPECT_EQ(g.hop, c.hop) << c.rate;
    EXPECT_EQ(g.frames, c.frames);
    EXPECT_EQ(g.points, c.points) << c.rate;
    EXPECT_DOUBLE_EQ(g.rate, c.rate / c.hop);
  }
}

// ---- Broadband applier ----

// The gain law written out directly: exact dB to gain, point j at j*hop + hop/2,
// linear in between, held before the first centre and after the last.
double referenceGain(const std::vector<float>& curve, int hop, std::int64_t i) {
  const std::int64_t p = static_cast<std::int64_t>(curve.size());
  const double pos = (static_cast<double>(i) - hop / 2) / hop;  // point index of sample i
  if (pos <= 0.0) return dbToGain(curve[0]);
  if (pos >= static_cast<double>(p - 1)) return dbToGain(curve[p - 1]);
  const std::int64_t j = static_cast<std::int64_t>(std::floor(pos));
  const double t = pos - static_cast<double>(j);
  return dbToGain(curve[j]) + t * (dbToGain(curve[j + 1]) - dbToGain(curve[j]));
}

TEST(VoraMeasuresCurves, GainCurveInterpolatesPointGains) {
  // Not a whole number of hops; the longer take spans several chunks of segments.
  for (const std::int64_t frames : {std::int64_t{5003}, std::int64_t{400003}}) {
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {  // hops 7, 8, 15, 16
      const CurveGrid grid = CurveGrid::forTake(rate, frames);
      const auto curve = randomCurve(static_cast<std::size_t>(grid.points), -24.0f, 12.0f, 5);
      std::vector<float> x(frames, 0.5f);
      zd::prep::applyGainCurve(curve, grid, 1, x);
      double worst = 0.0;
      for (std::int64_t i = 0; i < frames; ++i) {
        const double expected = 0.5 * referenceGain(curve, grid.hop, i);
        worst = std::max(worst, std::fabs(x[i] - expected) / expected);
      }
      // The fast power of two is within 8e-5 of the exact gain.
      EXPECT_LT(worst, 1e-4) << rate << " Hz, " << frames << " frames";
    }
  }
}

TEST(VoraMeasuresCurves, StepIsReachedOverOneHopFromTheEarlierCentre) {
  const CurveGrid grid = CurveGrid::forTake(48000.0, 40);  // hop 8: centres at 4, 12, 20, ...
  const std::vector<float> curve{0.0f, 0.0f, -6.0f, -6.0f, -6.0f};
  std::vector<float> x(40, 1.0f);
  zd::prep::applyGainCurve(curve, grid, 1, x);
  const float g = x.back();
  EXPECT_NEAR(gainToDb(g), -6.0, 1e-3);
  for (int i = 0; i <= 12; ++i) EXPECT_EQ(x[i], 1.0f) << i;
  for (int i = 13; i < 20; ++i) {
    EXPECT_LT(x[i], x[i - 1]) << i;
    EXPECT_GT(x[i], g) << i;
  }
  for (int i = 20; i < 40; ++i) EXPECT_EQ(x[i], g) << i;
}

TEST(VoraMeasuresCurves, TakeShorterThanHalfAHopTakesTheFirstGain) {
  const CurveGrid grid = CurveGrid::forTake(48000.0, 3);
  ASSERT_EQ(grid.points, 1);
  std::vector<float> x(3, 1.0f);
  zd::prep::applyGainCurve({-6.0f}, grid, 1, x);
  for (float v : x) EXPECT_NEAR(gainToDb(v), -6.0, 1e-3);
}

TEST(VoraMeasuresCurves, ZeroCurvesAndEmptyGridsChangeNothing) {
  const CurveGrid grid = CurveGrid::forTake(44100.0, 3000);
  const std::vector<float> zeros(static_cast<std::size_t>(grid.points), 0.0f);
  const auto original = randomCurve(3000, -1.0f, 1.0f, 9);
  for (int skip : {0, 1}) {
    auto x = original;
    zd::prep::applyGainCurve(zeros, grid, skip, x);
    EXPECT_TRUE(sameBits(x, original)) << skip;
  }
  auto x = original;
  zd::prep::applyGainCurve({}, grid, 1, x);
  EXPECT_TRUE(sameBits(x, original));

  AudioBuffer audio;
  audio.sampleRate = 44100.0;
  audio.channels = 2;
  audio.left = audio.right = original;
  zd::prep::applyBandGain(audio, zeros, grid, zd::prep::kBandHigh, 1, 3000.0, 0.7);
  EXPECT_TRUE(sameBits(audio.left, original) && sameBits(audio.right, original))
      << "the band applier changes no sample whose gain is exactly 1";
  // 0.015 dB in two passes is 0.0075 dB per pass, under the 0.01 dB floor.
  zd::prep::applyBandGain(audio, std::vector<float>(zeros.size(), 0.015f), grid, zd::prep::kBandBell, 2, 3000.0, 0.7);
  EXPECT_TRUE(sameBits(audio.left, original));
  zd::prep::applyBandGain(audio, std::vector<float>(zeros.size(), -6.0f), grid, zd::prep::kBandBell, 0, 3000.0, 0.7);
  EXPECT_TRUE(sameBits(audio.left, original)) << "no passes";
}

TEST(VoraMeasuresCurves, CurvesGoToEveryChannelAndTheMonoCopy) {
  const CurveGrid grid = CurveGrid::forTake(48000.0, 800);
  const auto curve = randomCurve(static_cast<std::size_t>(grid.points), -12.0f, 0.0f, 3);
  const auto original = randomCurve(800, -1.0f, 1.0f, 4);
  std::vector<float> expected = original;
  zd::prep::applyGainCurve(curve, grid, 1, expected);

  AudioBuffer audio;
  audio.channels = 2;
  audio.left = audio.right = original;
  std::vector<float> mono = original;
  zd::prep::applyGainCurves(audio, &mono, curve, grid);
  EXPECT_TRUE(sameBits(audio.left, expected) && sameBits(audio.right, expected) && sameBits(mono, expected));
  audio.left = original;
  audio.channels = 1;
  zd::prep::applyGainCurves(audio, nullptr, curve, grid);
  EXPECT_TRUE(sameBits(audio.left, expected));
}

// ---- Band applier against the transfer functions ----

// The state-variable bands are the bilinear transforms (prewarped at the corner)
// of the analog prototypes over D = s^2 + k s + 1: bell 1 + (G-1) k s / D, high
// (1 + sqrt(G) k s + G s^2) / D, low (s^2 + sqrt(G) k s + G) / D.
double bandResponseDb(int kind, double gainDb, double corner, double q, double f, double fs) {
  const double G = dbToGain(gainDb);
  const double warp = std::tan(kPi * corner / fs);
  const std::complex<double> s(0.0, std::tan(kPi * f / fs) / warp);
  const double k = 1.0 / q;
  const std::complex<double> d = s * s + k * s + 1.0;
  std::complex<double> h;
  if (kind == 0) h = 1.0 + (G - 1.0) * k * s / d;
  if (kind == 1) h = (1.0 + std::sqrt(G) * k * s + G * s * s) / d;
  if (kind == 2) h = (s * s + std::sqrt(G) * k * s + G) / d;
  return gainToDb(std::abs(h));
}

// Amplitude of the steady part of a sine response, by projection on sin and cos.
double steadyAmplitude(const std::vector<float>& y, double f, double fs, std::size_t from) {
  double sc = 0.0;
  double ss = 0.0;
  for (std::size_t i = from; i < y.size(); ++i) {
    const double ph = 2.0 * kPi * f * static_cast<double>(i) / fs;
    sc += y[i] * std::cos(ph);
    ss += y[i] * std::sin(ph);
  }
  const double n = static_cast<double>(y.size() - from);
  return 2.0 * std::hypot(sc, ss) / n;
}

TEST(VoraMeasuresBandGain, ConstantGainMatchesTheTransferFunction) {
  struct Case { int kind; double corner; double q; float gainDb; int passes; double test; };
  const Case cases[] = {
      {0, 1000.0, 1.0, -6.0f, 1, 1000.0}, {0, 1000.0, 1.0, -6.0f, 1, 400.0}, {0, 1000.0, 4.0, 9.0f, 1, 1100.0},
      {1, 6000.0, 0.7071, -10.0f, 1, 15000.0}, {1, 6000.0, 0.7071, -10.0f, 1, 6000.0},
      {1, 6000.0, 0.7071, -10.0f, 1, 300.0},   {2, 200.0, 0.7071, 6.0f, 1, 50.0},
      {2, 200.0, 0.7071, 6.0f, 1, 200.0},      {2, 200.0, 0.7071, 6.0f, 1, 3000.0},
      {0, 7000.0, 2.0, -8.0f, 2, 7000.0},      {0, 7000.0, 2.0, -8.0f, 2, 9000.0},
  };
  const double fs = 48000.0;
  const std::int64_t frames = 48000;
  const CurveGrid grid = CurveGrid::forTake(fs, frames);
  for (const auto& c : cases) {
    AudioBuffer audio;
    audio.sampleRate = fs;
    audio.channels = 1;
    audio.left.resize(frames);
    for (std::int64_t i = 0; i < frames; ++i) audio.left[i] = static_cast<float>(0.5 * std::sin(2 * kPi * c.test * i / fs));
    zd::prep::applyBandGain(audio, std::vector<float>(grid.points, c.gainDb), grid, c.kind, c.passes, c.corner, c.q);
    const double measured = gainToDb(steadyAmplitude(audio.left, c.test, fs, 24000) / 0.5);
    // Each pass carries gainDb / passes through the same filter.
    const double expected = c.passes * bandResponseDb(c.kind, c.gainDb / c.passes, c.corner, c.q, c.test, fs);
    EXPECT_NEAR(measured, expected, 0.01) << "kind " << c.kind << " at " << c.test << " Hz, passes " << c.passes;
  }
}

TEST(VoraMeasuresBandGain, EveryChannelAndPassIsTheWorkerFromClearedStates) {
  // The applier against its own definition, bit for bit: per channel and per
  // pass, applyBandGainCurve with the per-pass curve from cleared states. The
  // curve has 0 dB stretches, values under the 0.01 dB floor once divided, and
  // the grid's common hops and an odd one.
  for (const double rate : {44100.0, 48000.0, 96000.0, 30000.0}) {
    const std::int64_t frames = static_cast<std::int64_t>(rate * 0.4) + 3;
    const CurveGrid grid = CurveGrid::forTake(rate, frames);
    std::vector<float> curve = randomCurve(static_cast<std::size_t>(grid.points), -12.0f, 6.0f, 11);
    for (std::size_t j = 0; j < curve.size(); ++j) {
      if ((j / 40) % 4 == 1) curve[j] = 0.0f;
      if ((j / 40) % 4 == 2) curve[j] = 0.015f;
    }
    for (const int kind : {zd::prep::kBandBell, zd::prep::kBandHigh, zd::prep::kBandLow}) {
      for (const int passes : {1, 2, 3}) {
        for (const int channels : {1, 2}) {
          AudioBuffer audio;
          audio.sampleRate = rate;
          audio.channels = channels;
          audio.left = randomCurve(static_cast<std::size_t>(frames), -0.8f, 0.8f, 21);
          if (channels == 2) audio.right = randomCurve(static_cast<std::size_t>(frames), -0.8f, 0.8f, 22);
          const AudioBuffer expected = zd::test::passByPass(audio, curve, grid, kind, passes, 2500.0);
          zd::prep::applyBandGain(audio, curve, grid, kind, passes, 2500.0, 0.7071);
          EXPECT_TRUE(sameBits(audio.left, expected.left) &&
                      (channels == 1 || sameBits(audio.right, expected.right)))
              << rate << " Hz, kind " << kind << ", " << passes << " passes, " << channels << " channels";
        }
      }
    }
  }
}

TEST(VoraMeasuresBandGain, FilterRunsThroughUnityStretchesUnlessSkipped) {
  const CurveGrid grid = CurveGrid::forTake(48000.0, 480);
  const std::vector<float> zeros(static_cast<std::size_t>(grid.points), 0.0f);
  auto x = randomCurve(480, -1.0f, 1.0f, 2);
  for (int skip : {0, 1}) {
    zd::prep::BandGainContext context;
    context.filter.design(1000.0, 48000.0, 1.0);
    context.samples = x.data();
    context.frames = 480;
    zd::prep::applyBandGainCurve(zeros, grid, skip, context);
    const bool advanced = context.filter.s1 != 0.0 || context.filter.s2 != 0.0;
    EXPECT_EQ(advanced, skip == 0) << skip;
  }
}

// ---- Smoothers ----

TEST(VoraMeasuresSmoothing, GaussianRadiusFollowsSigma) {
  struct Case { float sigma; int radius; };  // radius 0: nothing changes
  const Case cases[] = {{1.0f, 3}, {0.3f, 1}, {0.05f, 0}, {0.0f, 0}, {-1.0f, 0}, {2.2f, 7}};
  for (const auto& c : cases) {
    std::vector<float> v(31, 0.0f);
    v[15] = 1.0f;
    zd::prep::smoothLevels(v, nullptr, c.sigma);
    for (int i = 0; i < 31; ++i) {
      const int d = std::abs(i - 15);
      if (d > c.radius) {
        EXPECT_EQ(v[i], d == 0 ? 1.0f : 0.0f) << c.sigma << " at " << i;
      } else {
        EXPECT_GT(v[i], 0.0f) << c.sigma << " at " << i;
      }
    }
  }
  // With sigma 1 the centre keeps w0 / sum(w) of a kernel exp(-d^2/2), d = -3..3.
  std::vector<float> v(31, 0.0f);
  v[15] = 1.0f;
  zd::prep::smoothLevels(v, nullptr, 1.0f);
  double sum = 0.0;
  for (int d = -3; d <= 3; ++d) sum += std::exp(-d * d / 2.0);
  EXPECT_NEAR(v[15], 1.0 / sum, 1e-6);
  EXPECT_NEAR(v[14], std::exp(-0.5) / sum, 1e-6);
}

TEST(VoraMeasuresSmoothing, GaussianWeightsAndEdges) {
  // An outlier of weight 0 moves nothing around it, yet is itself replaced.
  std::vector<float> v{1, 1, 1, 50, 1, 1, 1};
  const std::vector<float> w{1, 1, 1, 0, 1, 1, 1};
  zd::prep::smoothLevels(v, &w, 1.0f);
  for (float x : v) EXPECT_NEAR(x, 1.0f, 1e-6f);
  // All weights 0: the divisor is 0 and every value stays.
  v = {3, 4, 5};
  const std::vector<float> none(3, 0.0f);
  zd::prep::smoothLevels(v, &none, 1.0f);
  EXPECT_EQ(v, (std::vector<float>{3, 4, 5}));
  // A constant stays constant up to the ends; a single value is left alone.
  v.assign(10, -20.0f);
  zd::prep::smoothLevels(v, nullptr, 4.0f);
  for (float x : v) EXPECT_NEAR(x, -20.0f, 1e-5f);
  v = {7};
  zd::prep::smoothLevels(v, nullptr, 4.0f);
  EXPECT_EQ(v, std::vector<float>{7});
}

TEST(VoraMeasuresSmoothing, ForwardBackwardPoleHasNoDelay) {
  const double rate = 6000.0;
  std::vector<float> v(2001, 0.0f);
  v[1000] = 1.0f;
  zd::prep::smoothCurve(v, 2.0f, rate);
  const double decay = std::exp(-1.0 / (2.0 * 0.001 * rate));  // 1 - alpha per point
  EXPECT_EQ(std::max_element(v.begin(), v.end()) - v.begin(), 1000);
  for (int m : {1, 5, 20}) {
    EXPECT_NEAR(v[1000 + m] / v[1000 - m], 1.0, 1e-5) << m;
    EXPECT_NEAR(v[1000 + m + 1] / v[1000 + m], decay, 1e-5) << m;
  }
  std::vector<float> flat(50, -6.0f);
  zd::prep::smoothCurve(flat, 10.0f, rate);
  for (float x : flat) EXPECT_NEAR(x, -6.0f, 1e-6f);
  std::vector<float> same{1, 5, 2};
  zd::prep::smoothCurve(same, 0.0f, rate);
  EXPECT_EQ(same, (std::vector<float>{1, 5, 2}));
}

// The paired smoother runs two recursions in one loop; each curve must come out as the
// single smoother leaves it, also where the pair cannot run side by side.
TEST(VoraMeasuresSmoothing, PairedPolesMatchSinglePolesBitForBit) {
  struct Case {
    std::size_t sizeA, sizeB;
    float msA, msB;
  };
  const Case cases[] = {
      {4000, 4000, 4.0f, 1.5f},  // side by side
      {4000, 4000, 0.0f, 5.0f},  // one left alone
      {4000, 3000, 2.0f, 2.0f},  // unequal lengths
      {1, 1, 3.0f, 3.0f},        // one value each
      {0, 10, 3.0f, 3.0f},       // an empty curve
  };
  for (const Case& c : cases) {
    const std::vector<float> a = randomCurve(c.sizeA, -80.0f, 0.0f, 5);
    const std::vector<float> b = randomCurve(c.sizeB, 0.0f, 1.0f, 6);
    std::vector<float> singleA = a, singleB = b, pairedA = a, pairedB = b;
    zd::prep::smoothCurve(singleA, c.msA, 8000.0);
    zd::prep::smoothCurve(singleB, c.msB, 8000.0);
    zd::prep::smoothCurves(pairedA, c.msA, pairedB, c.msB, 8000.0);
    EXPECT_TRUE(sameBits(singleA, pairedA)) << c.sizeA << " " << c.msA;
    EXPECT_TRUE(sameBits(singleB, pairedB)) << c.sizeB << " " << c.msB;
  }
}

TEST(VoraMeasuresSmoothing, AttackReleaseHoldsAroundAPeak) {
  std::vector<float> v(200, 0.0f);
  v[100] = 10.0f;
  v[150] = 0.5f;  // under the held release, so it is covered
  const auto input = v;
  zd::prep::smoothAttackRelease(v, 2.0f, 40.0f, 6000.0);
  EXPECT_EQ(v[100], 10.0f);
  const double attack = std::exp(-1.0 / 12.0);    // 0.920 per point
  const double release = std::exp(-1.0 / 240.0);  // 0.9958 per point
  EXPECT_NEAR(attack, 0.920, 5e-4);
  EXPECT_NEAR(release, 0.9958, 5e-5);
  for (int m : {1, 10, 40}) {
    EXPECT_NEAR(v[100 - m], 10.0 * std::pow(attack, m), 1e-4) << m;
    EXPECT_NEAR(v[100 + m], 10.0 * std::pow(release, m), 1e-4) << m;
  }
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_GE(v[i], input[i]) << i;
}

// ---- Offline peak limiter ----

AudioBuffer constantWithSpike(double rate, std::int64_t frames, float level, std::int64_t at, float spike) {
  AudioBuffer a;
  a.sampleRate = rate;
  a.channels = 1;
  a.left.assign(frames, level);
  a.left[at] = spike;
  return a;
}

TEST(VoraMeasuresLimiter, SingleOverIsBroughtToTheCeiling) {
  const double fs = 48000.0;
  const std::int64_t at = 24000;
  const float level = 0.1f;
  AudioBuffer a = constantWithSpike(fs, 96000, level, at, static_cast<float>(dbToGain(5.0)));
  const float over = zd::prep::limitPeaks(a, -1.0f);
  EXPECT_NEAR(over, 6.0f, 1e-4f);
  EXPECT_NEAR(gainToDb(a.left[at]), -1.002, 0.0005);

  // The reduction r at the peak rises ahead of it with exp(-666.67/fs) per sample
  // and falls after it with exp(-16.667/fs) per sample.
  const double r = -gainToDb(a.left[at] / dbToGain(5.0));
  for (int m : {1, 24, 72, 200}) {
    const double before = -gainToDb(a.left[at - m] / level);
    EXPECT_NEAR(before, r * std::exp(-666.6666666666666 * m / fs), 2e-4) << "before " << m;
  }
  for (int m : {1, 480, 4800, 19200}) {
    const double after = -gainToDb(a.left[at + m] / level);
    EXPECT_NEAR(after, r * std::exp(-16.666666666666668 * m / fs), 2e-4) << "after " << m;
  }
  // Reductions of 0.001 dB or less are not applied: the samples beyond those
  // points (about 13 ms before and 522 ms after) stay exactly as they were.
  const double lead = std::log(r / 0.001) / 666.6666666666666 * fs;
  const double tail = std::log(r / 0.001) / 16.666666666666668 * fs;
  EXPECT_LT(a.left[at - static_cast<std::int64_t>(lead) + 2], level);
  EXPECT_EQ(a.left[at - static_cast<std::int64_t>(lead) - 2], level);
  EXPECT_LT(a.left[at + static_cast<std::int64_t>(tail) - 2], level);
  EXPECT_EQ(a.left[at + static_cast<std::int64_t>(tail) + 2], level);
  EXPECT_EQ(a.left[0], level);
}

TEST(VoraMeasuresLimiter, LeavesAudioAtTheCeilingAlone) {
  const float ceiling = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
  AudioBuffer a = constantWithSpike(44100.0, 1000, 0.2f, 500, -ceiling);
  const auto original = a.left;
  EXPECT_EQ(zd::prep::limitPeaks(a, -1.0f), 0.0f);
  EXPECT_TRUE(sameBits(a.left, original));
  AudioBuffer empty;
  EXPECT_EQ(zd::prep::limitPeaks(empty, -1.0f), 0.0f);
}

TEST(VoraMeasuresLimiter, LouderChannelDecidesBothGains) {
  AudioBuffer a = constantWithSpike(48000.0, 9600, 0.3f, 4000, 1.5f);
  a.channels = 2;
  a.right.assign(9600, 0.25f);
  zd::prep::limitPeaks(a, -2.0f);
  for (std::int64_t i = 0; i < 9600; i += 7) {
    if (i == 4000) continue;
    EXPECT_NEAR(a.left[i] / 0.3f, a.right[i] / 0.25f, 1e-6f) << i;
  }
  EXPECT_LT(a.right[4000], 0.25f) << "the quiet channel is lowered with the loud one";
}

TEST(VoraMeasuresLimiter, EverySampleEndsUnderTheCeiling) {
  std::mt19937 rng(21);
  std::normal_distribution<float> noise(0.0f, 0.5f);
  for (const double rate : {44100.0, 96000.0}) {
    AudioBuffer a;
    a.sampleRate = rate;
    a.channels = 2;
    a.left.resize(20000);
    a.right.resize(20000);
    for (std::size_t i = 0; i < 20000; ++i) {
      a.left[i] = noise(rng);
      a.right[i] = noise(rng);
    }
    const float ceiling = static_cast<float>(std::pow(10.0, -3.0 / 20.0));
    EXPECT_GT(zd::prep::limitPeaks(a, -3.0f), 3.0f);
    float peak = 0.0f;
    for (std::size_t i = 0; i < 20000; ++i) peak = std::max({peak, std::fabs(a.left[i]), std::fabs(a.right[i])});
    EXPECT_LE(peak, ceiling) << rate;
    EXPECT_GT(peak, ceiling * 0.999f) << "the loudest sample ends just under, not far under";
  }
}

// One release pass forwards and one attack pass backwards over the whole take, then the
// gains: the limiter as first written, with a value for every frame. Its constants are the
// limiter's: a 0.002 dB margin over the fast logarithm, reductions of 0.001 dB or less not
// applied, 60 ms release, 1.5 ms attack.
float limitInOnePass(AudioBuffer& a, float ceilingDb) {
  const int channels = a.channels == 2 ? 2 : 1;
  const auto frames = static_cast<std::int64_t>(a.left.size());
  float* ch[2] = {a.left.data(), channels > 1 ? a.right.data() : nullptr};
  const float ceiling = static_cast<float>(std::pow(10.0, static_cast<double>(ceilingDb) / 20.0));
  const double release = std::exp(-16.666666666666668 / a.sampleRate);
  const double attack = std::exp(-666.6666666666666 / a.sampleRate);
  std::vector<float> plan(static_cast<std::size_t>(frames));
  float peak = 0.0f;
  double y = 0.0;
  for (std::int64_t i = 0; i < frames; ++i) {
    float d = std::fabs(ch[0][i]);
    if (channels > 1) d = std::max(d, std::fabs(ch[1][i]));
    peak = std::max(peak, d);
    const float r = d > ceiling ? zd::kLog2ToDb * zd::fastLog2(d / ceiling + 1e-15f) + 0.002f : 0.0f;
    y = std::max(static_cast<double>(r), y * release);
    plan[static_cast<std::size_t>(i)] = static_cast<float>(y);
  }
  if (!(peak > ceiling)) return 0.0f;
  double back = 0.0;
  for (std::int64_t i = frames - 1; i >= 0; --i) {
    back = std::max(static_cast<double>(plan[static_cast<std::size_t>(i)]), back * attack);
    plan[static_cast<std::size_t>(i)] = static_cast<float>(back);
  }
  for (std::int64_t i = 0; i < frames; ++i) {
    const float r = plan[static_cast<std::size_t>(i)];
    if (!(r > 0.001f)) continue;
    const float gain = static_cast<float>(std::exp(static_cast<double>(r) * -0.11512925464970229));
    for (int c = 0; c < channels; ++c) ch[c][i] *= gain;
  }
  return static_cast<float>(20.0 * std::log10(static_cast<double>(peak) / ceiling));
}

// Peaks at the first and last frames of the limiter's blocks of 65,536 frames, so that
// the attack and the release reach across them, and a loud stretch over several blocks.
AudioBuffer limiterTake(int channels) {
  constexpr std::int64_t kBlock = zd::prep::PeakLimitInBlocks::kBlock;
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  AudioBuffer a;
  a.sampleRate = 48000.0;
  a.channels = channels;
  const std::int64_t frames = 6 * kBlock + 1234;
  for (std::vector<float>* c : {&a.left, &a.right}) {
    if (c == &a.right && channels == 1) break;
    c->resize(static_cast<std::size_t>(frames));
    for (float& x : *c) x = noise(rng);
  }
  for (const std::int64_t at : {kBlock, 2 * kBlock - 1, 2 * kBlock + 3, 4 * kBlock, 6 * kBlock + 1233}) {
    a.left[static_cast<std::size_t>(at)] = 3.0f;
  }
  if (channels == 2) a.right[static_cast<std::size_t>(3 * kBlock)] = -2.0f;
  for (std::int64_t i = 5 * kBlock - 3000; i < 5 * kBlock + 3000; ++i) a.left[static_cast<std::size_t>(i)] *= 12.0f;
  return a;
}

TEST(VoraMeasuresLimiter, GivesTheBitsOfOnePassOverTheWholeTake) {
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    AudioBuffer a = limiterTake(channels);
    AudioBuffer reference = a;
    const float expected = limitInOnePass(reference, -1.0f);
    EXPECT_EQ(zd::prep::limitPeaks(a, -1.0f), expected);
    EXPECT_TRUE(sameBits(a.left, reference.left));
    EXPECT_TRUE(sameBits(a.right, reference.right));
  }
}

TEST(VoraMeasuresLimiter, BlockByBlockGivesTheBitsOfOnePass) {
  // A block is limited once the block after it is in. At a rate so high that the attack
  // state outlives a block (none the preparation takes) nothing is limited before the
  // end, with the same bits.
  using zd::prep::PeakLimitInBlocks;
  constexpr std::int64_t kBlock = PeakLimitInBlocks::kBlock;
  for (const double rate : {48000.0, 1e7}) {
    SCOPED_TRACE(rate);
    AudioBuffer a = limiterTake(1);
    a.sampleRate = rate;
    AudioBuffer reference = a;
    const float expected = limitInOnePass(reference, -1.0f);
    const auto frames = static_cast<std::int64_t>(a.left.size());
    PeakLimitInBlocks limiter(a.left.data(), frames, a.sampleRate, -1.0f, 36.0f);
    EXPECT_EQ(limiter.settled(), rate < 1e6);
    const std::int64_t blocks = (frames + kBlock - 1) / kBlock;
    for (std::int64_t b = 0; b < blocks; ++b) {
      const std::int64_t limited = limiter.add(b);
      EXPECT_EQ(limited, limiter.settled() ? b * kBlock : 0);
      // What is limited already is final: the reference's samples.
      if (limited > 0) {
        const std::vector<float> done(a.left.begin(), a.left.begin() + limited);
        const std::vector<float> want(reference.left.begin(), reference.left.begin() + limited);
        EXPECT_TRUE(sameBits(done, want)) << "after block " << b;
      }
    }
    EXPECT_EQ(limiter.finish(), expected);
    EXPECT_TRUE(sameBits(a.left, reference.left));
  }
}

TEST(VoraMeasuresLimiter, CopyAudio) {
  AudioBuffer source;
  source.sampleRate = 44100.0;
  source.channels = 2;
  source.left = {0.1f, 0.2f};
  source.right = {0.3f, 0.4f};
  AudioBuffer target;
  target.channels = 1;
  target.left.assign(100, 9.0f);
  EXPECT_EQ(&zd::prep::copyAudio(target, source), &target);
  EXPECT_EQ(target.sampleRate, 44100.0);
  EXPECT_EQ(target.channels, 2);
  EXPECT_EQ(target.left, source.left);
  EXPECT_EQ(target.right, source.right);
  AudioBuffer mono;
  mono.channels = 1;
  mono.left = {0.5f};
  zd::prep::copyAudio(target, mono);
  EXPECT_EQ(target.channels, 1);
  EXPECT_TRUE(target.right.empty());
  zd::prep::copyAudio(target, target);
  EXPECT_EQ(target.left, std::vector<float>{0.5f});
}

}  // namespace
