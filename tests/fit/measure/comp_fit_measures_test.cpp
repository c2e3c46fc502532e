// The compressor fit's measures: block statistics, the gain computer replays,
// the loudness spread under gain and the make-up trials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"
#include "dsp/dynamics/CompressorCore.hpp"
#include "dsp/FastMath.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "fit/measure/CompFitMeasures.hpp"
#include "fit/dynamics/MakeupTrials.hpp"
#include "support/VoiceGenerator.hpp"
#include "tests/fit/FitMeasureTakes.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::CompressorCore;
using zd::analysis::FrameClass;
using zd::chain::Settings;
using zd::fit::BlockStats;
using zd::fit::FitCompressor;

constexpr double kRate = 48000.0;
// 10 ms at 48 kHz. It is a multiple of the 4-sample statistics step at this rate, so one block is
// exactly 120 entries.
constexpr int kBlock = 480;

struct VoiceFixture {
  std::vector<float> samples;
  zd::analysis::TakeAnalysis take;
};

// The analysis tests' seeded voice, 8 s, with its own analysis.
const VoiceFixture& voice() {
  // Built on the first call and shared by the tests that follow, since generating and analysing 8
  // s is needed only once. The fixture is const, so a test that processes audio in place must copy
  // the samples first.
  static const VoiceFixture fixture = [] {
    zd::test::VoiceOptions o;
    o.seconds = 8.0;
    o.seed = 23;
    VoiceFixture f;
    f.samples = zd::test::makeVoice(o).samples;
    f.take = zd::analysis::analyzeTake(f.samples.data(), static_cast<std::int64_t>(f.samples.size()), nullptr, kRate);
    return f;
  }();
  return fixture;
}

// Each call returns a fresh copy, so a test can change fields without affecting the others. The
// ratios fix the slopes used further down: 1 - 1/4 = 0.75 for comp 1 and 1 - 1/3 = 0.6667 for comp
// 2. Thresholds for the replays come from the fitCompressor argument instead.
Settings compressorSettings() {
  Settings s;
  s[idx::kComp1Threshold] = -24.0f;
  s[idx::kComp1Ratio] = 4.0f;
  s[idx::kComp1Knee] = 6.0f;
  s[idx::kComp1Attack] = 5.0f;
  s[idx::kComp1Release] = 80.0f;
  s[idx::kComp2Ratio] = 3.0f;
  s[idx::kComp2Knee] = 4.0f;
  s[idx::kComp2Attack] = 10.0f;
  s[idx::kComp2Release] = 60.0f;
  s[idx::kComp2SlowRelease] = 400.0f;
  return s;
}

// Clears blocks 0, 3, 6 and so on, leaving two of three flagged. The gaps show whether a replay
// still runs its detector through blocks it does not count.
std::vector<std::uint8_t> someFlags(std::size_t blocks) {
  std::vector<std::uint8_t> f(blocks, 1);
  for (std::size_t b = 0; b < blocks; b += 3) f[b] = 0;
  return f;
}

// Takes the values by copy because it sorts them. The rank is cut down, not interpolated: 11
// values at p = 0.95 give 9.5, hence index 9. The list must not be empty, as size() - 1 would wrap
// around.
float truncatedPercentile(std::vector<float> v, double p) {
  std::sort(v.begin(), v.end());
  const double at = std::min(static_cast<double>(v.size() - 1), p * static_cast<double>(v.size() - 1));
  return v[static_cast<std::size_t>(at)];
}

