// The band bank fit: the bank layout and targets, the pipeline's two bank calls, which bands
// get a vowel and a sibilance side and where their thresholds land, the check renders, and
// what the fitted high bank does to a voice with hot esses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BankFitTesting.hpp"
#include "analysis/AnalyzerHelpers.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/bank/BandBankFit.hpp"
#include "fit/bank/BankLayout.hpp"
#include "fit/bank/BankMeasures.hpp"
#include "fit/bank/BankProbe.hpp"
#include "fit/bank/BankSim.hpp"
#include "fit/bank/BankStages.hpp"
#include "fit/bank/BankTargets.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;
using analysis::FrameClass;
using test::band;
using test::BandRecord;

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 480;

// The render the fit would make, counted, with the last output kept.
struct CountingRender {
  int renders = 0;
  std::vector<float> last;
  BankRender render() {
    return [this](std::vector<float>& samples, int32_t blockSize, const float* bands, int32_t count,
                  const chain::BankTiming& timing, double rate, std::vector<float>& reductions) {
      ++renders;
      renderThroughBank(samples, blockSize, bands, count, timing, rate, reductions);
      last = samples;
    };
  }
};

// Fields 2..7 as the fit resets them.
void expectAtRest(const float* record) {
  const float rest[6] = {40.0f, 0.0f, 0.6f, 40.0f, 0.0f, 0.6f};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(record[2 + f], rest[f]) << "field " << 2 + f;
}

// The vowel list the fit builds for band b: levels of every second group in a Voiced frame
// with activity under 0.3.
std::vector<float> vowelList(const BankSim& sim, const analysis::TakeAnalysis& take, int b) {
  std::vector<float> list;
  for (std::uint64_t g = 0; g < sim.groupCount; g += 2) {
    if (frameClassAt(take, static_cast<std::int64_t>(4 * g)) == FrameClass::Voiced && sim.activity[g] < 0.3f) {
      list.push_back(sim.level(b, g));
    }
  }
  return list;
}

TEST(BankFit, LayoutSetsBothBanksAndHoldsHighBandsUnderTheRate) {
  struct Case {
    double rate;
    float high[8];
  };
  const Case cases[] = {
      {48000.0, {2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500}},
      {22050.0, {2500, 3150, 4000, 5000, 6300, 8000, 9261, 9261}},
  };
  const float low[6] = {180, 250, 355, 500, 710, 1000};
  const float fields[6] = {40, 0, 0.6f, 40, 0, 0.8f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    chain::Settings s;
    std::fill(s.values, s.values + chain::Settings::kSize, -7.0f);
    layoutBanks(s, c.rate);
    for (int b = 0; b < 14; ++b) {
      const float* r = s.bankBand(b);
      const bool isLow = b < 6;
      EXPECT_FLOAT_EQ(r[0], isLow ? low[b] : c.high[b - 6]) << b;
      EXPECT_FLOAT_EQ(r[1], isLow ? 1.5f : (b == 13 ? 1.4f : 3.0f)) << b;
      for (int f = 0; f < 6; ++f) EXPECT_FLOAT_EQ(r[2 + f], fields[f]) << b;
    }
    // Nothing around the band records is written.
    EXPECT_EQ(s[idx::kBanksOn], -7.0f);
    EXPECT_EQ(s[idx::kLowBankMedianReduction], -7.0f);
  }
}

// Rows differ only in the sibilance levels, genres 0 and 4 a dB under the others; no genre
// gives the low bank a vowel range, so the low bank fit never runs; the two top high bands
// have spread targets no spread reaches.
TEST(BankFit, TargetRowsAndTheLowBankCall) {
  for (int genre = 0; genre < 5; ++genre) {
    SCOPED_TRACE(genre);
    const float* row = kBankTargets[genre];
    for (int i = 0; i < kBankTargetValues; ++i) {
      const bool essLevel = i >= bankTarget::kHighEssLevel && i < bankTarget::kHighEssRange;
      const float offset = essLevel && (genre == 0 || genre == 4) ? -1.0f : 0.0f;
      EXPECT_FLOAT_EQ(row[i], kBankTargets[1][i] + offset) << i;
    }
    EXPECT_FALSE(lowBankFitWanted(genre));
    EXPECT_EQ(row[bankTarget::kHighVowelSpread + 6], 99.0f);
    EXPECT_EQ(row[bankTarget::kHighVowelSpread + 7], 99.0f);
  }
  EXPECT_FALSE(lowBankFitWanted(-3));
  EXPECT_FALSE(lowBankFitWanted(12));

  const test::AnalysedVoice& voice = test::hotEssVoice();
  chain::Settings s;
  layoutBanks(s, kRate);
  const chain::Settings before = s;
  std::vector<float> work(voice.samples.begin(), voice.samples.begin() + 48000);
  const std::vector<float> input = work;
  EXPECT_FALSE(fitLowBank(voice.take, work, kBlock, s, 1, kRate));
  EXPECT_EQ(work, input);
  EXPECT_TRUE(std::equal(s.values, s.values + chain::Settings::kSize, before.values));
}

