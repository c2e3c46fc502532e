// The first de-esser's fit: the fallback threshold when there is nothing to search, the
// relaxed targets, the split moves, the voice-level marker, and on a synthetic voice with hot
// esses that the search's simulation stands for the real stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/AnalyzerMeasures.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "fit/sibilance/DeEsserFit.hpp"
#include "fit/sibilance/DeEsserSimulation.hpp"
#include "fit/measure/EssMeasures.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "support/VoiceGenerator.hpp"
#include "tests/fit/sibilance/DeEssTakes.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::analysis::FrameClass;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

zd::chain::Settings settingsFor(int genre) {
  zd::chain::Settings s;
  s[idx::kGenre] = static_cast<float>(genre);
  return s;
}

// The detector as the stage builds it (band-pass Q 1.1, split Butterworth and the shelf at the
// split), set up by hand.
void designByHand(zd::DeEsser& d, float bandHz, float splitHz) {
  d.bandFilter.design(zd::BiquadType::bandPass, kRate, std::min(0.45 * kRate, double(bandHz)), 1.1);
  d.splitFilter.design(zd::BiquadType::lowPass, kRate, std::min(0.45 * kRate, double(splitHz)), 0.7071);
  d.split.design(zd::ShelfSplit::Side::high, kRate, std::min(0.45 * kRate, double(splitHz)), zd::DeEsser::kShelfOrder);
}

// The fallback rule worked out on its own: the detector levels of every eighth sample with an
// amount above 0.5 whose nearest frame is Sibilant, fully sorted, index floor(0.97 (n - 1)),
// plus 1 dB; 0 with fewer than 21.
float fallbackByHand(const zd::analysis::TakeAnalysis& take, const std::vector<float>& x, float bandHz,
                     float splitHz) {
  zd::DeEsser d;
  d.prepare(1, kRate, 0.8);
  designByHand(d, bandHz, splitHz);
  std::vector<float> kept;
  float level = 0, amount = 0;
  const long frames = static_cast<long>(take.frameClasses.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    d.step(x[i], level, amount);
    const long f = std::clamp<long>((long(i) + take.hop / 2 - take.frameLength / 2) / take.hop, 0, frames - 1);
    if (i % 8 == 0 && amount > 0.5f && take.frameClasses[f] == zd::analysis::classByte(FrameClass::Sibilant)) {
      kept.push_back(level);
    }
  }
  if (kept.size() < 21) return 0.0f;
  std::sort(kept.begin(), kept.end());
  return kept[static_cast<std::size_t>(0.97 * double(kept.size() - 1))] + 1.0f;
}

// The stage prepared by hand from the fitted settings and run over x in blocks.
std::vector<float> renderByHand(const std::vector<float>& x, const zd::chain::Settings& s) {
  zd::DeEsser d;
  d.prepare(1, kRate, 0.8);
  designByHand(d, s[idx::kDeEsser1Frequency], s[idx::kDeEsser1Split]);
  d.threshold = s[idx::kDeEsser1Threshold];
  d.slope = 1.0f - 1.0f / s[idx::kDeEsser1Ratio];
  d.range = s[idx::kDeEsser1Range];
  d.enabled = true;
  std::vector<float> y = x;
  for (std::size_t start = 0; start < y.size(); start += kBlock) {
    zd::AudioBlock b;
    b.channels[0] = b.channels[1] = y.data() + start;
    d.process(b, static_cast<int>(std::min<std::size_t>(kBlock, y.size() - start)));
  }
  // The stage delays its output by the look-ahead; the fit hands W back in step with the take.
  const std::size_t delay = static_cast<std::size_t>(d.lookahead);
  std::copy(y.begin() + static_cast<std::ptrdiff_t>(delay), y.end(), y.begin());
  std::fill(y.end() - static_cast<std::ptrdiff_t>(delay), y.end(), 0.0f);
  return y;
}

TEST(DeEsserFit, TwoSibilantFramesAreNotSearchedButRenderedOnce) {
  // Far above any target, yet two ess frames are too few to search.
  zd::test::ClassedSignal t =
      zd::test::vowelsAndEsses(zd::test::repeat("V", 20) + "SS" + zd::test::repeat("V", 20), 500.0, 0.3, 0.5);
  std::vector<float> w = t.samples;
  zd::chain::Settings s = settingsFor(1);
  const int simulations = zd::fit::fitDeEsser(t.take, w, kBlock, s, kRate, -50.0f, 10.0f);

  EXPECT_EQ(simulations, 0);
  const float expected = fallbackByHand(t.take, t.samples, 6500.0f, 4333.3335f);
  EXPECT_NE(expected, 0.0f);
  EXPECT_FLOAT_EQ(s[idx::kDeEsser1Threshold], expected);
  EXPECT_FLOAT_EQ(s[idx::kDeEsser1Frequency], 6500.0f);
  EXPECT_NEAR(s[idx::kDeEsser1Split], 4333.33f, 0.01f);
  EXPECT_EQ(s[idx::kDeEsser1Ratio], 5.0f);
  EXPECT_EQ(s[idx::kDeEssExcessTarget], -50.0f);
  // One pass through the stage, bit for bit, without its delay.
  EXPECT_EQ(w, renderByHand(t.samples, s));
}

