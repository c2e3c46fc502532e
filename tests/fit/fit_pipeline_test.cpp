// The fit pipeline's frame: its start values, the arguments it stores or clamps, the voiced
// block flags, repeatability, and hostile but valid takes running to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chain/Settings.hpp"
#include "fit/FitChain.hpp"
#include "FitMeasureTakes.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/measure/StageRender.hpp"
#include "analysis/VoiceModel.hpp"
#include "chain/StageSetup.hpp"
#include "chain/dynamics/ToneHold.hpp"
#include "support/ReferenceLoudness.hpp"
#include "support/VoiceGenerator.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
// Runs fitChain on generated voices and checks the settings block and the rendered copy it hands
// back. Most tests share the one analysed take of voice() and go through fit(), which fills in
// fixed arguments, then read single settings or compare whole blocks with sameBlock(). The block
// length, the voiced flags and the tone hold setup are called directly, without a fit. The limits
// in expectOutputAndSendsInRange() are applied both to the ordinary voice and to the hostile
// takes.
constexpr double kRate = 48000.0;

struct Take {
  std::vector<float> samples;
  analysis::TakeAnalysis analysis;
  std::int64_t count() const { return static_cast<std::int64_t>(samples.size()); }
};

Take analysed(std::vector<float> samples, double rate = kRate) {
  Take t;
  // The parameter is moved from here, so the analysis below has to read t.samples.
  t.samples = std::move(samples);
  t.analysis = analysis::analyzeTake(t.samples.data(), t.count(), nullptr, rate);
  return t;
}

// Built on first use and then shared as const, so fits in different tests start from identical
// input and can be compared with each other.
const Take& voice() {
  static const Take take = [] {
    test::VoiceOptions o;
    o.seconds = 8.0;
    return analysed(test::makeVoice(o).samples);
  }();
  return take;
}

struct Result {
  chain::Settings block;
  std::vector<float> rendered;
};

// The defaults stand for a plain fit: genre 1, no reference, no intent. The fixed 96.0 is the
// tempo that the start values test reads back. A take made at another rate must pass that rate
// here as well.
Result fit(const Take& t, int genre = 1, const fit::ReferenceProfile* reference = nullptr,
           const fit::IntentOffsets* intent = nullptr, double rate = kRate) {
  Result r;
  fit::fitChain(r.block, t.analysis, t.samples.data(), t.count(), genre, reference, rate, 96.0, 0.0f, nullptr,
                &r.rendered, intent);
  return r;
}

// Compares the bits of each float: a NaN equals the same NaN, and 0.0 differs from -0.0, both
// unlike ==.
bool sameBlock(const chain::Settings& a, const chain::Settings& b) {
  return std::equal(a.values, a.values + chain::Settings::kSize, b.values, [](float x, float y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
  });
}

TEST(FitPipeline, RenderBlockIsTenMillisecondsAndAtLeast64) {
  EXPECT_EQ(fit::renderBlockLength(48000.0), 480);
  EXPECT_EQ(fit::renderBlockLength(44100.0), 441);
  EXPECT_EQ(fit::renderBlockLength(8000.0), 80);
  // Ten milliseconds at 6 kHz are 60 samples, which the floor lifts to 64; the 80 samples at 8 kHz
  // are already above it.
  EXPECT_EQ(fit::renderBlockLength(6000.0), 64);
}

TEST(FitPipeline, VoicedBlockFlagsReadTheClassAtEachBlockCentre) {
  using analysis::FrameClass;
  analysis::TakeAnalysis take;
  take.hop = 2048;
  take.frameLength = 4096;
  const FrameClass classes[] = {FrameClass::Silent, FrameClass::Voiced,   FrameClass::Breath,
                                FrameClass::Sibilant, FrameClass::Unvoiced, FrameClass::Silent};
  for (const FrameClass c : classes) take.frameClasses.push_back(analysis::classByte(c));

  // Twenty full blocks of 480 still get one flag more.
  const std::vector<std::uint8_t> flags = fit::voicedBlockFlags(take, 20 * 480, 480);
  ASSERT_EQ(flags.size(), 21u);
  // Block j reads frame (480 j + 240 + 1024 - 2048) / 2048, truncated toward zero, clamped.
  const struct {
    // Block 5 gives (2400 - 784) / 2048 = 0, a Silent frame, and block 6 gives (2880 - 784) / 2048
    // = 1, the Voiced one. Sibilant (block 15, frame 3) and Unvoiced (block 19, frame 4) set the
    // flag too, while Breath (block 11, frame 2) does not. Block 0 has a negative numerator, -784,
    // which truncates to frame 0.
    int block;
    std::uint8_t flag;
  } cases[] = {{0, 0}, {5, 0}, {6, 1}, {10, 1}, {11, 0}, {14, 0}, {15, 1}, {19, 1}, {20, 1}};
  for (const auto& c : cases) EXPECT_EQ(flags[static_cast<std::size_t>(c.block)], c.flag) << c.block;
  // Past the last frame: the last frame's class (Silent), and Unvoiced just before it.
  const std::vector<std::uint8_t> longer = fit::voicedBlockFlags(take, 200 * 480, 480);
  EXPECT_EQ(longer.size(), 201u);
  // Block 200 works out to frame 46, which is clamped to 5, the last one.
  EXPECT_EQ(longer[200], 0);
  // The count is the full blocks plus one, so 479 samples, with no full block, still get a flag.
  EXPECT_EQ(fit::voicedBlockFlags(take, 479, 480).size(), 1u);
}