// The pipeline's high bank call on a voice whose esses are 10 dB hotter than natural: the
// bands at 5 kHz and up come down in the esses by at least 1.5 dB, measured on the returned
// take against the same probe, while the vowel reference stays within 0.5 dB.
TEST(BankFit, HighBankHoldsDownHotEssesAndLeavesTheVowels) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  chain::Settings s;
  layoutBanks(s, kRate);
  std::vector<float> work = voice.samples;
  fitHighBank(voice.take, voice.samples, work, kBlock, s, 1, kRate);
  ASSERT_EQ(work.size(), voice.samples.size());

  const float* bands = s.bankBand(idx::kFirstHighBankBand);
  BankProbe probe;
  prepareBankProbe(probe, voice.take, voice.samples, kRate);
  const BankSim before(voice.samples, bands, 8, chain::kHighBankTiming, true, kRate);
  const BankSim after(work, bands, 8, chain::kHighBankTiming, true, kRate);
  BankProbe probeBefore = probe, probeAfter = probe;
  probeBefore.referenceLevel = bankLevelsDb(before, probe);
  probeAfter.referenceLevel = bankLevelsDb(after, probe);
  EXPECT_NEAR(probeAfter.referenceLevel, probeBefore.referenceLevel, 0.5);
  for (int b = 3; b < 8; ++b) {
    SCOPED_TRACE(bands[b * 8]);
    EXPECT_GT(bands[b * 8 + idx::kBankSibilanceRange], 0.0f);
    EXPECT_LE(frameLevelsDb(after, probeAfter, b, nullptr), frameLevelsDb(before, probeBefore, b, nullptr) - 1.5f);
  }
  // The bank cuts in the esses, and hardly in the vowels.
  EXPECT_GT(s[idx::kHighBankSibilantReduction], 1.0f);
  EXPECT_LT(s[idx::kHighBankVoicedReduction], 0.5f);
  EXPECT_GE(s[idx::kHighBankVoicedReduction], 0.0f);
}

// With a vowel range offered to every band and spread targets 0 (99 for the two top bands,
// as the targets hold them), every band but the two top ones gets a vowel side.
TEST(BankFit, TopHighBandsNeverGetAVowelSide) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  chain::Settings s;
  layoutBanks(s, kRate);
  float targets[8] = {0, 0, 0, 0, 0, 0, 99, 99};
  const float ranges[8] = {3, 3, 3, 3, 3, 3, 3, 3};
  std::vector<float> work = voice.samples;
  fitBandBank(voice.take, work, kBlock, s.bankBand(idx::kFirstHighBankBand), 8, chain::kHighBankTiming, kRate, targets,
              ranges, nullptr, nullptr, nullptr, nullptr, "high bank", nullptr, nullptr);
  for (int b = 0; b < 8; ++b) {
    EXPECT_EQ(s.bankBand(idx::kFirstHighBankBand + b)[idx::kBankVowelRange], b < 6 ? 3.0f : 0.0f) << b;
  }
}

// At 48 kHz a band at 20 kHz stands above 0.4 of the rate: it is reset and left, while the
// band beside it is fitted with the same offers.
TEST(BankFit, BandAboveFourTenthsOfTheRateIsLeftAtRest) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  BandRecord r[2] = {band(8000.0f, 3.0f, -5.0f, 2.0f, 0.9f, -5.0f, 3.0f, 0.9f),
                     band(20000.0f, 3.0f, -5.0f, 2.0f, 0.9f, -5.0f, 3.0f, 0.9f)};
  const float vowelTargets[2] = {0.0f, 0.0f}, vowelRanges[2] = {2.0f, 2.0f};
  const float essTargets[2] = {-60.0f, -60.0f}, essRanges[2] = {6.0f, 6.0f};
  std::vector<float> work = voice.samples;
  fitBandBank(voice.take, work, kBlock, r[0].v, 2, chain::kHighBankTiming, kRate, vowelTargets, vowelRanges,
              essTargets, essRanges, nullptr, nullptr, "high bank", nullptr, nullptr);
  EXPECT_EQ(r[0].v[idx::kBankVowelRange], 2.0f);
  EXPECT_EQ(r[0].v[idx::kBankSibilanceRange], 6.0f);
  expectAtRest(r[1].v);
  EXPECT_EQ(r[1].v[0], 20000.0f);
}