// Esses too few vowels to measure a voice level: the ess vs voice side stays off and stores
// the marker; the excess decides alone, and within 0.5 dB of its target there is no search.
TEST(DeEsserFit, SideOffNearTheTargetTakesTheLoudestEssesPlusOneDb) {
  const zd::test::ClassedSignal t = zd::test::vowelsAndEsses(
      zd::test::repeat("VVS", 5) + "VVVVVSSSS", 500.0, 0.3, 0.5);
  std::vector<float> energy;
  zd::fit::essLevelStats(energy, t.take, t.samples, kRate, 6500.0f);
  const float excess = zd::analysis::essVsVoice(t.take.frameClasses, energy);
  ASSERT_GT(excess, 10.0f);
  EXPECT_EQ(zd::fit::measureVoiceLevel(t.take, t.samples, kRate), 0.0f);

  struct Case {
    float targetBelowExcess;
    bool searched;
  } cases[] = {{0.4f, false}, {-3.0f, false}, {0.6f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetBelowExcess);
    std::vector<float> w = t.samples;
    zd::chain::Settings s = settingsFor(1);
    const int simulations = zd::fit::fitDeEsser(t.take, w, kBlock, s, kRate, excess - c.targetBelowExcess, 6.0f);
    EXPECT_FLOAT_EQ(s[idx::kDeEssExcessBefore], excess);
    EXPECT_EQ(s[idx::kEssOverVoiceBefore], -99.0f);
    EXPECT_EQ(s[idx::kDeEsser1Range], 6.0f);  // never widened with the side off
    EXPECT_EQ(simulations > 0, c.searched);
    const float fallback = fallbackByHand(t.take, t.samples, 6500.0f, s[idx::kDeEsser1Split]);
    if (c.searched) {
      EXPECT_NE(s[idx::kDeEsser1Threshold], fallback);
    } else {
      EXPECT_FLOAT_EQ(s[idx::kDeEsser1Threshold], fallback);
    }
  }
}

TEST(DeEsserFit, AnUnreachableExcessTargetIsRelaxedToWhatTheLowestThresholdReaches) {
  // Loud vowels and moderate esses: the ess vs voice side stays off, the excess is far over
  // any target the de-esser could reach.
  const zd::test::ClassedSignal t =
      zd::test::vowelsAndEsses(zd::test::repeat("VVVVVVS", 12), 500.0, 0.5, 0.3);
  std::vector<float> w = t.samples;
  zd::chain::Settings s = settingsFor(1);
  zd::fit::fitDeEsser(t.take, w, kBlock, s, kRate, -40.0f, 8.0f);
  ASSERT_LT(s[idx::kEssOverVoiceBefore], -7.5f);  // side off
  const float threshold = s[idx::kDeEsser1Threshold];
  EXPECT_GE(threshold, -30.0f);
  EXPECT_LE(threshold, -10.0f);

  // At the fitted threshold the simulation meets the relaxed target, within what the last
  // bisection step (0.04 dB of threshold) can move it.
  zd::fit::SplitDeEssContext sim;
  zd::fit::prepareSplitDeEss(sim, t.take, t.samples, s, kRate);
  const float atLowest = zd::fit::simulateSplitDeEss(sim, -30.0f);
  const float atFit = zd::fit::simulateSplitDeEss(sim, threshold);
  EXPECT_LE(atFit, atLowest + 0.5f + 0.02f);
  EXPECT_GT(zd::fit::simulateSplitDeEss(sim, -10.0f), atLowest + 0.5f);  // -10 would not have done
}