TEST(CompFitMeasures, BlockStatisticsStepAndSums) {
  struct Case {
    double rate;
    int step;
  } cases[] = {{16000.0, 2}, {31999.0, 2}, {32000.0, 4}, {48000.0, 4}};
  for (const Case& c : cases) {
    BlockStats stats;
    // 4003 is no multiple of either step, so the leftover samples must be dropped: 2001 entries at
    // step 2, 1000 at step 4. The rates 31999 and 32000 pin the switch between the steps.
    zd::fit::blockPeakPower(stats, std::vector<float>(4003, 0.5f), nullptr, c.rate);
    EXPECT_EQ(stats.step, c.step) << c.rate;
    EXPECT_EQ(stats.rate, c.rate / c.step);
    EXPECT_EQ(stats.peaks.size(), 4003u / c.step);
  }

  // The first four samples give a peak of |-3| = 3, a mean square of (1 + 9 + 4 + 0.25) / 4 =
  // 3.5625 and a side sum of 1 + 1 + 4 + 1 = 7.
  const std::vector<float> x = {1.0f, -3.0f, 2.0f, 0.5f, 7.0f};
  const std::vector<float> side = {1.0f, 1.0f, 2.0f, 1.0f, 9.0f};
  BlockStats stats;
  zd::fit::blockPeakPower(stats, x, &side, 48000.0);
  ASSERT_EQ(stats.peaks.size(), 1u);  // the fifth sample is short of an entry
  EXPECT_EQ(stats.peaks[0], 3.0f);
  EXPECT_EQ(stats.power[0], 3.5625f);    // a mean
  EXPECT_EQ(stats.sidePower[0], 7.0f);   // a sum
  // The same object is filled again, so old entries must be replaced, not appended to. At step 2
  // the second entry covers 2 and 0.5: peak 2, mean square 4.25 / 2 = 2.125. Without a side signal
  // its power reads 0.
  zd::fit::blockPeakPower(stats, x, nullptr, 16000.0);
  ASSERT_EQ(stats.peaks.size(), 2u);
  EXPECT_EQ(stats.peaks[1], 2.0f);
  EXPECT_EQ(stats.power[1], 2.125f);
  EXPECT_EQ(stats.sidePower[1], 0.0f);
}

TEST(CompFitMeasures, EmptyTakeGivesEmptyStatisticsAndZeroReplays) {
  const Settings s = compressorSettings();
  BlockStats stats;
  zd::fit::blockPeakPower(stats, {}, nullptr, kRate);
  EXPECT_TRUE(stats.peaks.empty() && stats.power.empty() && stats.sidePower.empty());
  CompressorCore c = zd::fit::fitCompressor(s, FitCompressor::comp1, kRate, -60.0f);
  // The outputs start at 9 so that a replay which returns early without writing them fails the
  // checks for zero.
  float p95 = 9.0f, mean = 9.0f;
  zd::fit::simulateGainComputer(stats, kBlock, {1, 1}, c, p95, mean);
  EXPECT_EQ(p95, 0.0f);
  EXPECT_EQ(mean, 0.0f);
  p95 = mean = 9.0f;
  zd::fit::simulateGainComputerSamples({}, kBlock, {1, 1}, c, p95, mean);
  EXPECT_EQ(p95, 0.0f);
  EXPECT_EQ(mean, 0.0f);
  // Spread starts away from its expected 6 and reduction away from 0, so both results must really
  // be written.
  float spread = 0.0f, reduction = 9.0f;
  zd::fit::blockLoudnessUnderGain(zd::analysis::TakeAnalysis{}, stats, kBlock, {}, c, reduction, kRate, spread);
  EXPECT_EQ(spread, 6.0f);
  EXPECT_EQ(reduction, 0.0f);
}

TEST(CompFitMeasures, SampleReplayIsTheRunningCompressor) {
  const VoiceFixture& v = voice();
  const Settings s = compressorSettings();
  const std::size_t blocks = (v.samples.size() + kBlock - 1) / kBlock;
  const std::vector<std::uint8_t> flags = someFlags(blocks);
  for (FitCompressor which : {FitCompressor::comp1, FitCompressor::comp2}) {
    SCOPED_TRACE(which == FitCompressor::comp1 ? "comp 1" : "comp 2");
    CompressorCore replay = zd::fit::fitCompressor(s, which, kRate, -30.0f);
    // Copied before the replay runs, so both compressors start from identical coefficients and
    // state.
    CompressorCore running = replay;
    float p95 = 0.0f, mean = 0.0f;
    zd::fit::simulateGainComputerSamples(v.samples, kBlock, flags, replay, p95, mean);

    std::vector<float> copy = v.samples;
    std::vector<float> means;
    // Every block goes through the compressor in order, because its state carries over; the flags
    // only choose which block means are kept. Skipping unflagged blocks here would make the final
    // states differ.
    for (std::size_t b = 0; b < blocks; ++b) {
      float* channel = copy.data() + b * kBlock;
      const int n = static_cast<int>(std::min<std::size_t>(kBlock, copy.size() - b * kBlock));
      const float m = running.process(&channel, n);
      if (flags[b] != 0) means.push_back(m);
    }
    // The same detector and smoother bits after every sample of the take.
    EXPECT_EQ(replay.rmsState, running.rmsState);
    EXPECT_EQ(replay.releaseState, running.releaseState);
    EXPECT_EQ(replay.attackState, running.attackState);
    EXPECT_EQ(replay.slowReleaseState, running.slowReleaseState);
    EXPECT_EQ(replay.slowAttackState, running.slowAttackState);
    EXPECT_EQ(replay.reduction, running.reduction);

    double sum = 0.0;
    for (float m : means) sum += m;
    // Guards against an empty pass: if nothing were compressed, the mean and percentile would
    // agree at zero.
    EXPECT_GT(sum, 0.0);
    EXPECT_NEAR(mean, sum / static_cast<double>(means.size()), 1e-5);
    EXPECT_NEAR(p95, truncatedPercentile(means, 0.95), 1e-5);
  }
}

