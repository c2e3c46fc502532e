#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/pitch/F0Tracker.hpp"
#include "dsp/pitch/PitchDetector.hpp"
#include "dsp/pitch/PitchHistogram.hpp"

namespace {

constexpr double kPi = std::numbers::pi;

using Wave = std::function<float(double t)>;  // t in seconds

Wave sine(double f, double amp = 0.5) {
  return [=](double t) { return static_cast<float>(amp * std::sin(2.0 * kPi * f * t)); };
}

// Naive (aliased) sawtooth: rich in harmonics, period exact.
Wave saw(double f, double amp = 0.5) {
  return [=](double t) {
    const double p = f * t - std::floor(f * t);
    return static_cast<float>(amp * (2.0 * p - 1.0));
  };
}

std::vector<float> render(const Wave& wave, double fs, double seconds) {
  std::vector<float> x(static_cast<std::size_t>(seconds * fs));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = wave(static_cast<double>(i) / fs);
  return x;
}

double sectionGain(const zd::BiquadCoeffs& c, double fs, double f) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
  return std::abs((c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1));
}

// ---------------------------------------------------------------- tracker

TEST(PitchTracker, PreparationForTheRate) {
  struct Row {
    double fs;
    int decimation;
    double rate;
    int minPeriod, maxPeriod;
  };
  const Row rows[] = {
      {48000.0, 12, 4000.0, 8, 66},           {44100.0, 11, 44100.0 / 11.0, 8, 66},
      {96000.0, 24, 4000.0, 8, 66},           {22050.0, 6, 3675.0, 7, 61},
      {8000.0, 2, 4000.0, 8, 66},             {2000.0, 1, 2000.0, 4, 33},
  };
  for (const Row& r : rows) {
    zd::F0Tracker t;
    t.window.fill(1.0f);
    t.fill = 300;
    t.lastF0 = 123.0f;
    t.prepare(r.fs);
    EXPECT_EQ(t.decimation, r.decimation) << r.fs;
    EXPECT_DOUBLE_EQ(t.decimatedRate, r.rate) << r.fs;
    EXPECT_EQ(t.minPeriod, r.minPeriod) << r.fs;
    EXPECT_EQ(t.maxPeriod, r.maxPeriod) << r.fs;
    EXPECT_EQ(t.fill, 0);
    EXPECT_EQ(t.lastF0, 0.0f);
    EXPECT_EQ(t.window[100], 0.0f);
    // Butterworth low-passes at min(0.4 x decimated rate, 1 kHz), designed at
    // the input rate: -3.01 dB at the corner, 0 dB at DC.
    const double corner = std::fmin(0.4 * r.rate, 1000.0);
    for (const auto* s : {&t.lowPass1, &t.lowPass2}) {
      EXPECT_NEAR(sectionGain(s->coeffs, r.fs, corner), std::sqrt(0.5), 1e-9) << r.fs;
      EXPECT_NEAR(sectionGain(s->coeffs, r.fs, 0.0), 1.0, 1e-12) << r.fs;
    }
  }
}

// Feeds one second in 1 ms blocks; returns (block index, lastF0) for every
// block in which an estimate was accepted.
std::vector<std::pair<int, float>> trackSecond(const Wave& wave, double fs) {
  zd::F0Tracker t;
  t.prepare(fs);
  const auto x = render(wave, fs, 1.0);
  const int block = static_cast<int>(fs / 1000.0);
  std::vector<std::pair<int, float>> hits;
  for (int b = 0; (b + 1) * block <= static_cast<int>(x.size()); ++b) {
    const float* p = x.data() + static_cast<std::ptrdiff_t>(b) * block;
    if (t.feed(p, p, block)) hits.emplace_back(b, t.lastF0);
  }
  return hits;
}

