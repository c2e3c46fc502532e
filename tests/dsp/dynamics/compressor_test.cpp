// Compressor core: static curve (hard and soft knee), detector levels, the
// release and attack smoothing against their closed forms, the mix and its
// per-slice glide, and which channels are detected.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/dynamics/CompressorCore.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

double toDb(double x) { return 20.0 * std::log10(std::max(x, 1e-15)); }
float fromDb(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// Instant detector and smoothing: the reduction is the static curve.
zd::CompressorCore instantCore(float thresholdDb, float slope, float kneeDb, float makeupDb = 0.0f) {
  zd::CompressorCore core;
  core.channels = 2;
  core.rmsMode = 0;
  core.attackCoef = 0.0f;
  core.releaseCoef = 0.0f;
  core.slowReleaseCoef = 0.0f;
  core.threshold = thresholdDb;
  core.slope = slope;
  core.knee = kneeDb;
  core.makeup = makeupDb;
  core.mix = 1.0f;
  core.mixTarget = 1.0f;
  return core;
}

struct Block {
  std::vector<std::vector<float>> channels;
  std::vector<float*> pointers;
  Block(int count, std::size_t frames, float value) : channels(static_cast<std::size_t>(count), std::vector<float>(frames, value)) {
    for (auto& c : channels) pointers.push_back(c.data());
  }
};

// 0.002 dB: the fast logarithm and power of two.
constexpr double kFastDb = 0.002;

TEST(CompressorCore, HardKneeStaticCurve) {
  struct Case {
    double inputDb, makeupDb, reductionDb, outputDb;
  };
  const Case cases[] = {{0.0, 0.0, 15.0, -15.0},   // ratio 4 from -20 dB: 20 dB over keeps 5
                        {0.0, 6.0, 15.0, -9.0},    // makeup on top
                        {-10.0, 0.0, 7.5, -17.5},
                        {-30.0, 0.0, 0.0, -30.0}};  // under the threshold
  for (const Case& c : cases) {
    zd::CompressorCore core = instantCore(-20.0f, 0.75f, 0.0f, static_cast<float>(c.makeupDb));
    Block b(2, 256, fromDb(c.inputDb));
    const float mean = core.process(b.pointers.data(), 256);
    EXPECT_NEAR(mean, c.reductionDb, kFastDb) << c.inputDb;
    EXPECT_NEAR(core.maxReduction, c.reductionDb, kFastDb) << c.inputDb;
    EXPECT_NEAR(toDb(b.channels[0].back()), c.outputDb, kFastDb) << c.inputDb;
    EXPECT_NEAR(toDb(b.channels[1].back()), c.outputDb, kFastDb) << c.inputDb;
  }
}

// Knee of width k: nothing until k/2 under the threshold, (o + k/2)^2 slope / 2k
// across it, o slope above.
TEST(CompressorCore, SoftKneeCurve) {
  const float slope = 0.5f;
  struct Case {
    double over, reduction;
  };
  const Case cases[] = {{-4.0, 0.0}, {-3.0, 0.0}, {0.0, 0.75 * slope}, {3.0, 3.0 * slope}, {8.0, 8.0 * slope}};
  for (const Case& c : cases) {
    zd::CompressorCore core = instantCore(-18.0f, slope, 6.0f);
    const float peak = fromDb(-18.0 + c.over);
    EXPECT_NEAR(core.processSample(peak, peak * peak), c.reduction, kFastDb) << c.over;
    EXPECT_EQ(core.reduction, core.processSample(peak, peak * peak));
  }
}

// The power detector reads a sine at its peak level: 10 log10 of the mean
// square plus 3.0103 dB.
TEST(CompressorCore, PowerDetectorReadsASineAtItsPeak) {
  for (double amplitudeDb : {0.0, -12.0}) {
    zd::CompressorCore core = instantCore(-40.0f, 1.0f, 0.0f);
    core.rmsMode = 1;
    core.rmsCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.3 * kRate)));  // 300 ms
    const std::size_t frames = 4 * 48000;
    std::vector<float> sine(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      sine[i] = static_cast<float>(std::pow(10.0, amplitudeDb / 20.0) * std::sin(2.0 * kPi * 1000.0 * i / kRate));
    }
    float reduction = 0.0f;
    for (float x : sine) reduction = core.processSample(std::fabs(x), x * x);
    // 0.01 dB: the one-pole's ripple on the squared sine.
    EXPECT_NEAR(reduction - 40.0, amplitudeDb, 0.01) << amplitudeDb;
  }
}

