// The fit's before/after scorecard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "analysis/AnalyzerMeasures.hpp"
#include "analysis/VoiceModel.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "fit/Scorecard.hpp"
#include "support/VoiceGenerator.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
// One rate serves the generator's bursts, the analysis and the scorer, so a sample count worked
// out here, such as 2.0 * 48000 = 96000, means the same time in each call.
constexpr double kRate = 48000.0;

struct Voice {
  std::vector<float> samples;
  analysis::TakeAnalysis analysis;
};

// The analysis is made from the very samples kept beside it, so its frame classes line up with
// them by index. Changing the samples afterwards would leave the analysis describing another
// signal.
Voice voice(const test::VoiceOptions& o) {
  Voice v;
  v.samples = test::makeVoice(o).samples;
  v.analysis = analysis::analyzeTake(v.samples.data(), static_cast<std::int64_t>(v.samples.size()), nullptr, kRate);
  return v;
}

// The take is built and analyzed once, on the first call, and then shared by the tests that ask
// for it. It is const because a test that altered it would change what the others measure. A test
// that needs a changed signal copies the samples first.
const Voice& plainVoice() {
  static const Voice v = [] {
    test::VoiceOptions o;
    o.seconds = 8.0;
    return voice(o);
  }();
  return v;
}

TEST(FitScorecard, ShortTakeOrMismatchedOutputLeavesTheBlockAlone) {
  const Voice& v = plainVoice();
  ASSERT_TRUE(v.analysis.valid);
  chain::Settings block;
  // 0.25 and 7 are marks: the validity flag is 1 after a score, so a scorer that writes the flag
  // or a pair before it checks its input shows up in the byte comparison.
  block[idx::kScorecardValid] = 0.25f;
  for (int i = 0; i < 2 * idx::kScoreFigureCount; ++i) block[idx::kScorecardPairs + i] = 7.0f;
  const chain::Settings before = block;

  // 96000 - 1 = 95999 samples, the longest take that is still under two seconds. The output is cut
  // to the same length, so the refusal can only come from the length and not from a mismatch.
  const auto under2s = static_cast<std::uint64_t>(2.0 * kRate) - 1;
  const std::vector<float> shortOutput(v.samples.begin(), v.samples.begin() + static_cast<std::ptrdiff_t>(under2s));
  fit::scoreFit(v.analysis, v.samples.data(), under2s, shortOutput, 1, nullptr, kRate, block);
  EXPECT_EQ(std::memcmp(block.values, before.values, sizeof block.values), 0);

  // Here the take is long enough and only the output differs, by a single sample, which isolates
  // the length comparison.
  const std::vector<float> oneShort(v.samples.begin(), v.samples.end() - 1);
  fit::scoreFit(v.analysis, v.samples.data(), v.samples.size(), oneShort, 1, nullptr, kRate, block);
  EXPECT_EQ(std::memcmp(block.values, before.values, sizeof block.values), 0);

  // The same call with matching lengths does write the block. Without this step the two checks
  // above would also pass for a scorer that never writes at all.
  fit::scoreFit(v.analysis, v.samples.data(), v.samples.size(), v.samples, 1, nullptr, kRate, block);
  EXPECT_EQ(block[idx::kScorecardValid], 1.0f);
  EXPECT_NE(block[idx::scoreTake(idx::kScoreLoudness)], 7.0f);
}

TEST(FitScorecard, LoudnessAndSpreadAreTheAnalysisMeasures) {
  const Voice& v = plainVoice();
  ASSERT_TRUE(v.analysis.valid);
  const auto n = static_cast<std::int64_t>(v.samples.size());
  fit::Scorecard take;
  fit::measureScorecard(take, v.analysis, v.samples.data(), n, 1, nullptr, kRate, true);
  // Compared exactly, not within a tolerance: the scorecard has to give the same figure as the
  // analysis function, and a second, slightly different formula would fail.
  EXPECT_EQ(take.figures[idx::kScoreLoudness], analysis::activeLoudness(v.analysis, v.samples, kRate));
  const std::vector<float> weighted = kWeight(v.samples, kRate);
  EXPECT_EQ(take.figures[idx::kScoreSpread], analysis::loudnessSpread(weighted.data(), n, v.analysis, kRate));

  // The output 6 dB down: loudness follows, and the tone figure, aligned at 500..2000 Hz, does not.
  std::vector<float> quieter(v.samples);
  // Halving each sample is 20 log10(0.5) = -6.02 dB, the shift expected of the loudness figure
  // below. The analysis stays that of the unscaled take, so both cards are measured over the same
  // frames.
  for (float& s : quieter) s *= 0.5f;
  fit::Scorecard out;
  fit::measureScorecard(out, v.analysis, quieter.data(), n, 1, nullptr, kRate, false);
  EXPECT_NEAR(out.figures[idx::kScoreLoudness], take.figures[idx::kScoreLoudness] - 6.02f, 0.01f);
  EXPECT_NEAR(out.figures[idx::kScoreTone], take.figures[idx::kScoreTone], 0.05f);
  // Guards the check above, which two tone figures left at zero would also pass.
  EXPECT_GT(take.figures[idx::kScoreTone], 0.0f);
}

