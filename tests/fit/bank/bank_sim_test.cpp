// The bank simulation: its record shapes, its energy and broadband filters against their
// closed-form responses, the sibilance activity, the replayed gain computer against the
// knee rule and its time constants, and the replay against the real bank on a voice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BankFitTesting.hpp"
#include "chain/dynamics/BandBank.hpp"
#include "dsp/AudioBlock.hpp"
#include "fit/bank/BankSim.hpp"

namespace zd::fit {
namespace {

using test::band;
using test::BandRecord;

constexpr double kRate = 48000.0;

double reductionDb(float gain) { return -20.0 * std::log10(gain); }

// Mean energy per sample of a band (or the broadband filter, band -1) over the groups from `from`.
double meanPowerDb(const BankSim& sim, int b, std::uint64_t from) {
  double sum = 0.0;
  for (std::uint64_t g = from; g < sim.groupCount; ++g) sum += b < 0 ? sim.broadEnergy[g] : sim.energy(b, g);
  return 10.0 * std::log10(sum / (4.0 * static_cast<double>(sim.groupCount - from)));
}

TEST(BankSim, ShortTakesGiveEmptyRecordsAndPartGroupsAreDropped) {
  const BandRecord r = band(5000.0f, 3.0f, -10.0f, 6.0f);
  struct Case {
    std::size_t samples;
    std::uint64_t groups;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{3, 0}, Case{4, 1}, Case{7, 1}, Case{4001, 1000}}) {
    SCOPED_TRACE(c.samples);
    const BankSim sim(std::vector<float>(c.samples, 0.1f), r.v, 1, chain::kHighBankTiming, false, kRate);
    EXPECT_EQ(sim.samplesPerGroup, 4);
    EXPECT_EQ(sim.groupCount, c.groups);
    EXPECT_EQ(sim.bandLevels.size(), c.groups);
    EXPECT_EQ(sim.bandEnergy.size(), c.groups);
    EXPECT_EQ(sim.activity.size(), c.groups);
    EXPECT_EQ(sim.broadEnergy.size(), c.groups);
    std::vector<float> gains(5, 0.5f);
    simulateBandGain(sim, 0, r.v, chain::kHighBankTiming, gains);
    EXPECT_EQ(gains.size(), c.groups);
  }
}

TEST(BankSim, BandCountIsHeldAtEightAndTheGroupRateIsAQuarter) {
  std::vector<float> records;
  for (int b = 0; b < 9; ++b) {
    const BandRecord r = band(1000.0f + 500.0f * b);
    records.insert(records.end(), r.v, r.v + 8);
  }
  const BankSim sim(test::sine(1000.0, 0.1, 0.1), records.data(), 9, chain::kLowBankTiming, false, 44100.0);
  EXPECT_EQ(sim.bandCount, 8);
  EXPECT_DOUBLE_EQ(sim.groupRate, 44100.0 / 4.0);
  EXPECT_EQ(sim.bandLevels.size(), 8 * sim.groupCount);
  EXPECT_EQ(sim.bandEnergy.size(), 8 * sim.groupCount);
}

TEST(BankSim, EnergiesOnlyLeavesDetectorFieldsAtRestAndEnergiesAsTheyAre) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  const std::vector<float> take(voice.samples.begin(), voice.samples.begin() + 4 * 48000);
  const BandRecord r[2] = {band(3150.0f), band(8000.0f, 1.4f)};
  const BankSim full(take, r[0].v, 2, chain::kHighBankTiming, false, kRate);
  const BankSim energies(take, r[0].v, 2, chain::kHighBankTiming, true, kRate);
  EXPECT_TRUE(std::all_of(energies.bandLevels.begin(), energies.bandLevels.end(), [](float v) { return v == -100.0f; }));
  EXPECT_TRUE(std::all_of(energies.activity.begin(), energies.activity.end(), [](float v) { return v == 0.0f; }));
  EXPECT_EQ(energies.bandEnergy, full.bandEnergy);
  EXPECT_EQ(energies.broadEnergy, full.broadEnergy);
  // The detector run fills what the energies-only run leaves.
  EXPECT_TRUE(std::any_of(full.activity.begin(), full.activity.end(), [](float v) { return v > 0.5f; }));
  EXPECT_TRUE(std::all_of(full.bandLevels.begin(), full.bandLevels.end(), [](float v) { return v > -100.0f; }));
}