TEST(CompFitMeasures, StatisticsReplayAveragesAShortLastBlockOverItsLength) {
  // 250 entries of 4 samples in blocks of 120: 120, 120 and 10; only the last flagged.
  std::vector<float> x(1000);
  // Sample 960 is entry 240, the start of the short block. The level before it, about -40 dB, lies
  // below the knee around -30 dB, so the reduction builds up only in the tail.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = i < 960 ? 0.01f : 0.9f;
  BlockStats stats;
  zd::fit::blockPeakPower(stats, x, nullptr, kRate);
  const Settings s = compressorSettings();
  CompressorCore c = zd::fit::fitCompressor(s, FitCompressor::comp1, kRate, -30.0f);
  CompressorCore reference = c;
  double tail = 0.0;
  for (std::size_t i = 0; i < stats.peaks.size(); ++i) {
    const float r = reference.processSample(stats.peaks[i], stats.power[i]);
    if (i >= 240) tail += r;
  }
  float p95 = 0.0f, mean = 0.0f;
  zd::fit::simulateGainComputer(stats, kBlock, {0, 0, 1}, c, p95, mean);
  EXPECT_GT(mean, 0.0f);
  // The divisor is the 10 entries present; dividing by the full 120 would give a twelfth of this.
  // With one flagged block, the percentile is that same mean.
  EXPECT_FLOAT_EQ(mean, static_cast<float>(tail / 10.0));
  EXPECT_EQ(p95, mean);
}

TEST(CompFitMeasures, HardKneeAtTheThresholdGivesNoReduction) {
  const std::vector<float> x(4800, 0.5f);
  // Computed with fastLog2 and a small offset instead of std::log10, so the threshold can land on
  // the detector's own reading to the bit. A slightly lower threshold would give the hard knee a
  // nonzero mean.
  const float level = zd::kLog2ToDb * zd::fastLog2(0.5f + 1e-15f);
  Settings s = compressorSettings();
  struct Case {
    float knee, reduction;
  } cases[] = {{0.0f, 0.0f}, {6.0f, 9.0f * 0.75f / 12.0f}};  // the soft knee's (K/2)^2 slope / 2K
  for (const Case& c : cases) {
    s[idx::kComp1Knee] = c.knee;
    // 0.05 ms is 2.4 samples, so the reduction settles early in the first of the ten blocks. The
    // percentile picks a settled block (0.95 * 9 = 8.55, index 8), while the mean also includes
    // the initial rise and is checked only for the hard knee.
    s[idx::kComp1Attack] = 0.05f;
    CompressorCore comp = zd::fit::fitCompressor(s, FitCompressor::comp1, kRate, level);
    float p95 = 0.0f, mean = 0.0f;
    zd::fit::simulateGainComputerSamples(x, kBlock, std::vector<std::uint8_t>(10, 1), comp, p95, mean);
    EXPECT_NEAR(p95, c.reduction, 1e-4) << c.knee;
    if (c.knee == 0.0f) {
      EXPECT_EQ(mean, 0.0f);
    }
  }
}

// 400 ms windows every 100 ms of the K-weighted take, kept when 70 % of their frames are active.
float independentSpread(const zd::analysis::TakeAnalysis& take, const std::vector<float>& samples) {
  const std::vector<float> k = zd::kWeight(samples, kRate);
  const std::size_t hop = 4800;
  // Finds the frame whose centre is nearest to sample c; adding half a hop turns the truncating
  // division into rounding. With a hop of 512 and frames of 2048, sample 4800 would give 4032 /
  // 512 = 7, centred at 4608. The clamp covers samples before the first centre and after the last.
  const auto frameAt = [&](std::size_t c) {
    const long t = (static_cast<long>(c) + take.hop / 2 - take.frameLength / 2) / take.hop;
    return static_cast<std::size_t>(std::clamp<long>(t, 0, static_cast<long>(take.frameClasses.size()) - 1));
  };
  std::vector<float> loudness;
  for (std::size_t s = 0; s + 4 * hop <= k.size(); s += hop) {
    int frames = 0, active = 0;
    for (std::size_t f = frameAt(s); f <= frameAt(s + 4 * hop); ++f) {
      const auto c = static_cast<FrameClass>(take.frameClasses[f]);
      ++frames;
      active += c == FrameClass::Voiced || c == FrameClass::Sibilant || c == FrameClass::Unvoiced;
    }
    // Integer form of the 70 % rule, free of rounding: 7 active frames of 10 keep the window, 6 do
    // not.
    if (10 * active < 7 * frames) continue;
    double sum = 0.0;
    for (std::size_t i = s; i < s + 4 * hop; ++i) sum += static_cast<double>(k[i]) * k[i];
    loudness.push_back(static_cast<float>(10.0 * std::log10(sum / (4 * hop)) - 0.691));
  }
  // Eight windows is also the least for which the measure reports a spread of its own; with fewer
  // it returns the default 6, and the comparison would mean nothing.
  EXPECT_GE(loudness.size(), 8u);
  return truncatedPercentile(loudness, 0.9) - truncatedPercentile(loudness, 0.1);
}

