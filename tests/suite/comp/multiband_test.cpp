// Multiband compressor: the crossover table and its limits, a flat sum for every band count, a
// loud low tone compressed in its own band only, the crossover glide, the band-count rebuild,
// the default and automatic thresholds, analysis while off, and what prepare keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "CompTesting.hpp"
#include "suite/comp/Multiband.hpp"

namespace {

using namespace racktest;
using zd::suite::Multiband;
using zd::suite::ParamBlock;
constexpr double kFs = 48000.0;

ParamBlock mbOn(float bandsChoice) {
  ParamBlock b = allOff();
  b[idx::mbOn] = 1.0f;
  b[idx::mbBands] = bandsChoice;
  return b;
}

// Manual thresholds at one level for every band.
void manualThresholds(ParamBlock& b, float db) {
  b[idx::mbAuto] = 0.0f;
  for (std::size_t j = 0; j < 16; ++j) b[idx::mbThr1 + j] = db;
}

std::vector<float> runMb(Multiband& mb, const std::vector<float>& in, int blockFrames = 256) {
  std::vector<float> l = in, r = in;
  for (std::size_t at = 0; at < l.size(); at += static_cast<std::size_t>(blockFrames)) {
    zd::AudioBlock block = blockAt(l, r, at);
    mb.process(block, static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockFrames), l.size() - at)));
  }
  return l;
}

// The level (dB) of the component at hz over x[at, at + n), by a direct Fourier sum.
double toneDb(const std::vector<float>& x, double hz, std::size_t at, std::size_t n) {
  std::complex<double> sum = 0.0;
  const double w = 2.0 * M_PI * hz / kFs;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[at + i]) * std::polar(1.0, -w * static_cast<double>(i));
  return 20.0 * std::log10(2.0 * std::abs(sum) / static_cast<double>(n));
}

struct TableCase {
  float bandsChoice;
  float low;
  float high;
  std::vector<double> expected;  // Hz
};

std::vector<double> geometric(double lo, double hi, int count) {
  std::vector<double> f;
  for (int k = 0; k < count; ++k) f.push_back(lo * std::pow(hi / lo, static_cast<double>(k) / (count - 1)));
  return f;
}

TEST(MultibandCrossovers, TableAndLimits) {
  const TableCase cases[] = {
      {0, 150, 8000, {150, 8000}},
      {1, 150, 8000, {150, 1095, 8000}},
      {2, 150, 8000, {150, 405, 1095, 2960, 8000}},
      {3, 150, 8000, {150, 291, 565, 1095, 2125, 4123, 8000}},
      {4, 150, 8000, geometric(150, 8000, 15)},
      {0, 30, 8000, {40, 8000}},         // under 40 Hz acts as 40 Hz
      {0, 300, 200, {300, 360}},         // high held at 1.2 x low
      {0, 400, 23000, {400, 20160}},     // high held at 0.42 fs
      {-2, 150, 8000, {150, 8000}},      // the band choice clamped to the list
      {9, 150, 8000, geometric(150, 8000, 15)},
  };
  for (const TableCase& c : cases) {
    ParamBlock b = mbOn(c.bandsChoice);
    b[idx::mbLow] = c.low;
    b[idx::mbHigh] = c.high;
    Multiband mb;
    mb.prepare(kFs);
    mb.setParameters(b, true);
    ASSERT_EQ(mb.bandCount, static_cast<int>(c.expected.size()) + 1) << c.bandsChoice;
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      EXPECT_NEAR(mb.bank.crossoverHz[k], c.expected[k], 1.0) << c.bandsChoice << " crossover " << k;
    }
  }
}

// Unity gains and full mix: the output is the compensated band sum, flat in magnitude.
TEST(MultibandCrossovers, BandsSumFlatForEveryCount) {
  constexpr std::size_t kLength = 1 << 15;
  for (float choice : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
    ParamBlock b = mbOn(choice);
    manualThresholds(b, 0.0f);
    Multiband mb;
    mb.prepare(kFs);
    mb.setParameters(b, true);
    std::vector<float> impulse(kLength, 0.0f);
    impulse[0] = 1e-3f;  // far under every threshold
    const std::vector<float> h = runMb(mb, impulse);
    double worst = 0.0;
    for (int p = 0; p <= 60; ++p) {
      const double hz = 20.0 * std::pow(1000.0, p / 60.0);
      std::complex<double> sum = 0.0;
      const double w = 2.0 * M_PI * hz / kFs;
      for (std::size_t n = 0; n < kLength; ++n) sum += static_cast<double>(h[n]) * std::polar(1.0, -w * static_cast<double>(n));
      worst = std::max(worst, std::fabs(20.0 * std::log10(std::abs(sum) / 1e-3)));
    }
    EXPECT_LT(worst, 0.1) << mb.bandCount << " bands";
  }
}