// 200 Hz at 48 kHz: a first estimate once the 512-value window is full
// (128 ms), then one every 256 decimated values (64 ms), all accepted.
TEST(PitchTracker, TracksA200HzToneEvery64Ms) {
  const struct {
    const char* name;
    Wave wave;
  } rows[] = {{"sine", sine(200.0)}, {"saw", saw(200.0)}};
  for (const auto& r : rows) {
    const auto hits = trackSecond(r.wave, 48000.0);
    ASSERT_EQ(hits.size(), 14u) << r.name;  // at 128, 192, ..., 960 ms
    for (std::size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].first, 127 + 64 * static_cast<int>(i)) << r.name;
      // 20 lags at 4 kHz, refined by a parabola: well inside 1 %.
      EXPECT_NEAR(hits[i].second, 200.0f, 2.0f) << r.name << " estimate " << i;
    }
  }
}

// A 40 Hz tone has its period (100 lags at 4 kHz) beyond the longest lag, 66.
TEST(PitchTracker, NoEstimateBelowTheLagRangeOrInSilence) {
  EXPECT_TRUE(trackSecond(sine(40.0), 48000.0).empty());
  EXPECT_TRUE(trackSecond(sine(200.0, 0.0005), 48000.0).empty());  // mean square under 1e-6

  // Stereo input is summed to mono: opposite channels cancel to silence.
  zd::F0Tracker t;
  t.prepare(48000.0);
  const auto l = render(sine(200.0), 48000.0, 0.5);
  std::vector<float> r(l.size());
  for (std::size_t i = 0; i < l.size(); ++i) r[i] = -l[i];
  EXPECT_FALSE(t.feed(l.data(), r.data(), static_cast<long>(l.size())));
  EXPECT_EQ(t.lastF0, 0.0f);
}

// ---------------------------------------------------------------- histogram

TEST(PitchHistogram, QuarterOctaveBins) {
  struct Row {
    float f0, weight;
    int bin;  // -1: ignored
  };
  const Row rows[] = {
      {220.0f, 1.0f, 8},   // trunc(4 log2 4.4)
      {50.5f, 1.0f, 0},    {100.0f, 1.0f, 4},   {99.0f, 1.0f, 3},  {1599.0f, 1.0f, 19},
      {50.0f, 1.0f, -1},   {1600.0f, 1.0f, -1}, {220.0f, 0.0f, -1}, {220.0f, -1.0f, -1},
      {std::nanf(""), 1.0f, -1},
  };
  for (const Row& r : rows) {
    zd::PitchHistogram h;
    h.add(r.f0, r.weight);
    for (int k = 0; k < zd::PitchHistogram::kBins; ++k) {
      EXPECT_EQ(h.bins[static_cast<std::size_t>(k)], k == r.bin ? r.weight : 0.0f) << r.f0 << " bin " << k;
    }
    EXPECT_EQ(h.totalWeight, r.bin < 0 ? 0.0f : r.weight) << r.f0;
  }
}

TEST(PitchHistogram, WeightedMedian) {
  zd::PitchHistogram h;
  for (int i = 0; i < 7; ++i) h.add(220.0f, 1.0f);
  EXPECT_EQ(h.median(), 0.0f);  // under a total weight of 8
  h.add(220.0f, 1.0f);
  // All weight in bin 8: half the weight is reached halfway through the bin.
  EXPECT_NEAR(h.median(), 50.0 * std::exp2(8.5 / 4.0), 1e-3);
  // The stored value is refreshed on the 16th addition only.
  for (int i = 0; i < 7; ++i) h.add(220.0f, 1.0f);
  EXPECT_EQ(h.medianHz, 0.0f);
  EXPECT_EQ(h.addCount, 15);
  h.add(220.0f, 1.0f);
  EXPECT_EQ(h.addCount, 0);
  EXPECT_NEAR(h.medianHz, 50.0 * std::exp2(8.5 / 4.0), 1e-3);

  // Two bins: 6 at 100 Hz (bin 4), 2 at 220 Hz (bin 8); the half, 4, falls
  // 4/6 of the way through bin 4.
  zd::PitchHistogram two;
  two.add(100.0f, 6.0f);
  two.add(220.0f, 2.0f);
  EXPECT_NEAR(two.median(), 50.0 * std::exp2((4.0 + 4.0 / 6.0) / 4.0), 1e-3);
}