TEST(FitPipeline, StartStoresItsArgumentsAndClampsTheIntent) {
  // One value above the range, one below and one inside: 2.0 is stored as 1.0, -7.0 as -1.0, and
  // 0.4 passes unchanged.
  const fit::IntentOffsets intent{2.0f, -7.0f, 0.4f};
  const Result r = fit(voice(), 1, nullptr, &intent);
  const chain::Settings& s = r.block;
  EXPECT_EQ(s[idx::kChainOn], 1.0f);
  EXPECT_EQ(s[idx::kIntentTone], 1.0f);
  EXPECT_EQ(s[idx::kIntentTone + 1], -1.0f);
  EXPECT_EQ(s[idx::kIntentTone + 2], 0.4f);
  EXPECT_EQ(s[idx::kRefitWanted], 0.0f);
  EXPECT_EQ(s[idx::kTempo], 96.0f);
  EXPECT_EQ(s[idx::kVoiceF0Median], voice().analysis.f0Median);
  EXPECT_EQ(s[idx::kSoundingSeconds], voice().analysis.soundingSeconds);
  EXPECT_EQ(s[idx::kReferenceUsed], 0.0f);
  EXPECT_TRUE(std::isfinite(s[idx::kInputActiveLoudness]));
  EXPECT_EQ(r.rendered.size(), voice().samples.size());

  const Result none = fit(voice());
  // A null intent reads as neutral in all three offsets.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(none.block[idx::kIntentTone + i], 0.0f);
}

TEST(FitPipeline, GenreIsStoredAsGivenAndClampedForTheTables) {
  const struct {
    int genre, row;
  } cases[] = {{-3, 0}, {9, 4}};
  // If rows 0 and 4 held the same values, the checks below could not tell which row the clamp had
  // picked.
  ASSERT_NE(fit::kGenreProfiles[0].style.lowCutSlope, fit::kGenreProfiles[4].style.lowCutSlope);
  ASSERT_NE(fit::kGenreProfiles[0].style.riderSpeed, fit::kGenreProfiles[4].style.riderSpeed);
  for (const auto& c : cases) {
    const Result r = fit(voice(), c.genre);
    EXPECT_EQ(r.block[idx::kGenre], static_cast<float>(c.genre));
    EXPECT_EQ(r.block.eqBand(idx::kLowCutBand)[idx::kEqSlope], fit::kGenreProfiles[c.row].style.lowCutSlope) << c.genre;
    EXPECT_EQ(r.block[idx::kRiderSpeed], fit::kGenreProfiles[c.row].style.riderSpeed) << c.genre;
    // The stored genre is the one setting allowed to differ, so it is overwritten in a copy before
    // the blocks are compared bit by bit.
    EXPECT_TRUE(sameBlock(fit(voice(), c.row).block, [&] {
      chain::Settings b = r.block;
      b[idx::kGenre] = static_cast<float>(c.row);
      return b;
    }())) << "apart from the stored genre the block is the row's";
  }
}

TEST(FitPipeline, AReferenceCountsOnlyAboveHalfValid) {
  fit::ReferenceProfile half;
  // Exactly 0.5 is the edge case: it must still count as no reference, and the whole block must
  // match a fit given a null one.
  half.values[0] = 0.5f;
  const Result withHalf = fit(voice(), 1, &half);
  const Result without = fit(voice());
  EXPECT_EQ(withHalf.block[idx::kReferenceUsed], 0.0f);
  EXPECT_TRUE(sameBlock(withHalf.block, without.block));

  fit::ReferenceProfile valid = half;
  valid.values[0] = 1.0f;
  EXPECT_EQ(fit(voice(), 1, &valid).block[idx::kReferenceUsed], 1.0f);
}