TEST(MultibandProcess, ALoudLowToneIsCompressedInItsBandOnly) {
  ParamBlock b = mbOn(1);
  manualThresholds(b, -24.0f);
  Multiband mb;
  mb.prepare(kFs);
  mb.setParameters(b, true);
  const std::size_t n = 96000;
  std::vector<float> in = sine(100.0, dbToAmplitude(-12.0), n);
  const std::vector<float> high = sine(3000.0, dbToAmplitude(-40.0), n);
  for (std::size_t i = 0; i < n; ++i) in[i] += high[i];
  const std::vector<float> out = runMb(mb, in);
  const std::size_t at = 48000, len = 48000;
  EXPECT_LT(toneDb(out, 100.0, at, len), toneDb(in, 100.0, at, len) - 3.0);
  EXPECT_NEAR(toneDb(out, 3000.0, at, len), toneDb(in, 3000.0, at, len), 0.5);
  EXPECT_GT(mb.gainReduction[0], 3.0f);
  for (int j = 1; j < mb.bandCount; ++j) EXPECT_LT(mb.gainReduction[j], 0.05f) << j;
}

TEST(MultibandProcess, AChangeOfTheLowCrossoverGlidesOverTensOfMilliseconds) {
  ParamBlock b = mbOn(1);
  b[idx::mbLow] = 40.0f;
  Multiband mb;
  mb.prepare(kFs);
  mb.setParameters(b, true);
  runMb(mb, sine(300.0, 0.1, 4800));
  b[idx::mbLow] = 400.0f;
  mb.setParameters(b, true);
  EXPECT_EQ(mb.currentLowHz, 40.0f);
  EXPECT_EQ(mb.targetLowHz, 400.0f);
  float previous = mb.currentLowHz;
  int arrivedAt = -1;
  const std::vector<float> tone = sine(300.0, 0.1, 16);
  for (int update = 0; update < 1000 && arrivedAt < 0; ++update) {
    runMb(mb, tone, 16);
    const float now = mb.currentLowHz;
    ASSERT_GE(now, previous);
    // 5 % of the distance and 0.002 octave at most per update, or the last 0.003 octave at once.
    ASSERT_LE(std::log2(now / previous), std::max(0.05 * std::log2(400.0 / previous) + 0.002, 0.003) + 1e-4) << update;
    previous = now;
    if (now == 400.0f) arrivedAt = update;
  }
  const double ms = (arrivedAt + 1) * 16 / kFs * 1000.0;
  EXPECT_GT(ms, 15.0);
  EXPECT_LT(ms, 100.0);
  EXPECT_NEAR(mb.bank.crossoverHz[0], 400.0f, 1e-3);
}

// A band-count change while the module sounds: a 10 ms fade to the dry input, the rebuild, a
// 10 ms fade back; a second change before the first falls due replaces it.
TEST(MultibandProcess, ABandCountChangeFadesToDryRebuildsAndFadesBack) {
  zd::suite::Rack rack;
  rack.prepare(kFs, 1349, 48);
  ParamBlock b = mbOn(1);
  manualThresholds(b, 0.0f);
  rack.setParameters(b);
  Multiband& mb = rack.multiband();
  const std::size_t n = 24000;
  const std::vector<float> in = sine(300.0, 0.3, n);
  std::vector<float> l = in, r = in;
  auto run = [&](std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; at += 16) {
      zd::AudioBlock block = blockAt(l, r, at);
      rack.runModule(13, block, 16);
    }
  };
  run(0, 9600);
  b[idx::mbBands] = 2.0f;  // 6 bands
  rack.setParameters(b);
  EXPECT_TRUE(mb.rebuildPending);
  EXPECT_EQ(mb.bandCount, 4);
  run(9600, 9600 + 160);
  b[idx::mbBands] = 4.0f;  // 16 bands, before the first falls due
  rack.setParameters(b);
  run(9600 + 160, 9600 + 480);
  EXPECT_FALSE(mb.rebuildPending);
  EXPECT_EQ(mb.bandCount, 16);
  // The rebuild happened on the dry input.
  EXPECT_EQ(l[9600 + 479], in[9600 + 479]);
  run(9600 + 480, 9600 + 960);
  EXPECT_EQ(mb.rebuildFade, 1.0f);
  run(9600 + 960, n);
  double ownStep = 0.0, step = 0.0;
  for (std::size_t i = 1; i < n; ++i) {
    ownStep = std::max(ownStep, static_cast<double>(std::fabs(in[i] - in[i - 1])));
    step = std::max(step, static_cast<double>(std::fabs(l[i] - l[i - 1])));
  }
  // A crossfade between the dry input and the phase-shifted band sum moves by the signal's own
  // step plus the fade's step times their distance (at most twice the amplitude); a click
  // would be far above.
  EXPECT_LE(step, 1.01 * ownStep + 2.0 * 0.3 * mb.rebuildStep);
  EXPECT_NEAR(rmsDb(l.data() + 19200, 4800), rmsDb(in.data() + 19200, 4800), 0.05);
}

struct ThresholdCase {
  float model;
  float amount;
  float trim1;
  float expected[4];
};