TEST(PitchHistogram, FadesByHalvingAbove4000) {
  zd::PitchHistogram h;
  h.add(220.0f, 3000.0f);
  h.add(100.0f, 1000.0f);
  EXPECT_EQ(h.totalWeight, 4000.0f);  // not above: kept
  h.add(100.0f, 2.0f);
  EXPECT_EQ(h.totalWeight, 2001.0f);
  EXPECT_EQ(h.bins[8], 1500.0f);
  EXPECT_EQ(h.bins[4], 501.0f);
}

// ---------------------------------------------------------------- detector

TEST(PitchDetector, SizesForTheRate) {
  struct Row {
    double fs;
    int size, hop, minPeriod, maxPeriod;
  };
  const Row rows[] = {
      {44100.0, 2048, 256, 40, 980},  {48000.0, 2048, 256, 43, 1024},  {50000.0, 2048, 256, 45, 1024},
      {96000.0, 4096, 512, 87, 2048}, {192000.0, 8192, 1024, 174, 4096},
  };
  for (const Row& r : rows) {
    zd::PitchDetector d;
    d.prepare(r.fs);
    EXPECT_EQ(d.size, r.size) << r.fs;
    EXPECT_EQ(d.half, r.size / 2) << r.fs;
    EXPECT_EQ(d.hop, r.hop) << r.fs;
    EXPECT_EQ(d.minPeriod, r.minPeriod) << r.fs;
    EXPECT_EQ(d.maxPeriod, r.maxPeriod) << r.fs;
    EXPECT_EQ(d.ring.size(), static_cast<std::size_t>(r.size));
    EXPECT_EQ(d.normalized.size(), static_cast<std::size_t>(r.size / 2 + 1));
    EXPECT_EQ(d.energy.size(), static_cast<std::size_t>(r.size + 1));
    EXPECT_EQ(d.levelDb, -120.0f);
    EXPECT_EQ(d.f0, 0.0f);
    EXPECT_EQ(d.warmCount, 0);
  }
}

// Writes a whole frame into the ring (oldest first) and runs one detection.
void detectFrame(zd::PitchDetector& d, const std::function<float(int)>& sample) {
  for (int i = 0; i < d.size; ++i) d.ring[static_cast<std::size_t>(i)] = sample(i);
  d.writePos = 0;
  d.filled = d.size;
  d.detect();
}

// The FFT path against the difference function summed directly.
TEST(PitchDetector, DifferenceFunctionMatchesTheDirectSum) {
  zd::PitchDetector d;
  d.prepare(44100.0);
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> x(static_cast<std::size_t>(d.size));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.4f * std::sin(0.013f * i) + noise(rng);
  // A ring rotated by 700 samples: detect must read it from writePos on.
  for (int i = 0; i < d.size; ++i) d.ring[static_cast<std::size_t>((i + 700) % d.size)] = x[static_cast<std::size_t>(i)];
  d.writePos = 700;
  d.filled = d.size;
  d.detect();

  const int w = d.half;
  double sum = 0.0, worst = 0.0;
  EXPECT_EQ(d.normalized[0], 1.0);
  for (int tau = 1; tau <= w; ++tau) {
    double diff = 0.0;
    for (int j = 0; j < w; ++j) {
      const double e = static_cast<double>(x[static_cast<std::size_t>(j)]) - x[static_cast<std::size_t>(j + tau)];
      diff += e * e;
    }
    sum += diff;
    worst = std::fmax(worst, std::fabs(d.normalized[static_cast<std::size_t>(tau)] - diff * tau / sum));
  }
  // Prefix-sum energies cancel in double: errors stay near 1e-12 of the frame energy.
  EXPECT_LT(worst, 1e-9);
  double e0 = 0.0;
  for (int j = 0; j < w; ++j) e0 += static_cast<double>(x[static_cast<std::size_t>(j)]) * x[static_cast<std::size_t>(j)];
  EXPECT_NEAR(d.levelDb, 10.0 * std::log10(e0 / w), 1e-4);
}