TEST(FitScorecard, PopRisesWithLowBurstsAtPhraseOnsets) {
  test::VoiceOptions o;
  o.seconds = 30.0;
  o.breaths = false;
  o.esses = false;
  const test::VoiceTake t = test::makeVoice(o);
  std::vector<float> popped = t.samples;
  // 0.04 * 48000 = 1920 samples, four full cycles of the 100 Hz tone.
  const auto burst = static_cast<std::size_t>(0.04 * kRate);
  for (const test::Span& note : t.notes) {
    // The second condition stops a burst at the end of the take when a note starts less than 1920
    // samples before it.
    for (std::size_t i = 0; i < burst && note.start + i < popped.size(); ++i) {
      // A raised cosine: w is 0 at i = 0, 1 at i = 960 and back near 0 at the end. A burst
      // switched on and off abruptly would spread energy well above 100 Hz.
      const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / burst);
      popped[note.start + i] += static_cast<float>(0.3 * w * std::sin(2.0 * std::numbers::pi * 100.0 * i / kRate));
    }
  }
  const auto n = static_cast<std::int64_t>(t.samples.size());
  // Both cards use the analysis of the clean take, so the added bursts cannot move the onsets and
  // the two pop figures compare the same places.
  const analysis::TakeAnalysis a = analysis::analyzeTake(t.samples.data(), n, nullptr, kRate);
  ASSERT_TRUE(a.valid);
  fit::Scorecard clean, bursts;
  fit::measureScorecard(clean, a, t.samples.data(), n, 1, nullptr, kRate, true);
  fit::measureScorecard(bursts, a, popped.data(), n, 1, nullptr, kRate, false);
  ASSERT_GT(clean.figures[idx::kScorePop], -99.0f) << "too few onsets found";
  EXPECT_GT(bursts.figures[idx::kScorePop], clean.figures[idx::kScorePop] + 6.0f);
}

TEST(FitScorecard, FloorNeedsTwentyVoicedAndFiveSilentFrames) {
  // A hand-made record: 2048-sample hop, 4096-sample frames; the voiced frames hold 0.1, the
  // silent ones `pause`, so the figure is 40 dB at 0.001 when it is measured at all. Pauses of
  // exact zeros, or of the tails a filter leaves of them, count at the -140 dBFS digital-silence
  // floor: 20 log10(0.1) + 140 = 120 dB, and the measure says they are digital silence.
  struct Case {
    const char* name;
    int voiced;
    int silent;
    float pause;
    float floor;
    bool digital;
  };
  // 20 voiced and 5 silent are the smallest counts that give a figure. The next two rows fall one
  // short on one side only, and expect 0. In the last row 1e-9 is -180 dB, below the -140 floor,
  // so it gives 120 like exact zeros.
  const Case cases[] = {{"enough of both", 20, 5, 0.001f, 40.0f, false},
                        {"19 voiced", 19, 5, 0.001f, 0.0f, false},
                        {"4 silent", 25, 4, 0.001f, 0.0f, false},
                        {"exact zeros", 20, 5, 0.0f, 120.0f, true},
                        {"a filter's tail of zeros", 20, 5, 1e-9f, 120.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    analysis::TakeAnalysis a;
    a.valid = true;
    a.frameLength = 4096;
    a.hop = 2048;
    std::vector<float> samples(static_cast<std::size_t>(2.5 * kRate), 0.0f);
    // voiced frames, one unvoiced frame that straddles the change, then the silent frames
    a.frameClasses.assign(static_cast<std::size_t>(c.voiced), analysis::classByte(analysis::FrameClass::Voiced));
    a.frameClasses.push_back(analysis::classByte(analysis::FrameClass::Unvoiced));
    // A frame spans two hops, so with 20 voiced frames the last one starts at 19 * 2048 = 38912
    // and ends at 43008, exactly the change. The first silent frame, number 21, starts there, so
    // only the unvoiced frame between them mixes both levels.
    const std::size_t change = static_cast<std::size_t>(c.voiced + 1) * 2048;
    a.frameClasses.insert(a.frameClasses.end(), static_cast<std::size_t>(c.silent),
                          analysis::classByte(analysis::FrameClass::Silent));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = i < change ? 0.1f : c.pause;
    fit::Scorecard s;
    fit::measureScorecard(s, a, samples.data(), static_cast<std::int64_t>(samples.size()), 1, nullptr, kRate, true);
    EXPECT_NEAR(s.figures[idx::kScoreFloor], c.floor, 1e-3f);
    EXPECT_EQ(fit::measureFloor(a, samples.data(), static_cast<std::int64_t>(samples.size())).digitalSilence,
              c.digital && c.floor > 0.0f);
  }
}

}  // namespace
}  // namespace zd
