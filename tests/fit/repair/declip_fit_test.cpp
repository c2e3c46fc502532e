// The repairs before the first measure of the fit pipeline: the hum notch list copied from the
// hum finder, the flat-top search and the de-clip render through the chain's own stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/HumFinder.hpp"
#include "chain/repair/DeClip.hpp"
#include "chain/Settings.hpp"
#include "fit/FitMeasureTakes.hpp"
#include "fit/repair/FlatTops.hpp"
#include "fit/repair/RepairFit.hpp"
#include "support/VoiceGenerator.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
constexpr double kRate = 48000.0;

analysis::TakeAnalysis sounding(float seconds) {
  analysis::TakeAnalysis take;
  take.soundingSeconds = seconds;
  return take;
}

// A quiet 0.2-amplitude sine carrying `tops` plateaus of `width` samples at `level` (the
// take's peak), one every 2000 samples; the plateaus alternate in sign.
std::vector<float> withPlateaus(std::size_t n, int tops, int width, float level) {
  EXPECT_LE(static_cast<std::size_t>(1000 + 2000 * tops), n) << "the plateaus must fit the take";
  std::vector<float> x = test::sine(n, 220.0, 0.2, kRate);
  tops = std::min(tops, static_cast<int>((n - 1000) / 2000));
  for (int t = 0; t < tops; ++t) {
    const float sign = t % 2 == 0 ? 1.0f : -1.0f;
    for (int k = 0; k < width; ++k) x[static_cast<std::size_t>(1000 + 2000 * t + k)] = sign * level;
  }
  return x;
}

struct FlatTopCase {
  const char* name;
  std::size_t samples;
  int tops;
  float soundingSeconds;
  bool declip;
};

TEST(DeClipFit, FlatTopSearchNeedsOneSecondFortyTopsAndTheirShare) {
  const FlatTopCase cases[] = {
      {"0.9 s of clipping", static_cast<std::size_t>(0.9 * kRate), 21, 0.9f, false},
      {"39 flat tops", 2 * 48000, 39, 2.0f, false},
      {"40 flat tops covering 0.03 %", 2 * 48000, 40, 2.0f, true},       // 120 samples of 96000
      {"40 flat tops under 0.03 %", 2 * 48000, 40, 60.0f, false},       // 120 of 2.88 million
      {"sounding 0 s divides by 1", 2 * 48000, 40, 0.0f, true},
  };
  for (const FlatTopCase& c : cases) {
    SCOPED_TRACE(c.name);
    chain::Settings s;
    s[idx::kDeClipThreshold] = 0.7f;  // cleared by the search
    s[idx::kFlatTopShare] = 9.0f;
    const std::vector<float> x = withPlateaus(c.samples, c.tops, 3, 0.9f);
    analysis::findFlatTops(sounding(c.soundingSeconds), x, s, kRate);
    if (!c.declip) {
      EXPECT_EQ(s[idx::kDeClipThreshold], 0.0f);
      EXPECT_EQ(s[idx::kFlatTopShare], 0.0f);
      continue;
    }
    EXPECT_FLOAT_EQ(s[idx::kDeClipThreshold], 0.9f * 0.995f);
    const double share = 3.0 * c.tops * 100.0 / std::max(kRate * c.soundingSeconds, 1.0);
    EXPECT_NEAR(s[idx::kFlatTopShare], share, 1e-3 * share);
  }
}

TEST(DeClipFit, ThresholdIsTheUpperMedianLevel) {
  // Forty plateaus at levels spread within the 0.006 x peak band and under it; the sorted
  // levels' element at index 20 decides.
  std::vector<float> x = test::sine(2 * 48000, 220.0, 0.2, kRate);
  std::vector<float> levels;
  for (int t = 0; t < 40; ++t) {
    const float level = 0.995f - 0.0002f * static_cast<float>((t * 17) % 40);  // all within T of the peak
    levels.push_back(level);
    x[static_cast<std::size_t>(1000 + 2000 * t)] = level;
    x[static_cast<std::size_t>(1001 + 2000 * t)] = level;
  }
  x[500] = 1.0f;  // the peak, a lone sample
  std::sort(levels.begin(), levels.end());
  chain::Settings s;
  analysis::findFlatTops(sounding(2.0f), x, s, kRate);
  EXPECT_FLOAT_EQ(s[idx::kDeClipThreshold], levels[20] * 0.995f);
}

TEST(DeClipFit, RunsOfOneSampleAndSignChangesDoNotMakeFlatTops) {
  chain::Settings s;
  // A clipped square wave that changes sign every sample: every run is one sample long.
  std::vector<float> square(2 * 48000);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = i % 2 == 0 ? 0.8f : -0.8f;
  analysis::findFlatTops(sounding(2.0f), square, s, kRate);
  EXPECT_EQ(s[idx::kDeClipThreshold], 0.0f);

  // Twenty plateaus of +a, +a, -a, -a: one run each if the sign were ignored (20, too few),
  // forty once split at the sign change.
  std::vector<float> x = test::sine(2 * 48000, 220.0, 0.2, kRate);
  for (int t = 0; t < 20; ++t) {
    const auto at = static_cast<std::size_t>(1000 + 4000 * t);
    x[at] = x[at + 1] = 0.9f;
    x[at + 2] = x[at + 3] = -0.9f;
  }
  analysis::findFlatTops(sounding(2.0f), x, s, kRate);
  EXPECT_FLOAT_EQ(s[idx::kDeClipThreshold], 0.9f * 0.995f);
  EXPECT_NEAR(s[idx::kFlatTopShare], 80.0 * 100.0 / (2.0 * kRate), 1e-4);
}