// Frames of 256 samples with only a few Voiced: each gives 32 values to the vowel list of
// a low bank band (no sibilance weighting, so every Voiced group counts). Six frames give
// 192, no vowel side; seven give 224 and the side is fitted.
TEST(BankFit, TwoHundredOrFewerVowelGroupsLeaveTheVowelSideOff) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  // One second from the middle of a phrase.
  std::vector<float> samples(voice.samples.begin() + 48000, voice.samples.begin() + 96000);
  for (const auto& [voicedFrames, range] : {std::pair{6, 0.0f}, std::pair{7, 3.0f}}) {
    SCOPED_TRACE(voicedFrames);
    std::vector<FrameClass> classes(samples.size() / 256, FrameClass::Unvoiced);
    std::fill(classes.begin() + 60, classes.begin() + 60 + voicedFrames, FrameClass::Voiced);
    const analysis::TakeAnalysis take = test::classedTake(classes, 256, 256);
    BandRecord r = band(355.0f, 1.5f);
    const float target = -1.0f, offered = 3.0f;
    std::vector<float> work = samples;
    fitBandBank(take, work, kBlock, r.v, 1, chain::kLowBankTiming, kRate, &target, &offered, nullptr, nullptr,
                nullptr, nullptr, "low bank ", nullptr, nullptr);
    EXPECT_EQ(r.v[idx::kBankVowelRange], range);
  }
}

// Spread target -1 is out of reach (a spread is never negative), so the spread search keeps
// the lowest threshold, the vowel median. A range of 0.1 dB cannot cut the typical vowel by
// more than 0.15 dB, so the threshold stays there; a range of 8 dB makes the cap search
// raise it to where the typical vowel is cut by no more than 0.15 dB.
TEST(BankFit, UnreachableSpreadTargetLeavesTheThresholdAtTheVowelMedianUnlessTheCapRaisesIt) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  for (const float range : {0.1f, 8.0f}) {
    SCOPED_TRACE(range);
    BandRecord r = band(500.0f, 1.5f);
    const BankSim sim(voice.samples, r.v, 1, chain::kLowBankTiming, false, kRate);
    std::vector<float> list = vowelList(sim, voice.take, 0);
    ASSERT_GT(list.size(), 200u);
    const float median = analysis::percentileTruncated(list, 0.5);
    const float target = -1.0f;
    std::vector<float> work = voice.samples;
    fitBandBank(voice.take, work, kBlock, r.v, 1, chain::kLowBankTiming, kRate, &target, &range, nullptr, nullptr,
                nullptr, nullptr, "low bank ", nullptr, nullptr);
    ASSERT_EQ(r.v[idx::kBankVowelRange], range);
    const float threshold = r.v[idx::kBankVowelThreshold];
    if (range < 0.15f) {
      EXPECT_EQ(threshold, median);
    } else {
      EXPECT_GT(vowelReductionAt(sim, voice.take, 0, r.v, chain::kLowBankTiming, median), 0.15f);
      EXPECT_GT(threshold, median + 1.0f);
      EXPECT_LE(vowelReductionAt(sim, voice.take, 0, r.v, chain::kLowBankTiming, threshold), 0.15f);
    }
  }
}

// A band whose sibilance level is at its target already keeps the side off; one far above
// it gets the offered range and a threshold inside the search span.
TEST(BankFit, SibilanceSideOnlyWhereTheLevelStandsAboveItsTarget) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  for (const auto& [target, range] : {std::pair{30.0f, 0.0f}, std::pair{-30.0f, 7.0f}}) {
    SCOPED_TRACE(target);
    BandRecord r = band(6300.0f);
    const float offered = 7.0f;
    std::vector<float> work = voice.samples;
    fitBandBank(voice.take, work, kBlock, r.v, 1, chain::kHighBankTiming, kRate, nullptr, nullptr, &target, &offered,
                nullptr, nullptr, "high bank", nullptr, nullptr);
    EXPECT_EQ(r.v[idx::kBankSibilanceRange], range);
    EXPECT_EQ(r.v[idx::kBankVowelRange], 0.0f);
    if (range == 0.0f) {
      EXPECT_EQ(r.v[idx::kBankSibilanceThreshold], 40.0f);
    } else {
      EXPECT_LT(r.v[idx::kBankSibilanceThreshold], 20.0f);
    }
  }
}

