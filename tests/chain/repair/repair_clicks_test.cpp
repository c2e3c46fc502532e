// The click detector on plain slice arrays, and the click repair end to end on a quiet passage
// with inserted bursts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RepairTesting.hpp"

using namespace spectraltest;

namespace {

constexpr int kSlices = 10;
constexpr float kContext = 1e-6f;  // threshold 31.6e-6, "18 dB over" 63.1e-6

// One hop of slices at the context level with two hops of quiet look-ahead; a peak of sqrt(2 P)
// (a sine's crest) unless a test sets one.
struct Hop {
  float powers[kSlices], peaks[kSlices], next[2 * kSlices], nextPeaks[2 * kSlices];
  float gains[kSlices];
  explicit Hop(float level = kContext) {
    for (int i = 0; i < kSlices; ++i) set(i, level);
    for (int i = 0; i < 2 * kSlices; ++i) next[i] = level, nextPeaks[i] = std::sqrt(2.0f * level);
  }
  void set(int i, float power) { powers[i] = power, peaks[i] = std::sqrt(2.0f * power); }
  // Slice i alone above the threshold, with the peak that gives `crestDb` over the mean power
  // of slices i..i+2.
  void clickWithCrest(int i, float power, double crestDb) {
    set(i, power);
    const double mean = (power + powers[i + 1] + powers[i + 2]) / 3.0;
    peaks[i] = static_cast<float>(std::pow(10.0, crestDb / 20.0) * std::sqrt(mean));
  }
  int detect(float depth = 18.0f, float hopDb = -60.0f, float futureDb = -60.0f, int32_t* state = nullptr,
             float* carry = nullptr, float* crest = nullptr, float context = kContext) {
    return zd::chain::Spectral::detectClicks(powers, peaks, kSlices, next, nextPeaks, 2 * kSlices, context, hopDb,
                                             futureDb, -49.0f, depth, gains, state, carry, crest);
  }
  bool untouched() const {
    for (float g : gains) {
      if (g != 1.0f) return false;
    }
    return true;
  }
};

TEST(SpectralRepairClicks, ShortRunsWithACrestAreRepairedAndCounted) {
  Hop hop;
  hop.clickWithCrest(4, 1e-4f, 16.0);
  float crest = 0.0f;
  int32_t state = 0;
  float carry = 1.0f;
  EXPECT_EQ(hop.detect(18.0f, -60.0f, -60.0f, &state, &carry, &crest), 1);
  EXPECT_NEAR(crest, 16.0, 1e-3);
  // Strength 1: toward 6 dB over the context, sqrt(3.98e-6 / 1e-4), above the -18 dB floor.
  const float g = std::sqrt(3.98e-6f / 1e-4f);
  EXPECT_NEAR(hop.gains[4], g, 1e-6);
  EXPECT_NEAR(hop.gains[3], std::sqrt(g), 1e-6);  // the slices either side take its square root
  EXPECT_NEAR(hop.gains[5], std::sqrt(g), 1e-6);
  for (int i : {0, 1, 2, 6, 7, 8, 9}) EXPECT_EQ(hop.gains[i], 1.0f) << i;
  EXPECT_EQ(state, 0);  // the run closed inside the hop
  EXPECT_EQ(carry, 1.0f);
}

TEST(SpectralRepairClicks, CrestDecidesTheStrength) {
  struct Case {
    double crestDb;
    bool repaired;
    int counted;
    float strength;
  };
  // 10.5 dB gives 0.5 and counts; the 1e-4 dB above it keeps float rounding on the counted side.
  const Case cases[] = {{8.0, false, 0, 0.0f}, {10.5001, true, 1, 0.5f}, {12.0, true, 1, 0.8f}, {20.0, true, 1, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crestDb);
    Hop hop;
    hop.clickWithCrest(4, 1e-4f, c.crestDb);
    float carry = -1.0f;
    EXPECT_EQ(hop.detect(18.0f, -60.0f, -60.0f, nullptr, &carry), c.counted);
    EXPECT_NEAR(carry, c.strength, 1e-4);
    const float toward = std::sqrt(3.98e-6f / 1e-4f);
    EXPECT_NEAR(hop.gains[4], (toward - 1.0f) * c.strength + 1.0f, 1e-4);
    EXPECT_EQ(hop.gains[4] < 0.999f, c.repaired);
  }
}

TEST(SpectralRepairClicks, RunLengthAndLoudnessGate) {
  {  // a 6-slice run with a crest is a click, a 7-slice run never
    Hop six;
    for (int i = 1; i <= 6; ++i) six.set(i, 1e-4f);
    six.peaks[3] = 1.0f;
    EXPECT_EQ(six.detect(), 1);
    Hop seven;
    for (int i = 1; i <= 7; ++i) seven.set(i, 1e-4f);
    seven.peaks[3] = 1.0f;
    EXPECT_EQ(seven.detect(), 0);
    EXPECT_TRUE(seven.untouched());
  }
  {  // a run must also stand 18 dB over the context, not only the 15 dB of the threshold
    Hop hop;
    hop.set(4, 50e-6f);
    hop.peaks[4] = 1.0f;
    EXPECT_EQ(hop.detect(), 0);
    EXPECT_TRUE(hop.untouched());
  }
  // Hop level or future level at the ceiling (-49 dB): nothing is touched and the carry stays.
  for (auto levels : {std::pair{-49.0f, -60.0f}, std::pair{-60.0f, -49.0f}, std::pair{-30.0f, -30.0f}}) {
    Hop hop;
    hop.clickWithCrest(4, 1e-4f, 20.0);
    int32_t state = 1;
    float carry = 0.7f;
    EXPECT_EQ(hop.detect(18.0f, levels.first, levels.second, &state, &carry), 0);
    EXPECT_TRUE(hop.untouched());
    EXPECT_EQ(state, 0);
    EXPECT_EQ(carry, 0.7f);
  }
  {  // depth 0.05 and below repairs nothing
    Hop hop;
    hop.clickWithCrest(4, 1e-4f, 20.0);
    EXPECT_EQ(hop.detect(0.05f), 0);
    EXPECT_TRUE(hop.untouched());
  }
}

TEST(SpectralRepairClicks, WithoutContextAlmostEverythingIsAboveTheThreshold) {
  // Context 0 (fewer than 16 powers held): the threshold is 31.6e-11.
  Hop quiet(1e-12f);
  quiet.clickWithCrest(4, 1e-9f, 20.0);
  EXPECT_EQ(quiet.detect(18.0f, -60.0f, -60.0f, nullptr, nullptr, nullptr, 0.0f), 1);
  EXPECT_NEAR(quiet.gains[4], std::sqrt(3.98e-11f / 1e-9f), 1e-5);  // 6 dB over the 1e-11 floor
  Hop justUnder(1e-12f);
  justUnder.clickWithCrest(4, 3.1e-10f, 20.0);  // under 31.6e-11: no run
  EXPECT_EQ(justUnder.detect(18.0f, -60.0f, -60.0f, nullptr, nullptr, nullptr, 0.0f), 0);
  EXPECT_TRUE(justUnder.untouched());
  // Ordinary slices (1e-6) are all above it: one run over the whole hop, never a click, and the
  // next hop's continuation of it is left alone too.
  Hop busy(1e-6f);
  busy.peaks[5] = 1.0f;
  int32_t state = 0;
  EXPECT_EQ(busy.detect(18.0f, -60.0f, -60.0f, &state, nullptr, nullptr, 0.0f), 0);
  EXPECT_TRUE(busy.untouched());
  EXPECT_EQ(state, 2);
  Hop after(1e-12f);
  after.clickWithCrest(0, 1e-8f, 20.0);
  EXPECT_EQ(after.detect(18.0f, -60.0f, -60.0f, &state, nullptr, nullptr, 0.0f), 0);
  EXPECT_TRUE(after.untouched());
  EXPECT_EQ(state, 0);
}

TEST(SpectralRepairClicks, ClickAcrossTwoHopsIsRepairedInBothAndCountedOnce) {
  Hop first;
  first.set(8, 1e-4f);
  first.set(9, 2e-4f);
  first.peaks[9] = 0.046f;  // crest 12 dB over slices 8..10: strength 0.8
  first.next[0] = 1e-4f;  // the run goes on into the next hop
  int32_t state = 0;
  float carry = 1.0f;
  EXPECT_EQ(first.detect(18.0f, -60.0f, -60.0f, &state, &carry), 1);
  EXPECT_EQ(state, 1);
  const float strength = carry;
  EXPECT_NEAR(strength, 0.8f, 2e-3);
  EXPECT_LT(first.gains[9], 0.999f);
  EXPECT_NEAR(first.gains[7], std::sqrt(first.gains[8]), 1e-6);

  Hop second;
  second.set(0, 1e-4f);
  EXPECT_EQ(second.detect(18.0f, -60.0f, -60.0f, &state, &carry), 0);  // a continuation: not counted again
  const float toward = std::sqrt(3.98e-6f / 1e-4f);
  EXPECT_NEAR(second.gains[0], (toward - 1.0f) * strength + 1.0f, 1e-6);  // with the carried strength
  EXPECT_NEAR(second.gains[1], std::sqrt(second.gains[0]), 1e-6);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(carry, strength);
}

TEST(SpectralRepairClicks, DepthIsTheFloorOfTheGain) {
  Hop hop;
  hop.clickWithCrest(4, 1.0f, 30.0);  // 60 dB over the context: the pull alone would reach -54 dB
  EXPECT_EQ(hop.detect(18.0f), 1);
  EXPECT_NEAR(hop.gains[4], std::pow(10.0, -18.0 / 20.0), 1e-6);  // 0.126
  for (float g : hop.gains) EXPECT_GE(g, 0.1258f);
}

// A quiet passage (-45 dBFS white noise) with 1 ms bursts of 3 kHz (Hann envelope, -20 dBFS RMS
// over the burst) every 100 ms, the first after the context has filled.
//
// How deep a burst can go: its high-passed slice stands about 19 dB over the context, so the
// pull toward 6 dB over it is about -13 dB; the crest over three slices of a Hann-shaped 1 ms
// burst is about 12 dB, a strength of about 0.8, so a run slice gets about 0.36 (-9 dB). The
// slice gains are ramped from each slice's first sample to the next slice's, and the slice after
// a run takes the square root: across the run's last slice the gain rises from about 0.36 to 0.6.
// A peak late in that slice is lowered by about 4.4 dB only, one early by about 9 dB. Bursts at
// positions spread over the slice (the 53-sample offsets) see the mean of the squared ramp, about
// -6 dB of their energy.
TEST(SpectralRepairClicks, BurstsInAQuietPassageAreRepaired) {
  const double fs = 48000.0;
  const size_t n = 2048;
  Settings block;
  block[idx::kDeClickDepth] = 18.0f;
  block[idx::kBreathCeiling] = -20.0f;  // ceiling -29 dB, above the passage
  auto sp = prepared(block, fs);
  const size_t total = static_cast<size_t>(1.25 * fs);
  std::vector<float> in = whiteNoise(total, -45.0, 17);
  const std::vector<float> passage = in;
  const size_t burst = 48;
  const double amp = std::pow(10.0, -20.0 / 20.0) / std::sqrt(3.0 / 16.0);  // RMS of sin * Hann: sqrt(3/16)
  std::vector<size_t> starts;
  for (size_t at = static_cast<size_t>(0.2 * fs) + 37; at + burst < total - n; at += static_cast<size_t>(0.1 * fs) + 53) {
    starts.push_back(at);
    for (size_t j = 0; j < burst; ++j) {
      const double env = 0.5 - 0.5 * std::cos(2.0 * M_PI * (j + 0.5) / burst);
      in[at + j] += static_cast<float>(amp * env * std::sin(2.0 * M_PI * 3000.0 * j / fs));
    }
  }
  const std::vector<float> out = run(*sp, in);
  EXPECT_EQ(sp->clicksCounted, static_cast<int32_t>(starts.size()));

  std::vector<bool> nearBurst(total, false);
  double energyIn = 0.0, energyOut = 0.0;
  for (size_t at : starts) {
    double peakIn = 0.0, peakOut = 0.0;
    for (size_t j = 0; j < burst; ++j) {
      peakIn = std::max(peakIn, static_cast<double>(std::fabs(in[at + j])));
      peakOut = std::max(peakOut, static_cast<double>(std::fabs(out[at + j + n])));
      energyIn += static_cast<double>(in[at + j]) * in[at + j];
      energyOut += static_cast<double>(out[at + j + n]) * out[at + j + n];
    }
    EXPECT_LT(db(peakOut / peakIn), -4.0) << at;
    for (size_t j = at - 480; j < at + burst + 480; ++j) nearBurst[j] = true;  // 10 ms either side
  }
  EXPECT_LT(10.0 * std::log10(energyOut / energyIn), -5.0);
  // The passage between the bursts, 10 ms away from each, keeps its level.
  double inSum = 0.0, outSum = 0.0;
  for (size_t t = static_cast<size_t>(0.2 * fs); t + n < total; ++t) {
    if (nearBurst[t]) continue;
    inSum += static_cast<double>(passage[t]) * passage[t];
    outSum += static_cast<double>(out[t + n]) * out[t + n];
  }
  EXPECT_NEAR(10.0 * std::log10(outSum / inSum), 0.0, 0.5);
  EXPECT_GT(sp->declickReductionMax, 6.0f);
}

}  // namespace