TEST(FitPipeline, RepeatsBitForBitAndRunsWithoutARenderedVector) {
  const Result a = fit(voice());
  const Result b = fit(voice());
  EXPECT_TRUE(sameBlock(a.block, b.block));
  ASSERT_EQ(a.rendered.size(), b.rendered.size());
  EXPECT_EQ(std::memcmp(a.rendered.data(), b.rendered.data(), a.rendered.size() * sizeof(float)), 0);

  chain::Settings discarded;
  // Passing null for the rendered copy must change nothing in the settings.
  fit::fitChain(discarded, voice().analysis, voice().samples.data(), voice().count(), 1, nullptr, kRate, 96.0, 0.0f,
                nullptr, nullptr, nullptr);
  EXPECT_TRUE(sameBlock(discarded, a.block));

  // The caller's vector is replaced, whatever it held.
  std::vector<float> previous(123, 7.0f);
  chain::Settings again;
  fit::fitChain(again, voice().analysis, voice().samples.data(), voice().count(), 1, nullptr, kRate, 96.0, 0.0f,
                nullptr, &previous, nullptr);
  EXPECT_EQ(previous, a.rendered);
}

// What every fitted block must hold whatever the take: the output gain in range, each send
// off or calibrated within range, and the FX switch on exactly when a send is.
void expectOutputAndSendsInRange(const chain::Settings& s) {
  EXPECT_GE(s[idx::kOutputGain], -24.0f);
  EXPECT_LE(s[idx::kOutputGain], 24.0f);
  for (const int send : {idx::kPlateSend, idx::kEchoSend}) {
    const float v = s[send];
    EXPECT_TRUE(v == -100.0f || (v >= -60.0f && v <= 12.0f)) << "send " << send << " = " << v;
  }
  // The -99 threshold lies between the off value of -100 and the lowest calibrated send of -60, so
  // it separates the two without an exact compare.
  const bool on = s[idx::kPlateSend] > -99.0f || s[idx::kEchoSend] > -99.0f;
  EXPECT_EQ(s[idx::kFxOn], on ? 1.0f : 0.0f);
  EXPECT_EQ(s[idx::kBanksOn], 1.0f);
  // A breath depth is either none or a trim of 1..14 dB that switches the spectral repair on.
  const float depth = s[idx::kBreathDepth];
  EXPECT_TRUE(depth == 0.0f || (depth >= 1.0f && depth <= 14.0f)) << depth;
  // This holds one way only: with a depth of 0 the spectral switch may be in either state.
  if (depth > 0.0f) {
    EXPECT_EQ(s[idx::kSpectralOn], 1.0f);
  }
}

TEST(FitPipeline, ToneHoldIsSetWithItsReachHeldTo6Db) {
  // The pipeline sets its tone hold through the engine's setup with neutral controls.
  chain::Settings s;
  s[idx::kToneHoldTarget] = 2.0f;
  s[idx::kToneHoldRange] = 9.0f;
  s[idx::kToneHoldGate] = -40.0f;
  chain::ToneHold hold;
  hold.prepare(1, kRate);
  chain::setToneHold(hold, s, chain::Controls{});
  // Only the range is limited, from 9 to 6; the target and the gate arrive as set.
  EXPECT_EQ(hold.range, 6.0f);
  EXPECT_EQ(hold.target, 2.0f);
  EXPECT_EQ(hold.gate, -40.0f);
}

TEST(FitPipeline, RenderedCopyIsTheChainUpToTheOutputGain) {
  const Result r = fit(voice());
  const chain::Settings& s = r.block;
  ASSERT_EQ(r.rendered.size(), voice().samples.size());
  expectOutputAndSendsInRange(s);
  // The output gain brings the rendered take to -18 LUFS as a BS.1770 meter reads it; the
  // block keeps the voice's active loudness of the same copy.
  ASSERT_GT(std::fabs(s[idx::kOutputGain]), 0.0f);
  // The gain has to be inside its limits before the loudness is checked, because a gain held at 24
  // dB could leave the take short of -18 LUFS.
  ASSERT_LT(std::fabs(s[idx::kOutputGain]), 24.0f);
  EXPECT_NEAR(test::ebur128Integrated(r.rendered, kRate), -18.0, 0.1);
  // The analysis of the dry take is reused on the rendered copy, which relies on both having the
  // same length and timing.
  EXPECT_FLOAT_EQ(s[idx::kOutputActiveLoudness], analysis::activeLoudness(voice().analysis, r.rendered, kRate));
  // Both compressors worked and made their loss up.
  EXPECT_GT(s[idx::kComp1TypicalReduction], 0.0f);
  EXPECT_GE(s[idx::kComp1Makeup], 0.0f);
  EXPECT_LE(s[idx::kComp1Makeup], 18.0f);
  EXPECT_FLOAT_EQ(s[idx::kComp2MeanReduction], s[idx::kComp2TypicalReduction]);
  EXPECT_FLOAT_EQ(s[idx::kComp1TypicalReductionCopy], s[idx::kComp1TypicalReduction]);
}