// Band energies are the steady power of a tone through two cascaded constant-peak band-pass
// sections: |H|^4 of the bilinear band-pass, centred at min(f, 0.45 rate) with Q = max(fitQ, 0.05).
TEST(BankSim, EnergyFiltersAreTwoCascadedBandPassSections) {
  struct Case {
    float bandHz;
    double toneHz;
    const chain::BankTiming* timing;
    double centreHz;  // where the filter should sit
  };
  const Case cases[] = {
      {5000.0f, 5000.0, &chain::kHighBankTiming, 5000.0},   // on the centre: 0 dB
      {5000.0f, 6300.0, &chain::kHighBankTiming, 5000.0},   // a third off, Q 3.78
      {500.0f, 1000.0, &chain::kLowBankTiming, 500.0},      // an octave off, Q 1.89
      {23000.0f, 21600.0, &chain::kHighBankTiming, 21600.0}, // held at 0.45 of the rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toneHz);
    const BandRecord r = band(c.bandHz);
    const BankSim sim(test::sine(c.toneHz, 0.5, 1.0), r.v, 1, *c.timing, true, kRate);
    const double h2 = test::bandPassPower(c.toneHz, c.centreHz, c.timing->fitQ, kRate);
    const double expected = 10.0 * std::log10(0.125 * h2 * h2);
    // 0.05 dB: the tone's period does not divide the averaging span.
    EXPECT_NEAR(meanPowerDb(sim, 0, sim.groupCount / 4), expected, 0.05);
  }
}

TEST(BankSim, BroadEnergyIsA200HzHighPassThenA5kHzLowPass) {
  for (const double rate : {48000.0, 8000.0}) {
    const double top = std::min(5000.0, 0.45 * rate);
    for (const double hz : {60.0, 200.0, 1000.0, 3000.0}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz rate, " << hz << " Hz tone");
      const BankSim sim(test::sine(hz, 0.5, 1.0, rate), nullptr, 0, chain::kHighBankTiming, true, rate);
      const double h2 = test::secondOrderPower(hz, 200.0, 0.7071, rate, true) *
                        test::secondOrderPower(hz, top, 0.7071, rate, false);
      EXPECT_NEAR(meanPowerDb(sim, -1, sim.groupCount / 4), 10.0 * std::log10(0.125 * h2), 0.05);
    }
  }
}

TEST(BankSim, ActivityIsTheGroupMeanOfTheSibilanceWeight) {
  const BandRecord r = band(8000.0f);
  struct Case {
    double hz;
    const chain::BankTiming* timing;
    float low, high;  // range of the settled activity
  };
  for (const Case c : {Case{10000.0, &chain::kHighBankTiming, 0.99f, 1.0f}, Case{500.0, &chain::kHighBankTiming, 0.0f, 0.0f},
                       Case{10000.0, &chain::kLowBankTiming, 0.0f, 0.0f}}) {
    SCOPED_TRACE(c.hz);
    const BankSim sim(test::sine(c.hz, 0.3, 0.5), r.v, 1, *c.timing, false, kRate);
    for (std::uint64_t g = sim.groupCount / 2; g < sim.groupCount; ++g) {
      ASSERT_GE(sim.activity[g], c.low);
      ASSERT_LE(sim.activity[g], c.high);
    }
  }
}

// The replayed gain computer against the knee rule: knee 6, a band 3 dB over a threshold
// with slope 0.6 asks for 1.8 dB, 1 dB over with slope 0.8 for (1 + 3)^2 0.8 / 12, 3 dB
// under for nothing; activity blends the vowel and sibilance asks; ranges cap them.
TEST(BankSim, GainComputerSettlesOnTheKneeRuleBlendedByActivity) {
  struct Case {
    const char* what;
    float activity;
    float vowelOver, vowelRange;  // level above the vowel threshold, dB
    float essOver, essRange;
    double expectedDb;
  };
  const double vowel = 1.8;
  const double ess = 16.0 * 0.8 / 12.0;
  const Case cases[] = {
      {"activity 0: the vowel side alone", 0.0f, 3.0f, 6.0f, 1.0f, 6.0f, vowel},
      {"activity 1: the sibilance side alone", 1.0f, 3.0f, 6.0f, 1.0f, 6.0f, ess},
      {"halfway: the blend", 0.5f, 3.0f, 6.0f, 1.0f, 6.0f, vowel + (ess - vowel) * 0.5},
      {"activity 1 with the sibilance side off", 1.0f, 3.0f, 6.0f, 1.0f, 0.0f, 0.0},
      {"activity 0 with the vowel side off", 0.0f, 3.0f, 0.0f, 1.0f, 6.0f, 0.0},
      {"both ranges 0", 0.5f, 3.0f, 0.0f, 1.0f, 0.0f, 0.0},
      {"the range caps the cut", 0.0f, 3.0f, 1.0f, 1.0f, 6.0f, 1.0},
      {"half a knee under the threshold", 0.3f, -3.0f, 6.0f, -3.0f, 6.0f, 0.0},
      {"well under the threshold", 0.3f, -20.0f, 6.0f, -20.0f, 6.0f, 0.0},
  };
  const float level = -12.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BankSim sim = test::blankSim(4000, 2);
    std::fill(sim.bandLevels.begin(), sim.bandLevels.end(), level);
    std::fill(sim.activity.begin(), sim.activity.end(), c.activity);
    const BandRecord r = band(5000.0f, 3.0f, level - c.vowelOver, c.vowelRange, 0.6f, level - c.essOver, c.essRange, 0.8f);
    std::vector<float> gains;
    simulateBandGain(sim, 1, r.v, chain::kHighBankTiming, gains);
    ASSERT_EQ(gains.size(), 4000u);
    // 0.002 dB: the fast 2^x behind the gain.
    EXPECT_NEAR(reductionDb(gains.back()), c.expectedDb, 0.002);
    if (c.expectedDb == 0.0) {
      EXPECT_TRUE(std::all_of(gains.begin(), gains.end(), [](float g) { return g == 1.0f; }));
    }
  }
}