TEST(DeEsserFit, AThresholdThatPullsTheVowelsDownIsRaisedUntilTheyKeepWithinTwoDb) {
  // Bright vowels (a strong 7 kHz partial over 300 Hz) that the detector half hears as
  // sibilant, and esses no threshold can bring down to the target.
  zd::test::ClassedSignal t = zd::test::vowelsAndEsses(zd::test::repeat("VVVVVS", 12), 300.0, 0.3, 0.5);
  for (std::size_t i = 0; i < t.samples.size(); ++i) {
    const long f = std::min<long>(long(i) / 2048, long(t.take.frameClasses.size()) - 1);
    if (t.take.frameClasses[f] == zd::analysis::classByte(FrameClass::Voiced)) {
      t.samples[i] += static_cast<float>(0.35 * std::sin(2.0 * 3.141592653589793 * 7000.0 * double(i) / kRate));
    }
  }
  std::vector<float> w = t.samples;
  zd::chain::Settings s = settingsFor(1);
  zd::fit::fitDeEsser(t.take, w, kBlock, s, kRate, -40.0f, 10.0f);
  const float threshold = s[idx::kDeEsser1Threshold];

  zd::fit::SplitDeEssContext sim;
  zd::fit::prepareSplitDeEss(sim, t.take, t.samples, s, kRate);
  zd::fit::simulateSplitDeEss(sim, -10.0f);
  ASSERT_GT(sim.vowelReductionP90, 2.0f);  // the excess search alone would settle at or below -10
  EXPECT_GT(threshold, -10.0f);
  zd::fit::simulateSplitDeEss(sim, threshold);
  EXPECT_LE(sim.vowelReductionP90, 2.0f);
  zd::fit::simulateSplitDeEss(sim, threshold - 0.5f);
  EXPECT_GT(sim.vowelReductionP90, 2.0f);  // and not raised further than needed
}

TEST(DeEsserFit, TheSplitMovesDownAtMostFourTimesAndNeverBelowItsFloor) {
  struct Case {
    int genre;
    float sibilanceHz;
    float split;  // after the moves
  } cases[] = {
      {1, 12000.0f, 4176.05f},  // 8000 -> 6800 -> 5780 -> 4913 -> 4176, a fifth move is not made
      {1, 6500.0f, 3000.0f},    // 4333 -> 3683 -> 3131 -> 3000, held at 3000
      {0, 9000.0f, 4500.0f},    // 6000 -> 5100 -> 4500, held at the genre's 4500
      {0, 4000.0f, 4500.0f},    // the genre's 5000 Hz detector: split 4500 from the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sibilanceHz);
    // Esses some 30 dB over a faint voice: even the deepest cut leaves them too loud.
    const zd::test::ClassedSignal t = zd::test::vowelsAndEsses(zd::test::repeat("VVVVS", 12), 1000.0, 0.01, 0.9,
                                                               kRate, c.sibilanceHz);
    std::vector<float> w = t.samples;
    zd::chain::Settings s = settingsFor(c.genre);
    zd::fit::fitDeEsser(t.take, w, kBlock, s, kRate, 13.0f, 10.0f);
    ASSERT_GT(s[idx::kEssOverVoiceBefore], 15.0f);
    EXPECT_EQ(s[idx::kDeEsser1Range], 20.0f);  // widened by the side, at most 20
    EXPECT_NEAR(s[idx::kDeEsser1Split], c.split, 0.5f);
  }
}

TEST(DeEsserFit, HotEssesOnASyntheticVoiceComeDownAndTheSimulationMatchesTheStage) {
  zd::test::VoiceOptions o;
  o.seconds = 24.0;
  o.essDb = 6.0;  // 10 dB hotter than the generator's usual esses
  o.seed = 21;
  const zd::test::VoiceTake voice = zd::test::makeVoice(o);
  const zd::analysis::TakeAnalysis take =
      zd::analysis::analyzeTake(voice.samples.data(), static_cast<std::int64_t>(voice.samples.size()), nullptr, kRate);
  ASSERT_TRUE(take.valid);
  ASSERT_GT(zd::fit::countSibilantFrames(take), 2);

  const zd::fit::GenreProfile& pop = zd::fit::kGenreProfiles[1];
  std::vector<float> w = voice.samples;
  zd::chain::Settings s = settingsFor(1);
  const int simulations =
      zd::fit::fitDeEsser(take, w, kBlock, s, kRate, pop.style.deEsserTarget, pop.style.deEsserRange);
  EXPECT_GT(simulations, 10);
  EXPECT_LE(s[idx::kDeEssExcessAfter], s[idx::kDeEssExcessBefore] - 3.0f);
  EXPECT_LT(s[idx::kEssOverVoiceAfter], s[idx::kEssOverVoiceBefore]);
  EXPECT_GT(s[idx::kDeEssMedianReduction], 0.0f);
  EXPECT_EQ(s[idx::kDeEssMedianReduction], s[idx::kDeEsser1TypicalReduction]);

  // The simulation at the fitted threshold against the measure of the real render.
  zd::fit::SplitDeEssContext sim;
  zd::fit::prepareSplitDeEss(sim, take, voice.samples, s, kRate);
  const float simulated = zd::fit::simulateSplitDeEss(sim, s[idx::kDeEsser1Threshold]);
  EXPECT_NEAR(simulated, s[idx::kDeEssExcessAfter], 1.0f);
}

}  // namespace