TEST(FitPipeline, Comp1SearchOnReducedRateStatisticsStandsForTheFullRateRender) {
  // The threshold is searched on quarter-rate block statistics; the full-rate replay (what the
  // compressor does on the take) must land near the wanted reduction when the search ended
  // inside its range.
  int searched = 0;  // fits whose search ended inside -70..0
  for (const int genre : {0, 1, 4}) {
    SCOPED_TRACE(genre);
    const Result r = fit(voice(), genre);
    const chain::Settings& s = r.block;
    // A threshold within 0.1 of either end means that the search ran out of range, where the
    // wanted reduction may be out of reach, so that fit is not compared.
    if (s[idx::kComp1Threshold] <= -69.9f || s[idx::kComp1Threshold] >= -0.1f) continue;
    ++searched;
    EXPECT_NEAR(s[idx::kComp1TypicalReduction], s[idx::kComp1WantedReduction], 0.5f);
  }
  // Without this the test would pass with nothing compared if each genre were skipped above.
  EXPECT_GT(searched, 0);
}

TEST(FitPipeline, HostileTakesRunToTheEndWithFiniteSettings) {
  // For clipDb and humDb, 0 means that the fault is absent and a negative value is its level;
  // silenceAfter is in seconds.
  struct Case {
    const char* name;
    double rate;
    double seconds;
    double silenceAfter;
    double clipDb;
    double humDb;
  };
  const Case cases[] = {
      {"8 kHz", 8000.0, 6.0, 0.0, 0.0, 0.0},
      {"44.1 kHz", 44100.0, 6.0, 0.0, 0.0, 0.0},
      {"96 kHz", 96000.0, 6.0, 0.0, 0.0, 0.0},
      {"2 s", 48000.0, 2.0, 0.0, 0.0, 0.0},
      {"3 s of voice, 60 s of silence", 48000.0, 3.0, 60.0, 0.0, 0.0},
      {"hard clipped", 48000.0, 6.0, 0.0, -14.0, 0.0},
      {"60 Hz hum at -40 dBFS", 48000.0, 6.0, 0.0, 0.0, -40.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::VoiceOptions o;
    o.rate = c.rate;
    o.seconds = c.seconds;
    // The clipped case gets a voice 12 dB louder than the others, so that its peaks reach the clip
    // level of -14.
    o.voiceDb = c.clipDb < 0.0 ? -6.0 : -18.0;
    o.clipDb = c.clipDb;
    if (c.humDb < 0.0) {
      o.humHz = 60.0;
      o.humDb = c.humDb;
    }
    std::vector<float> x = test::makeVoice(o).samples;
    // Appends digital silence: 60 s at 48 kHz adds 2,880,000 zeros, and 0 s leaves the length
    // alone. It must come before the analysis, which has to cover the same samples as the fit.
    x.resize(x.size() + static_cast<std::size_t>(c.silenceAfter * c.rate), 0.0f);
    const Take t = analysed(std::move(x), c.rate);
    const Result r = fit(t, 1, nullptr, nullptr, c.rate);
    for (int i = 0; i < chain::Settings::kSize; ++i) ASSERT_TRUE(std::isfinite(r.block[i])) << "setting " << i;
    EXPECT_EQ(r.rendered.size(), t.samples.size());
    expectOutputAndSendsInRange(r.block);
    // Looks at one sample in seven, so the 63 s take needs 432,000 checks instead of 3,024,000.
    for (std::size_t i = 0; i < r.rendered.size(); i += 7) ASSERT_TRUE(std::isfinite(r.rendered[i])) << i;
    if (c.clipDb < 0.0) {
      EXPECT_GT(r.block[idx::kDeClipThreshold], 0.0f);
    }
    if (c.humDb < 0.0) {
      EXPECT_GE(r.block[idx::kHumCount], 1.0f);
      EXPECT_EQ(r.block[idx::kHumBase], 60.0f);
    }
  }
}

}  // namespace
}  // namespace zd