// A step up in the asked cut is followed with the attack time, the step back with the
// release time: after one time constant the smoothed cut has gone 1 - 1/e of the way.
TEST(BankSim, GainSmoothingFollowsTheAttackAndReleaseTimesAtTheGroupRate) {
  const chain::BankTiming& timing = chain::kHighBankTiming;  // 1.5 ms attack, 60 ms release
  BankSim sim = test::blankSim(40000, 1);
  const std::uint64_t attackGroups = std::lround(timing.attack * 0.001 * sim.groupRate);    // 18
  const std::uint64_t releaseGroups = std::lround(timing.release * 0.001 * sim.groupRate);  // 720
  const std::uint64_t up = 1000, down = 20000;
  for (std::uint64_t g = 0; g < sim.groupCount; ++g) sim.bandLevels[g] = g >= up && g < down ? 0.0f : -40.0f;
  const BandRecord r = band(5000.0f, 3.0f, -10.0f, 20.0f, 0.6f);  // asks for 6 dB while up
  std::vector<float> gains;
  simulateBandGain(sim, 0, r.v, timing, gains);
  const double settled = 6.0;
  const double e = 1.0 - std::exp(-1.0);
  EXPECT_NEAR(reductionDb(gains[up - 1]), 0.0, 1e-6);
  EXPECT_NEAR(reductionDb(gains[up + attackGroups - 1]), settled * e, 0.01);
  EXPECT_NEAR(reductionDb(gains[down - 1]), settled, 0.002);
  EXPECT_NEAR(reductionDb(gains[down + releaseGroups - 1]), settled * (1.0 - e), 0.01);
}

// The replay stands for the stage: per 10 ms block, the mean simulated cut of a one-band
// bank with a vowel side is within 0.5 dB of the mean cut the real bank reports for that
// block, wherever the real one cuts more than 1 dB. The replay takes each four-sample
// group's largest level and runs the smoothing at a quarter of the rate; the tolerance is for that.
TEST(BankSim, ReplayOfOneBandFollowsTheRealBankOnAVoice) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  struct Case {
    const char* what;
    const chain::BankTiming* timing;
    float hz, q;
  };
  for (const Case& c : {Case{"high bank", &chain::kHighBankTiming, 3150.0f, 3.0f},
                        Case{"low bank", &chain::kLowBankTiming, 355.0f, 1.5f}}) {
    SCOPED_TRACE(c.what);
    BandRecord r = band(c.hz, c.q);
    const BankSim probe(voice.samples, r.v, 1, *c.timing, false, kRate);
    std::vector<float> levels(probe.bandLevels);
    std::nth_element(levels.begin(), levels.begin() + levels.size() * 8 / 10, levels.end());
    r.v[2] = levels[levels.size() * 8 / 10];  // the loudest fifth of the groups is cut
    r.v[3] = 8.0f;
    const BankSim sim(voice.samples, r.v, 1, *c.timing, false, kRate);
    std::vector<float> gains;
    simulateBandGain(sim, 0, r.v, *c.timing, gains);

    chain::BandBank bank;
    bank.prepare(1, *c.timing, kRate);
    bank.setBands(r.v, 1, 1.0f, 1.0f, 0.0f);
    std::vector<float> work = voice.samples;
    constexpr std::size_t kBlock = 480;
    int compared = 0;
    for (std::size_t start = 0; start + kBlock <= work.size(); start += kBlock) {
      AudioBlock block;
      block.channels[0] = block.channels[1] = work.data() + start;
      bank.process(block, static_cast<int32_t>(kBlock));
      if (bank.meanReduction <= 1.0f) continue;
      double simulated = 0.0;
      for (std::size_t g = start / 4; g < (start + kBlock) / 4; ++g) simulated += reductionDb(gains[g]);
      simulated /= kBlock / 4;
      ASSERT_NEAR(simulated, bank.meanReduction, 0.5) << "block at sample " << start;
      ++compared;
    }
    EXPECT_GT(compared, 100);
  }
}

}  // namespace
}  // namespace zd::fit
