// The bank probe and the bank fit's band measures: which stretches count as sibilant and as
// vowel, the reference and sibilance levels with their minimum counts and percentile rules,
// per-frame band levels, class percentiles, the vowel reduction and block medians.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BankFitTesting.hpp"
#include "fit/bank/BankMeasures.hpp"
#include "fit/bank/BankProbe.hpp"
#include "fit/bank/BankSim.hpp"

namespace zd::fit {
namespace {

using analysis::FrameClass;

// At 4 kHz the groups come at 1 kHz, a stretch is 10 groups (40 samples), and with frames
// of 40 samples every 40 stretch k lies in frame k.
constexpr double kRate = 4000.0;
constexpr std::uint64_t kChunk = 10;
constexpr int kFrame = 40;

struct Stretch {
  FrameClass c;
  float activity;
  float broadDb = -100.0f;  // level of the broadband energy over the stretch
  float bandDb = -100.0f;   // of band 0
};

struct Scene {
  BankSim sim;
  analysis::TakeAnalysis take;
};

// One stretch per frame; each group of a stretch holds a tenth of its energy. extraGroups
// trail the last stretch without filling another.
Scene scene(const std::vector<Stretch>& stretches, std::uint64_t extraGroups = 0) {
  Scene s{test::blankSim(stretches.size() * kChunk + extraGroups, 1, kRate), {}};
  std::vector<FrameClass> classes;
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    const Stretch& st = stretches[k];
    classes.push_back(st.c);
    for (std::uint64_t g = k * kChunk; g < (k + 1) * kChunk; ++g) {
      s.sim.activity[g] = st.activity;
      // level = 10 log10(sum / 40): each of the ten groups holds 4 10^(level / 10).
      s.sim.broadEnergy[g] = st.broadDb <= -100.0f ? 0.0f : static_cast<float>(4.0 * std::pow(10.0, st.broadDb / 10.0));
      s.sim.bandEnergy[g] = st.bandDb <= -100.0f ? 0.0f : static_cast<float>(4.0 * std::pow(10.0, st.bandDb / 10.0));
    }
  }
  s.take = test::classedTake(classes, kFrame, kFrame, kRate);
  return s;
}

TEST(BankProbe, StretchesAreSibilantOrVowelByMeanActivityAndClass) {
  struct Case {
    FrameClass c;
    float activity;
    int kind;  // 1 sibilant, 2 vowel, 0 neither
  };
  const Case cases[] = {
      {FrameClass::Sibilant, 0.86f, 1}, {FrameClass::Sibilant, 0.85f, 0}, {FrameClass::Unvoiced, 0.9f, 1},
      {FrameClass::Voiced, 0.9f, 1},    {FrameClass::Silent, 0.95f, 0},   {FrameClass::Breath, 0.95f, 0},
      {FrameClass::Voiced, 0.29f, 2},   {FrameClass::Voiced, 0.3f, 0},    {FrameClass::Unvoiced, 0.1f, 0},
      {FrameClass::Sibilant, 0.1f, 0},
  };
  std::vector<Stretch> stretches;
  for (const Case& c : cases) stretches.push_back({c.c, c.activity});
  // Five trailing groups with full activity make no stretch of their own.
  Scene s = scene(stretches, 5);
  std::fill(s.sim.activity.end() - 5, s.sim.activity.end(), 1.0f);
  BankProbe probe;
  probe.essChunks = {999};  // replaced, not added to
  pickBankFrames(probe, s.take, s.sim);
  EXPECT_EQ(probe.chunkGroups, kChunk);
  std::vector<std::uint64_t> ess, vowel;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    if (cases[k].kind == 1) ess.push_back(k * kChunk);
    if (cases[k].kind == 2) vowel.push_back(k * kChunk);
  }
  EXPECT_EQ(probe.essChunks, ess);
  EXPECT_EQ(probe.vowelChunks, vowel);
}

TEST(BankProbe, StretchLengthIsTenMillisecondsAndAtLeastOneGroup) {
  for (const auto& [rate, groups] : {std::pair{48000.0, 120ull}, std::pair{44100.0, 110ull}, std::pair{100.0, 1ull}}) {
    const BankSim sim = test::blankSim(500, 1, rate);
    BankProbe probe;
    pickBankFrames(probe, test::classedTake({FrameClass::Voiced}, 1024, 512, rate), sim);
    EXPECT_EQ(probe.chunkGroups, groups) << rate;
  }
}