TEST(CompFitMeasures, SpreadWithoutReductionIsTheTakesOwn) {
  const VoiceFixture& v = voice();
  const std::vector<float> weighted = zd::kWeight(v.samples, kRate);
  BlockStats stats;
  zd::fit::blockPeakPower(stats, v.samples, &weighted, kRate);
  const Settings s = compressorSettings();
  // A threshold of 100 dB is out of the voice's reach, so the gain stays at unity and only the
  // windowing and loudness sums are under test.
  CompressorCore c = zd::fit::fitCompressor(s, FitCompressor::comp2, kRate, 100.0f);
  float reduction = 9.0f, spread = 0.0f;
  const std::vector<std::uint8_t> flags((v.samples.size() + kBlock - 1) / kBlock, 1);
  zd::fit::blockLoudnessUnderGain(v.take, stats, kBlock, flags, c, reduction, kRate, spread);
  EXPECT_EQ(reduction, 0.0f);
  EXPECT_NEAR(spread, independentSpread(v.take, v.samples), 0.1);

  // Compression narrows the spread and reports its mean reduction.
  CompressorCore hard = zd::fit::fitCompressor(s, FitCompressor::comp2, kRate, -40.0f);
  float hardReduction = 0.0f, hardSpread = 0.0f;
  zd::fit::blockLoudnessUnderGain(v.take, stats, kBlock, flags, hard, hardReduction, kRate, hardSpread);
  EXPECT_GT(hardReduction, 1.0f);
  EXPECT_LT(hardSpread, spread);
}

TEST(CompFitMeasures, TooFewWindowsGiveTheDefaultSpread) {
  const Settings s = compressorSettings();
  struct Case {
    double seconds;
    FrameClass c;
  } cases[] = {{8.0, FrameClass::Silent}, {8.0, FrameClass::Breath}, {0.35, FrameClass::Voiced},
               // 1.1 s: eleven sub-blocks, eight windows; 1.0 s: seven.
               {1.0, FrameClass::Voiced}};
  // The first two cases have no active windows, 0.35 s is shorter than one 400 ms window, and 1.0
  // s yields 10 - 4 + 1 = 7 windows, one too few.
  for (const Case& c : cases) {
    const std::vector<float> x = zd::test::whiteNoise(static_cast<std::size_t>(c.seconds * kRate), 0.3);
    const zd::analysis::TakeAnalysis take = zd::test::classedTake(x.size() / 2048 + 2, c.c);
    BlockStats stats;
    zd::fit::blockPeakPower(stats, x, &x, kRate);
    CompressorCore comp = zd::fit::fitCompressor(s, FitCompressor::comp2, kRate, -20.0f);
    float reduction = 0.0f, spread = 0.0f;
    zd::fit::blockLoudnessUnderGain(take, stats, kBlock, std::vector<std::uint8_t>(400, 1), comp, reduction, kRate,
                                    spread);
    EXPECT_EQ(spread, 6.0f) << c.seconds;
  }
  const std::vector<float> x = zd::test::whiteNoise(static_cast<std::size_t>(1.1 * kRate), 0.3);
  BlockStats stats;
  zd::fit::blockPeakPower(stats, x, &x, kRate);
  CompressorCore comp = zd::fit::fitCompressor(s, FitCompressor::comp2, kRate, 100.0f);
  // Starting at the default 6 means the check below passes only if a spread was measured. The flag
  // list is empty here, so the spread must not depend on flagged blocks; steady noise keeps it
  // small.
  float reduction = 0.0f, spread = 6.0f;
  zd::fit::blockLoudnessUnderGain(zd::test::classedTake(30, FrameClass::Voiced), stats, kBlock, {}, comp, reduction,
                                  kRate, spread);
  EXPECT_LT(spread, 1.0f);
}