// Release: instant rise, then an exponential fall towards the new static
// reduction; the attack smoother follows it with its own coefficient.
TEST(CompressorCore, ReleaseAndAttackFollowTheirCoefficients) {
  const float release = 0.999f;
  const float attack = 0.99f;
  zd::CompressorCore core = instantCore(-20.0f, 1.0f, 0.0f);
  core.releaseCoef = release;
  core.attackCoef = attack;
  const float loud = 1.0f;  // 20 dB of reduction
  std::vector<float> w;
  for (int i = 0; i < 2000; ++i) w.push_back(core.processSample(loud, loud));
  // Rising: the release stage jumps to 20 dB; the attack smoother gets there by 1 - a^n.
  EXPECT_NEAR(w[0], 20.0 * (1.0 - attack), kFastDb * 10);
  EXPECT_NEAR(w[199], 20.0 * (1.0 - std::pow(attack, 200.0)), 0.01);
  for (int i = 0; i < 3000; ++i) w.push_back(core.processSample(0.0f, 0.0f));
  // Falling: the release stage decays as r^n; the smoother, a one-pole on it,
  // gives a^n + (1 - a) r (r^n - a^n) / (r - a) of the starting level.
  const double n = 1000.0;
  const double r = release, a = attack;
  const double expected = 20.0 * (std::pow(a, n) + (1.0 - a) * r * (std::pow(r, n) - std::pow(a, n)) / (r - a));
  EXPECT_NEAR(w[2000 + 999], expected, 0.02);
}

TEST(CompressorCore, PowerModeBlendsTheSlowRelease) {
  zd::CompressorCore core = instantCore(-20.0f, 1.0f, 0.0f);
  core.rmsMode = 1;
  core.rmsCoef = 1.0f;  // instant power
  core.releaseCoef = 0.9f;
  core.slowReleaseCoef = 0.99f;
  core.processSample(1.0f, 1.0f);  // 1.0 of power reads 3 dB over a sine of peak 1
  const float w = core.processSample(0.0f, 0.0f);
  const double r0 = 23.0103;
  EXPECT_NEAR(w, 0.6 * r0 * 0.9 + 0.4 * r0 * 0.99, 0.01);
}

TEST(CompressorCore, MixZeroLeavesTheSignalAndTheMeter) {
  zd::CompressorCore core = instantCore(-30.0f, 1.0f, 0.0f, 3.0f);
  core.mix = 0.0f;
  core.mixTarget = 0.0f;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  Block b(2, 500, 0.0f);
  for (auto& c : b.channels) {
    for (auto& x : c) x = noise(gen);
  }
  const Block original = b;
  const float mean = core.process(b.pointers.data(), 500);
  EXPECT_EQ(b.channels, original.channels);
  EXPECT_GT(mean, 10.0f);  // the detector still runs
  EXPECT_EQ(core.maxReduction, 0.0f);
}