TEST(BankProbe, ClassOfASamplePositionIsItsCentredFrameHeldToTheTake) {
  const analysis::TakeAnalysis take =
      test::classedTake({FrameClass::Silent, FrameClass::Voiced, FrameClass::Sibilant, FrameClass::Breath}, 2048, 512);
  struct Case {
    std::int64_t sample;
    FrameClass c;
  };
  // Frame (c + 256 - 1024) / 512, integer division.
  for (const Case c : {Case{0, FrameClass::Silent}, Case{1279, FrameClass::Silent}, Case{1280, FrameClass::Voiced},
                       Case{1791, FrameClass::Voiced}, Case{1792, FrameClass::Sibilant}, Case{2304, FrameClass::Breath},
                       Case{1000000, FrameClass::Breath}}) {
    EXPECT_EQ(frameClassAt(take, c.sample), c.c) << c.sample;
  }
  EXPECT_EQ(frameClassAt(test::classedTake({}, 2048, 512), 5000), FrameClass::Silent);
}

// Vowel stretches at -40, -39, ... dB: the reference is their lower median, once there are
// more than 20 stretches with energy.
TEST(BankProbe, ReferenceLevelIsTheVowelMedianWithMoreThanTwentyStretches) {
  struct Case {
    int stretches;
    int silentOnes;  // vowel stretches without broadband energy, not counted
    float expected;
  };
  for (const Case c : {Case{20, 0, 0.0f}, Case{21, 0, -30.0f}, Case{22, 0, -30.0f}, Case{23, 0, -29.0f},
                       Case{21, 1, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << c.stretches << " stretches, " << c.silentOnes << " silent");
    std::vector<Stretch> stretches;
    for (int k = 0; k < c.stretches; ++k) {
      stretches.push_back({FrameClass::Voiced, 0.0f, k < c.silentOnes ? -100.0f : -40.0f + k - c.silentOnes});
    }
    const Scene s = scene(stretches);
    BankProbe probe;
    pickBankFrames(probe, s.take, s.sim);
    ASSERT_EQ(probe.vowelChunks.size(), static_cast<std::size_t>(c.stretches));
    EXPECT_NEAR(probe.referenceLevel, c.expected, 1e-4);
    EXPECT_NEAR(bankLevelsDb(s.sim, probe), c.expected, 1e-4);
  }
}

// Sibilant stretches with band 0 at -30, -29, ... dB: the level is element
// trunc(0.95 (n - 1)) of them minus the reference, after the gains when given; -99 under 20.
TEST(BankProbe, SibilanceLevelIsThe95thPercentileAgainstTheReference) {
  struct Case {
    int stretches;
    float reference;
    float gain;
    float expected;
  };
  const float half = static_cast<float>(20.0 * std::log10(0.5));
  for (const Case c : {Case{19, 0.0f, 1.0f, -99.0f}, Case{19, 0.0f, 0.5f, -99.0f}, Case{20, 0.0f, 1.0f, -12.0f},
                       Case{20, -20.0f, 1.0f, 8.0f}, Case{40, 0.0f, 1.0f, 7.0f}, Case{20, 0.0f, 0.5f, -12.0f + half}}) {
    SCOPED_TRACE(testing::Message() << c.stretches << " stretches, gain " << c.gain);
    std::vector<Stretch> stretches;
    for (int k = 0; k < c.stretches; ++k) stretches.push_back({FrameClass::Sibilant, 1.0f, -100.0f, -30.0f + k});
    const Scene s = scene(stretches);
    BankProbe probe;
    pickBankFrames(probe, s.take, s.sim);
    ASSERT_EQ(probe.essChunks.size(), static_cast<std::size_t>(c.stretches));
    probe.referenceLevel = c.reference;
    const std::vector<float> gains(s.sim.groupCount, c.gain);
    EXPECT_NEAR(frameLevelsDb(s.sim, probe, 0, c.gain == 1.0f ? nullptr : &gains), c.expected, 1e-3);
  }
}

// Frames of 80 samples every 40 cover 20 groups from group 10 i, cut at the end of the take.
TEST(BankProbe, FrameBandLevelSumsTheGroupsOfEachFrame) {
  BankSim sim = test::blankSim(45, 1, kRate);
  std::fill(sim.bandEnergy.begin(), sim.bandEnergy.end(), 1.0f);
  const analysis::TakeAnalysis take = test::classedTake(std::vector<FrameClass>(6, FrameClass::Voiced), 80, 40, kRate);
  const std::vector<float> gains(45, 0.5f);
  const std::vector<float> plain = frameBandLevels(sim, take, 0, nullptr);
  const std::vector<float> cut = frameBandLevels(sim, take, 0, &gains);
  const double expected[6] = {10 * std::log10(20.0), 10 * std::log10(20.0), 10 * std::log10(20.0),
                              10 * std::log10(15.0), 10 * std::log10(5.0),  -300.0};
  ASSERT_EQ(plain.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(plain[i], expected[i], 1e-4) << i;
    if (i < 5) {
      EXPECT_NEAR(cut[i], expected[i] + 20.0 * std::log10(0.5), 1e-4) << i;
    }
  }
}

TEST(BankProbe, ClassPercentileNeedsSixValuesAboveTheFloor) {
  const analysis::TakeAnalysis take = test::classedTake(
      {FrameClass::Voiced, FrameClass::Voiced, FrameClass::Voiced, FrameClass::Voiced, FrameClass::Voiced,
       FrameClass::Voiced, FrameClass::Voiced, FrameClass::Sibilant},
      kFrame, kFrame, kRate);
  struct Case {
    std::vector<float> values;
    float p;
    float expected;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, -200, -200, 50}, 50, -99},         // five Voiced values above -190
      {{1, 2, 3, 4, 5, 6, -200, 50}, 50, 3 - 10},        // six: element trunc(0.5 * 5), minus the offset
      {{6, 5, 4, 3, 2, 1, 0, 50}, 97, 5 - 10},           // element trunc(0.97 * 6) = 5
      {{6, 5, 4, 3, 2, 1, 0}, 0, 0 - 10},
      {{1, 2, 3, 4, 5, 6}, 100, 6 - 10},                 // walked up to the shorter list
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(classPercentile(c.values, take, FrameClass::Voiced, c.p, 10.0f), c.expected) << c.p;
  }
  // Too few values on both sides: the spread is 0.
  EXPECT_EQ(voicedSpread({1, 2, 3, 4, 5, -200, -200, 50}, take), 0.0f);
  EXPECT_FLOAT_EQ(voicedSpread({0, 1, 2, 3, 4, 10, 7, 50}, take), 7.0f - 3.0f);  // elements 5 and 3
}