TEST(CompFitMeasures, MakeupTrialsMeasureTheLoudnessTaken) {
  const VoiceFixture& v = voice();
  Settings s = compressorSettings();
  // Loudness of the untouched take, the reference from which each trial's drop is counted.
  const float before = zd::analysis::activeLoudness(v.take, v.samples, kRate);
  const zd::fit::MakeupInput input{v.take, v.samples, kBlock, kRate, before};
  const float light = zd::fit::measureComp1Makeup(zd::fit::MakeupTrial::light, input, s, 3.0f, 0.75f, -24.0f);
  const float heavy = zd::fit::measureComp1Makeup(zd::fit::MakeupTrial::heavy, input, s, 3.0f, 0.75f, -24.0f);
  EXPECT_GT(light, 0.0f);
  EXPECT_GT(heavy, light + 1.0f);
  EXPECT_EQ(s[idx::kComp1HeavyReduction], 10.0f);
  const float light2 = zd::fit::measureComp2Makeup(zd::fit::MakeupTrial::light, input, s, 2.0f, 0.6667f, -30.0f);
  const float heavy2 = zd::fit::measureComp2Makeup(zd::fit::MakeupTrial::heavy, input, s, 5.0f, 0.6667f, -30.0f);
  EXPECT_GT(heavy2, light2);
  EXPECT_EQ(s[idx::kComp2HeavyReduction], 10.0f);

  // The drop is held to 0..30 LU.
  for (float start : {-100.0f, 50.0f}) {
    // A false reference forces the limits: from -100 the drop would be negative and is held at 0,
    // from 50 it would exceed 30 and is held there.
    const zd::fit::MakeupInput shifted{v.take, v.samples, kBlock, kRate, start};
    const float expected = start < 0.0f ? 0.0f : 30.0f;
    EXPECT_EQ(zd::fit::measureComp1Makeup(zd::fit::MakeupTrial::light, shifted, s, 3.0f, 0.75f, -24.0f), expected);
    EXPECT_EQ(zd::fit::measureComp2Makeup(zd::fit::MakeupTrial::heavy, shifted, s, 3.0f, 0.6667f, -30.0f), expected);
  }
  // The settings are an output too: the loop's heavy comp 2 trial, called with 3 instead of 5, has
  // replaced the 10 stored earlier.
  EXPECT_EQ(s[idx::kComp2HeavyReduction], 8.0f);
}

TEST(CompFitMeasures, TrialCompressorTimeConstantsAndLimits) {
  Settings s = compressorSettings();
  s[idx::kComp1Attack] = 0.01f;  // held to 0.05 ms
  s[idx::kComp1Release] = 0.0f;  // held to 1 ms
  s[idx::kComp1Ratio] = 0.5f;    // held to 1: no slope
  s[idx::kComp1Knee] = -3.0f;
  const CompressorCore c1 = zd::fit::fitCompressor(s, FitCompressor::comp1, kRate, -20.0f);
  // A one-pole coefficient raised to its time constant in samples gives 1/e, here over 0.05 ms *
  // 48 kHz = 2.4 samples. This checks the held time without repeating the design formula.
  EXPECT_NEAR(std::pow(c1.attackCoef, 0.05e-3 * kRate), std::exp(-1.0), 1e-5);
  EXPECT_NEAR(std::pow(c1.releaseCoef, 1e-3 * kRate), std::exp(-1.0), 1e-5);
  EXPECT_EQ(c1.slowReleaseCoef, c1.releaseCoef);
  EXPECT_EQ(c1.slope, 0.0f);
  EXPECT_EQ(c1.knee, 0.0f);
  EXPECT_EQ(c1.rmsMode, 0);
  EXPECT_EQ(c1.channels, 1);
  const CompressorCore c2 = zd::fit::fitCompressor(s, FitCompressor::comp2, kRate, -20.0f);
  EXPECT_NE(c2.rmsMode, 0);
  // 400 ms is 19200 samples; so large an exponent magnifies the coefficient's float rounding,
  // hence the wider tolerance.
  EXPECT_NEAR(std::pow(c2.slowReleaseCoef, 0.4 * kRate), std::exp(-1.0), 1e-4);
  EXPECT_FLOAT_EQ(c2.slope, 1.0f - 1.0f / 3.0f);
}

}  // namespace