// Pushes a tone for 0.5 s; every detection after the first three reports the
// tone within 0.5 %, raw and smoothed.
TEST(PitchDetector, FindsTonesWithinHalfAPercent) {
  const struct {
    const char* name;
    double fs, f;
    Wave wave;
  } rows[] = {
      {"sine", 48000.0, 200.0, sine(200.0)},  {"saw", 48000.0, 200.0, saw(200.0)},
      {"sine", 44100.0, 220.0, sine(220.0)},  {"saw", 44100.0, 82.41, saw(82.41)},
      {"sine", 96000.0, 330.0, sine(330.0)},  {"saw", 96000.0, 110.0, saw(110.0)},
      {"sine", 48000.0, 900.0, sine(900.0)},
  };
  for (const auto& r : rows) {
    zd::PitchDetector d;
    d.prepare(r.fs);
    const auto x = render(r.wave, r.fs, 0.5);
    int detections = 0;
    for (float s : x) {
      if (!d.push(s)) continue;
      if (++detections <= 3) continue;
      EXPECT_NEAR(d.rawF0, r.f, 0.005 * r.f) << r.name << " " << r.f << " Hz at " << r.fs;
      EXPECT_NEAR(d.f0, r.f, 0.005 * r.f) << r.name << " " << r.f << " Hz at " << r.fs;
      EXPECT_NEAR(d.period, r.fs / d.f0, 1e-3);
      EXPECT_GT(d.clarity, 0.9f);
    }
    EXPECT_GT(detections, 10) << r.name << " " << r.f;
  }
}

// The first detection comes when the ring is full, then one every hop.
TEST(PitchDetector, DetectsEveryHopOnceTheRingIsFull) {
  zd::PitchDetector d;
  d.prepare(48000.0);
  std::vector<int> when;
  for (int i = 0; i < 2048 + 3 * 256; ++i) {
    if (d.push(0.0f)) when.push_back(i + 1);
  }
  EXPECT_EQ(when, (std::vector<int>{2048, 2048 + 256, 2048 + 512, 2048 + 768}));
}

// clear after a tone: the detector starts over exactly as a fresh one on the same input, with
// its buffers where they were.
TEST(PitchDetector, ClearStartsOverWithoutReallocating) {
  zd::PitchDetector used, fresh;
  used.prepare(48000.0);
  fresh.prepare(48000.0);
  for (float s : render(saw(180.0), 48000.0, 0.3)) used.push(s);
  ASSERT_GT(used.f0, 0.0f);
  const float* ring = used.ring.data();
  used.clear();
  EXPECT_EQ(used.ring.data(), ring);
  EXPECT_EQ(used.levelDb, -120.0f);
  EXPECT_EQ(used.f0, 0.0f);
  EXPECT_EQ(used.period, 0.0f);
  EXPECT_EQ(used.warmCount, 0);
  const auto x = render(sine(300.0), 48000.0, 0.2);
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(used.push(x[i]), fresh.push(x[i])) << i;
    ASSERT_EQ(used.f0, fresh.f0) << i;
    ASSERT_EQ(used.levelDb, fresh.levelDb) << i;
  }
}

// A frame whose first half is under -60 dB is unvoiced even though its second
// half holds a loud tone; after silence the median of three needs two voiced
// frames before it reports a pitch.
TEST(PitchDetector, SilentFirstHalfAndTheMedianOfThree) {
  zd::PitchDetector d;
  d.prepare(48000.0);
  const Wave tone = sine(200.0);
  for (int k = 0; k < 3; ++k) detectFrame(d, [](int) { return 0.0f; });
  EXPECT_EQ(d.rawF0, 0.0f);
  EXPECT_EQ(d.f0, 0.0f);
  EXPECT_EQ(d.period, 0.0f);

  detectFrame(d, [&](int i) { return i < 1024 ? 0.0f : tone(i / 48000.0); });
  EXPECT_LE(d.levelDb, -60.0f);
  EXPECT_EQ(d.rawF0, 0.0f);
  EXPECT_EQ(d.clarity, 0.0f);

  // 0.0005 amplitude is -69 dB: still unvoiced.
  detectFrame(d, [&](int i) { return 0.001f * tone(i / 48000.0); });
  EXPECT_EQ(d.rawF0, 0.0f);

  detectFrame(d, [&](int i) { return tone(i / 48000.0); });
  EXPECT_NEAR(d.rawF0, 200.0f, 1.0f);
  EXPECT_EQ(d.f0, 0.0f);  // median of {200, 0, 0}
  detectFrame(d, [&](int i) { return tone(i / 48000.0); });
  EXPECT_NEAR(d.f0, 200.0f, 1.0f);  // median of {200, 200, 0}
  EXPECT_NEAR(d.period, 240.0f, 1.0f);

  // Right after prepare the first two frames report their own estimate.
  d.prepare(48000.0);
  detectFrame(d, [&](int i) { return tone(i / 48000.0); });
  EXPECT_NEAR(d.f0, 200.0f, 1.0f);
}