// Before the levels are known, the thresholds follow the frequency tilt of the band centres
// (93.75, 405, 2960 and 12800 Hz for the default four bands).
TEST(MultibandThresholds, DefaultsFollowTheTiltUntilLevelsAreKnown) {
  const double top = -11.0 - (4.0 + 6.0 * std::log2(12800.0 / 3000.0));
  const ThresholdCase cases[] = {
      {0, 6, 0, {-19.5f, -17.5f, -17.5f, static_cast<float>(top - 2.5)}},
      {2, 6, 0, {-23.0f, -21.0f, -21.0f, static_cast<float>(top - 6.0)}},  // Opto 2A: no crest allowance
      {0, 0, 3, {-10.5f, -11.5f, -11.5f, static_cast<float>(top + 3.5)}},
      {0, 24, -12, {-49.5f, -35.5f, -35.5f, static_cast<float>(top - 20.5)}},
  };
  for (const ThresholdCase& c : cases) {
    ParamBlock b = mbOn(1);
    b[idx::mbModel] = c.model;
    b[idx::mbAmount] = c.amount;
    b[idx::mbTrim1] = c.trim1;
    Multiband mb;
    mb.prepare(kFs);
    mb.setParameters(b, true);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(mb.threshold[j], c.expected[j], 0.05) << c.model << " band " << j;
  }
}

std::vector<float> noise(std::size_t n, float rms, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, rms);
  std::vector<float> x(n);
  for (float& v : x) v = dist(gen);
  return x;
}

// While off, the module's own process learns each band's level from the programme and leaves
// the audio alone; a steady tone's band gets the tone's level as its 90th percentile.
TEST(MultibandThresholds, AnalysisWhileOffLearnsTheBandLevels) {
  Multiband mb;
  mb.prepare(kFs);
  ParamBlock b = mbOn(1);
  mb.setParameters(b, false);
  const std::vector<float> in = sine(405.0, dbToAmplitude(-20.0), 4 * 48000);
  std::vector<float> first(in.begin(), in.begin() + 120000);  // 2.5 s: under 2 s once decayed
  std::vector<float> out = runMb(mb, first);
  EXPECT_FALSE(mb.levelsKnown);
  const std::vector<float> rest = runMb(mb, std::vector<float>(in.begin() + 120000, in.end()));
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_TRUE(sameBits(out.data(), in.data(), in.size()));
  ASSERT_TRUE(mb.levelsKnown);
  EXPECT_NEAR(mb.autoLevel[1], -20.0, 0.7);  // the band's 10 ms power + 3 dB is the tone's peak
  EXPECT_NEAR(mb.threshold[1], std::clamp(mb.autoLevel[1] + 3.5f - 6.0f, -80.0f, 6.0f), 1e-4);
}

TEST(MultibandThresholds, AutomaticThresholdsStayInsideTheirLimits) {
  struct Extreme {
    float rmsLevel;
    float amount;
    float trim;
  };
  for (const Extreme& e : {Extreme{0.5f, 0.0f, 12.0f}, Extreme{3e-3f, 24.0f, -12.0f}}) {
    Multiband mb;
    mb.prepare(kFs);
    ParamBlock b = mbOn(4);
    b[idx::mbAmount] = e.amount;
    for (std::size_t j = 0; j < 16; ++j) b[idx::mbTrim1 + j] = e.trim;
    mb.setParameters(b, true);
    for (int j = 0; j < 16; ++j) {
      EXPECT_GE(mb.threshold[j], -80.0f);
      EXPECT_LE(mb.threshold[j], 6.0f);
    }
    runMb(mb, noise(4 * 48000, e.rmsLevel, 5));
    ASSERT_TRUE(mb.levelsKnown);
    float lowest = 1e9f, highest = -1e9f;
    for (int j = 0; j < 16; ++j) {
      lowest = std::min(lowest, mb.threshold[j]);
      highest = std::max(highest, mb.threshold[j]);
    }
    EXPECT_GE(lowest, -80.0f);
    EXPECT_LE(highest, 6.0f);
    EXPECT_TRUE(highest == 6.0f || lowest == -80.0f) << lowest << " .. " << highest;
  }
}

TEST(MultibandLifecycle, PrepareKeepsTheLearntLevelsAndClearsTheRunningState) {
  Multiband mb;
  mb.prepare(kFs);
  mb.setParameters(mbOn(1), true);
  runMb(mb, noise(4 * 48000, 0.1f, 7));
  ASSERT_TRUE(mb.levelsKnown);
  const float level = mb.autoLevel[2];
  const float total = mb.bandHistogram[2].total;
  mb.prepare(44100.0);
  EXPECT_TRUE(mb.levelsKnown);
  EXPECT_EQ(mb.autoLevel[2], level);
  EXPECT_EQ(mb.bandHistogram[2].total, total);
  EXPECT_EQ(mb.smoothed[0], 0.0f);
  EXPECT_EQ(mb.widePower, 0.0f);
  EXPECT_EQ(mb.bank.crossovers[0].lowPass[0].z1[0], 0.0);
  EXPECT_NEAR(mb.bank.crossoverHz[1], std::sqrt(150.0 * 8000.0), 1.0);
}

}  // namespace