TEST(DeClipFit, QuietTakesAreLeftAlone) {
  chain::Settings s;
  // Forty-five flat tops that would set the threshold, were the take's peak not under 0.05.
  std::vector<float> x = withPlateaus(2 * 48000, 45, 3, 0.9f);
  for (float& v : x) v *= 0.05f;
  analysis::findFlatTops(sounding(2.0f), x, s, kRate);
  EXPECT_EQ(s[idx::kDeClipThreshold], 0.0f);
}

TEST(DeClipFit, HumListFillsUnusedNotchesWithNeutralValues) {
  test::VoiceOptions o;
  o.seconds = 8.0;
  o.humHz = 60.0;
  o.humDb = -40.0;
  o.humHarmonics = 3;
  const test::VoiceTake voice = test::makeVoice(o);
  const auto count = static_cast<std::int64_t>(voice.samples.size());
  const analysis::TakeAnalysis take = analysis::analyzeTake(voice.samples.data(), count, nullptr, kRate);

  analysis::HumNotch direct[8];
  for (auto& n : direct) n = {0.0f, 0.0f, 30.0f};
  float base = 0.0f;
  const int found = analysis::findHum(voice.samples.data(), count, take.frameClasses, take.hop, direct, 8, kRate, base);
  ASSERT_EQ(found, 3) << "the fixture should yield three mains notches";

  chain::Settings s;
  for (int i = 0; i < 8; ++i) s[idx::kHumQs + i] = 5.0f;  // every record is written
  fit::fitHumNotches(take, voice.samples.data(), count, s, kRate);
  EXPECT_EQ(s[idx::kHumBase], 60.0f);
  EXPECT_EQ(s[idx::kHumCount], 3.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s[idx::kHumFrequencies + i], direct[i].frequency);
    EXPECT_EQ(s[idx::kHumDepths + i], direct[i].depth);
    EXPECT_EQ(s[idx::kHumQs + i], direct[i].q);
  }
  for (int i = 3; i < 8; ++i) {
    EXPECT_EQ(s[idx::kHumFrequencies + i], 0.0f) << i;
    EXPECT_EQ(s[idx::kHumDepths + i], 0.0f) << i;
    EXPECT_EQ(s[idx::kHumQs + i], 30.0f) << i;
  }
}

TEST(DeClipFit, RenderRemovesTheStageDelayAndEndsWithItsLength) {
  // Nothing reaches the threshold, so the stage only delays by its look-ahead: with the delay
  // removed the render gives the input back in place, and the look-ahead's length of zeros ends it.
  const std::vector<float> x = test::sine(48000 + 123, 330.0, 0.3, kRate);
  std::vector<float> w = x;
  chain::Settings s;
  s[idx::kDeClipThreshold] = 0.9f;
  ASSERT_TRUE(fit::renderDeClip(w, s, kRate, 480));
  const std::size_t lookahead = static_cast<std::size_t>(std::lround(0.003 * kRate));
  ASSERT_EQ(w.size(), x.size());
  for (std::size_t i = 0; i + lookahead < x.size(); i += 97) ASSERT_EQ(w[i], x[i]) << i;
  for (std::size_t i = x.size() - lookahead; i < x.size(); ++i) ASSERT_EQ(w[i], 0.0f) << i;

  std::vector<float> untouched = x;
  s[idx::kDeClipThreshold] = 0.0f;
  EXPECT_FALSE(fit::renderDeClip(untouched, s, kRate, 480));
  EXPECT_EQ(untouched, x);

  // A take shorter than the look-ahead becomes all zeros.
  std::vector<float> tiny(40, 0.5f);
  s[idx::kDeClipThreshold] = 0.9f;
  fit::renderDeClip(tiny, s, kRate, 480);
  EXPECT_EQ(tiny, std::vector<float>(40, 0.0f));
}

// Samples in runs of two or more lying within 0.3 % under the clip level: the flat tops a hard
// clip at that level leaves.
std::size_t flatSamplesAt(const std::vector<float>& x, float level) {
  std::size_t total = 0;
  std::size_t run = 0;
  for (const float v : x) {
    const bool flat = std::fabs(v) >= 0.997f * level && std::fabs(v) <= level;
    if (flat) {
      ++run;
    } else {
      if (run >= 2) total += run;
      run = 0;
    }
  }
  return total + (run >= 2 ? run : 0);
}

TEST(DeClipFit, ClippedVoiceIsRedrawnThroughTheChainStage) {
  test::VoiceOptions o;
  o.seconds = 8.0;
  o.voiceDb = -8.0;
  o.clipDb = 20.0 * std::log10(0.5);
  const test::VoiceTake voice = test::makeVoice(o);
  ASSERT_GT(voice.clippedSamples, 1000u);
  const auto count = static_cast<std::int64_t>(voice.samples.size());
  const analysis::TakeAnalysis take = analysis::analyzeTake(voice.samples.data(), count, nullptr, kRate);

  chain::Settings s;
  std::vector<float> w = voice.samples;
  analysis::findFlatTops(take, w, s, kRate);
  ASSERT_GT(s[idx::kDeClipThreshold], 0.49f);
  ASSERT_LT(s[idx::kDeClipThreshold], 0.5f);
  ASSERT_TRUE(fit::renderDeClip(w, s, kRate, 480));
  const std::size_t before = flatSamplesAt(voice.samples, 0.5f);
  const std::size_t after = flatSamplesAt(w, 0.5f);
  EXPECT_LT(after, before / 4) << before << " flat samples before, " << after << " after";
}

}  // namespace
}  // namespace zd