// The largest-drop rule: a band asked to fall from its level to a far target is asked for
// no more than its largest drop, so it stops short of the target.
TEST(BankFit, LargestDropLimitsHowFarABandIsAskedToFall) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  BandRecord r = band(6300.0f);
  const float target = -60.0f, offered = 10.0f, maxDrop = 2.0f;
  BankProbe probe;
  prepareBankProbe(probe, voice.take, voice.samples, kRate);
  const BankSim before(voice.samples, r.v, 1, chain::kHighBankTiming, true, kRate);
  probe.referenceLevel = bankLevelsDb(before, probe);
  const float levelBefore = frameLevelsDb(before, probe, 0, nullptr);
  std::vector<float> work = voice.samples;
  fitBandBank(voice.take, work, kBlock, r.v, 1, chain::kHighBankTiming, kRate, nullptr, nullptr, &target, &offered,
              nullptr, nullptr, "high bank", &probe, &maxDrop);
  const BankSim after(work, r.v, 1, chain::kHighBankTiming, true, kRate);
  probe.referenceLevel = bankLevelsDb(after, probe);
  const float drop = levelBefore - frameLevelsDb(after, probe, 0, nullptr);
  EXPECT_EQ(r.v[idx::kBankSibilanceRange], offered);
  // The passes correct to within their dead band (0.25 dB over, 1 dB under).
  EXPECT_GT(drop, maxDrop - 1.0f);
  EXPECT_LT(drop, maxDrop + 0.5f);
}

// Each pass renders the take once; another follows only after a threshold moved. With no
// side on nothing can move: one render, the take comes back as it went in and both
// reductions are 0. With hot esses the passes correct, at most three renders, and the
// returned take is the last render's.
TEST(BankFit, ChecksRenderOncePerPassAndOnlyWhileThresholdsMove) {
  const test::AnalysedVoice& voice = test::hotEssVoice();
  const float* row = kBankTargets[1];
  {
    chain::Settings s;
    layoutBanks(s, kRate);
    CountingRender counter;
    std::vector<float> work = voice.samples;
    float voiced = -1.0f, sibilant = -1.0f;
    const float noRanges[8] = {};
    fitBandBank(voice.take, work, kBlock, s.bankBand(idx::kFirstHighBankBand), 8, chain::kHighBankTiming, kRate,
                row + bankTarget::kHighVowelSpread, noRanges, row + bankTarget::kHighEssLevel, noRanges, &voiced,
                &sibilant, "high bank", nullptr, nullptr, counter.render());
    EXPECT_EQ(counter.renders, 1);
    EXPECT_EQ(work, voice.samples);
    EXPECT_EQ(voiced, 0.0f);
    EXPECT_EQ(sibilant, 0.0f);
  }
  {
    chain::Settings s;
    layoutBanks(s, kRate);
    CountingRender counter;
    std::vector<float> work = voice.samples;
    fitBandBank(voice.take, work, kBlock, s.bankBand(idx::kFirstHighBankBand), 8, chain::kHighBankTiming, kRate,
                row + bankTarget::kHighVowelSpread, row + bankTarget::kHighVowelRange, row + bankTarget::kHighEssLevel,
                row + bankTarget::kHighEssRange, nullptr, nullptr, "high bank", nullptr,
                row + bankTarget::kHighEssMaxDrop, counter.render());
    EXPECT_GE(counter.renders, 2);
    EXPECT_LE(counter.renders, 3);
    EXPECT_EQ(work, counter.last);
    EXPECT_NE(work, voice.samples);
  }
}

// Input a bank cannot judge: a take shorter than a group, and more than eight bands.
TEST(BankFit, ShortTakesAndTooManyBandsAreHandledQuietly) {
  BandRecord r[9];
  for (int b = 0; b < 9; ++b) r[b] = band(2000.0f + 1000.0f * b, 3.0f, 1.0f, 1.0f, 0.1f, 1.0f, 1.0f, 0.1f);
  const float targets[9] = {}, ranges[9] = {2, 2, 2, 2, 2, 2, 2, 2, 2};
  std::vector<float> work = {0.1f, -0.2f, 0.3f};
  float voiced = -1.0f, sibilant = -1.0f;
  fitBandBank(test::classedTake({FrameClass::Voiced}, 1024, 512), work, kBlock, r[0].v, 9, chain::kHighBankTiming,
              kRate, targets, ranges, targets, ranges, &voiced, &sibilant, "high bank", nullptr, ranges);
  EXPECT_EQ(work, (std::vector<float>{0.1f, -0.2f, 0.3f}));
  for (int b = 0; b < 8; ++b) expectAtRest(r[b].v);
  // The ninth record is not the bank's: untouched.
  EXPECT_EQ(r[8].v[2], 1.0f);
  EXPECT_EQ(voiced, 0.0f);
  EXPECT_EQ(sibilant, 0.0f);
}

}  // namespace
}  // namespace zd::fit