// 300 Hz with a weak subharmonic in noise (seed 7): the dip at the true period
// (160 lags) stays above 0.12 while the one at twice the period goes under,
// so the first pick lands an octave low; the half-lag check moves it back.
TEST(PitchDetector, HalfLagCheckUndoesAnOctaveDownPick) {
  zd::PitchDetector d;
  d.prepare(48000.0);
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  detectFrame(d, [&](int i) {
    const double t = i;
    return static_cast<float>(std::sin(2.0 * kPi * t / 160.0) + 0.2 * std::sin(2.0 * kPi * t / 320.0 + 0.3) +
                              0.2 * noise(rng));
  });
  int firstUnder = 0;
  for (int t = d.minPeriod; t <= d.maxPeriod && firstUnder == 0; ++t) {
    if (d.normalized[static_cast<std::size_t>(t)] < 0.12) firstUnder = t;
  }
  double atPeriod = 1.0;
  for (int t = 150; t <= 170; ++t) atPeriod = std::fmin(atPeriod, d.normalized[static_cast<std::size_t>(t)]);
  ASSERT_GT(firstUnder, 300);  // the fixture does pick an octave low first
  ASSERT_GE(atPeriod, 0.12);
  ASSERT_LT(atPeriod, 0.3);
  // The noise pulls the refined value a little: 2 % still tells 300 from 150.
  EXPECT_NEAR(d.rawF0, 300.0f, 6.0f);
}

// The pick on hand-made d' curves: dips carved into a flat 1.
TEST(PitchDetector, PeriodPickRules) {
  struct Dip {
    int lag;
    double depth;
  };
  struct Row {
    const char* name;
    std::vector<Dip> dips;
    int expected;
  };
  const Row rows[] = {
      {"first dip under 0.12, walked to its minimum", {{400, 0.05}}, 400},
      {"later deeper dips do not count", {{300, 0.10}, {600, 0.01}}, 300},
      {"half lag within 0.08 and under 0.3", {{200, 0.17}, {400, 0.10}}, 200},
      {"half lag more than 0.08 above", {{200, 0.19}, {400, 0.10}}, 400},
      {"half lag at 0.3", {{200, 0.30}, {400, 0.25}}, 400},
      {"no dip under 0.12: the lowest under 0.35", {{500, 0.30}}, 500},
      {"lowest not under 0.35: unvoiced", {{500, 0.35}}, 0},
      {"third lag when the half lag fails", {{200, 0.12}, {600, 0.10}}, 200},
      {"half lag wins over third", {{200, 0.12}, {300, 0.13}, {600, 0.10}}, 300},
      {"half lag not above the shortest lag (43) is not checked", {{40, 0.0}, {80, 0.05}}, 80},
      {"half-lag walk stops at the shortest lag", {{40, 0.0}, {88, 0.10}}, 43},
      {"dip below the lag range ignored", {{30, 0.0}}, 0},
      {"walk stops at the longest lag", {{1024, 0.05}}, 1024},
  };
  for (const Row& r : rows) {
    zd::PitchDetector d;
    d.prepare(48000.0);  // lags 43..1024
    std::fill(d.normalized.begin(), d.normalized.end(), 1.0);
    for (const Dip& dip : r.dips) {
      // A V of slope 0.05 per lag around the dip.
      for (int t = dip.lag - 20; t <= dip.lag + 20; ++t) {
        if (t < 0 || t > d.half) continue;
        auto& v = d.normalized[static_cast<std::size_t>(t)];
        v = std::fmin(v, dip.depth + 0.05 * std::abs(t - dip.lag));
      }
    }
    EXPECT_EQ(d.pickPeriod(), r.expected) << r.name;
  }
}

}  // namespace