// The mix glides once at the start of every 32-frame slice, not per sample.
TEST(CompressorCore, MixGlidesOncePerSlice) {
  zd::CompressorCore core = instantCore(-20.0f, 1.0f, 0.0f);  // 0 dBFS in: 20 dB of reduction
  core.mix = 0.0f;
  core.mixTarget = 1.0f;
  core.mixCoef = 0.5f;
  Block b(1, 80, 1.0f);
  core.channels = 1;
  core.process(b.pointers.data(), 80);
  const double g = std::pow(10.0, -20.0 / 20.0);
  const double mixes[] = {0.5, 0.75, 0.875};
  for (int i = 0; i < 80; ++i) {
    const double m = mixes[i / 32];
    EXPECT_NEAR(b.channels[0][static_cast<std::size_t>(i)], 1.0 - m + g * m, 1e-4) << i;
  }
  EXPECT_FLOAT_EQ(core.mix, 0.875f);
  // Within 1e-4 of its target the mix lands on it.
  core.mix = 0.99995f;
  Block c(1, 1, 1.0f);
  core.process(c.pointers.data(), 1);
  EXPECT_EQ(core.mix, 1.0f);
}

// Only the first two channels are detected; every channel gets the gain.
TEST(CompressorCore, ThirdChannelIsGainedButNotDetected) {
  struct Case {
    float first, third;
    double reduction;
  };
  const Case cases[] = {{0.0f, 1.0f, 0.0}, {1.0f, 0.1f, 20.0}};
  for (const Case& c : cases) {
    zd::CompressorCore core = instantCore(-20.0f, 1.0f, 0.0f);
    core.channels = 3;
    Block b(3, 64, 0.0f);
    std::fill(b.channels[0].begin(), b.channels[0].end(), c.first);
    std::fill(b.channels[2].begin(), b.channels[2].end(), c.third);
    const float mean = core.process(b.pointers.data(), 64);
    EXPECT_NEAR(mean, c.reduction, kFastDb);
    const double gain = std::pow(10.0, -c.reduction / 20.0);
    EXPECT_NEAR(b.channels[2].back(), c.third * gain, 1e-4 * c.third);
    EXPECT_NEAR(b.channels[0].back(), c.first * gain, 1e-4);
  }
}

TEST(CompressorCore, EmptyCallsReportNothing) {
  zd::CompressorCore core = instantCore(-20.0f, 1.0f, 0.0f);
  Block b(2, 4, 1.0f);
  core.process(b.pointers.data(), 4);
  EXPECT_GT(core.meanReduction, 0.0f);
  EXPECT_EQ(core.process(b.pointers.data(), 0), 0.0f);
  EXPECT_EQ(core.meanReduction, 0.0f);
  const std::vector<float> before = b.channels[0];
  core.channels = 0;
  EXPECT_EQ(core.process(b.pointers.data(), 4), 0.0f);
  EXPECT_EQ(b.channels[0], before);
}

// processSample is the detector and smoothing of process, step for step.
TEST(CompressorCore, ProcessSampleMatchesProcess) {
  for (int mode : {0, 1}) {
    auto configure = [mode](zd::CompressorCore& c) {
      c = instantCore(-24.0f, 0.6f, 4.0f, 2.0f);
      c.rmsMode = mode;
      c.rmsCoef = 0.01f;
      c.attackCoef = 0.9f;
      c.releaseCoef = 0.999f;
      c.slowReleaseCoef = 0.9999f;
    };
    zd::CompressorCore a, b;
    configure(a);
    configure(b);
    std::mt19937 gen(17);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    b.mix = 0.3f;  // processSample neither reads nor glides the mix
    for (int i = 0; i < 3000; ++i) {
      float l = noise(gen) * (i % 700 < 300 ? 1.0f : 0.05f);
      float r = noise(gen) * 0.5f;
      const float peak = std::max(std::fabs(l), std::fabs(r));
      const float power = std::max(l * l, r * r);
      float* block[2] = {&l, &r};
      a.process(block, 1);
      ASSERT_EQ(b.processSample(peak, power), a.reduction) << "mode " << mode << " at " << i;
    }
    EXPECT_GT(a.maxReduction, 5.0f);
    EXPECT_EQ(b.maxReduction, 0.0f);
    EXPECT_EQ(b.mix, 0.3f);
  }
}

}  // namespace