// Voiced frames 0..k-1 of 10 groups each, every fourth group counted: k = 20 gives 50 groups,
// k = 21 gives 53. Each group stands 10 dB over the threshold (slope 0.6: a 6 dB cut).
TEST(BankProbe, VowelReductionCountsOnlyWithMoreThanFiftyVoicedGroups) {
  for (const auto& [voicedFrames, expected] : {std::pair{20, 0.0}, std::pair{21, 6.0}}) {
    std::vector<FrameClass> classes(40, FrameClass::Unvoiced);
    std::fill(classes.begin(), classes.begin() + voicedFrames, FrameClass::Voiced);
    const analysis::TakeAnalysis take = test::classedTake(classes, kFrame, kFrame, kRate);
    BankSim sim = test::blankSim(400, 1, kRate);
    std::fill(sim.bandLevels.begin(), sim.bandLevels.end(), 0.0f);
    const test::BandRecord r = test::band(1000.0f, 3.0f, 40.0f, 20.0f);
    // The median of the settled cut; 0.05 dB for the fast logarithm and the attack's first groups.
    EXPECT_NEAR(vowelReductionAt(sim, take, 0, r.v, chain::kHighBankTiming, -10.0f), expected, 0.05) << voicedFrames;
  }
}

TEST(BankProbe, ClassMedianOfBlocksTakesTheBlocksCentredInTheClass) {
  // Frames of 40 samples every 40; blocks of 60 samples centre at 30, 90, 150, ...: frames 0, 2, 3, 5, 6.
  const analysis::TakeAnalysis take = test::classedTake(
      {FrameClass::Voiced, FrameClass::Sibilant, FrameClass::Voiced, FrameClass::Sibilant, FrameClass::Voiced,
       FrameClass::Sibilant, FrameClass::Voiced},
      kFrame, kFrame, kRate);
  const std::vector<float> blocks = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  EXPECT_EQ(classMedianOfBlocks(blocks, 60, take, FrameClass::Voiced), 2.0f);    // blocks 0, 1, 4
  EXPECT_EQ(classMedianOfBlocks(blocks, 60, take, FrameClass::Sibilant), 3.0f);  // blocks 2, 3: the lower median
  EXPECT_EQ(classMedianOfBlocks(blocks, 60, take, FrameClass::Breath), 0.0f);
}

// The probe's own detector pass reads only the key and the sibilance weight: a pass over the
// same take with eight bands picks the same stretches.
TEST(BankProbe, PreparedProbeMatchesAPassWithBandsOnTheVoice) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  BankProbe prepared;
  prepareBankProbe(prepared, voice.take, voice.samples, 48000.0);
  std::vector<float> records;
  for (float hz : {2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f}) {
    const test::BandRecord r = test::band(hz);
    records.insert(records.end(), r.v, r.v + 8);
  }
  const BankSim sim(voice.samples, records.data(), 8, chain::kHighBankTiming, false, 48000.0);
  BankProbe picked;
  pickBankFrames(picked, voice.take, sim);
  EXPECT_EQ(prepared.essChunks, picked.essChunks);
  EXPECT_EQ(prepared.vowelChunks, picked.vowelChunks);
  EXPECT_EQ(prepared.referenceLevel, picked.referenceLevel);
  EXPECT_GE(prepared.essChunks.size(), 20u);
  EXPECT_GT(prepared.vowelChunks.size(), 20u);
}

}  // namespace
}  // namespace zd::fit
