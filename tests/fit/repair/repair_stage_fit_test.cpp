// The spectral stage fit's rules on hand-made survey facts and room estimates (no audio), and
// the whole stage on a short take.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/RoomEstimate.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/repair/RepairGenreLimits.hpp"
#include "fit/repair/RepairStageFit.hpp"
#include "fit/repair/RepairSurvey.hpp"

namespace {

using zd::analysis::RoomEstimate;
using zd::analysis::SpectralFacts;
using zd::analysis::TakeAnalysis;
namespace idx = zd::chain::idx;

// Facts and block with every repair off: a clean take (snr 80), an empty map, no clicks.
struct Rules {
  SpectralFacts facts;
  RoomEstimate room;  // the default: too few decays
  TakeAnalysis take;
  zd::chain::Settings block;
  int genre = 0;
  // The map is marked valid and noise repair is allowed, so only the facts keep the repairs off.
  // The survey's voice level (-20) and the take's (-21) differ on purpose of telling them apart:
  // the noise floor follows the first, the breath ceiling the second.
  Rules() {
    facts.voiceLevel = -20.0f;
    facts.quietLevel = -99.0f;
    take.f0Median = 180.0f;
    take.voiceLevel = -21.0f;
    take.breathEvents = 7;
    block[idx::kResonanceMapValid] = 1.0f;
    block[idx::kResonanceThreshold] = 2.0f;
    block[idx::kNoiseAllowed] = 1.0f;
  }
  // Places the quiet level db under the voice level held at that moment, so a test that changes
  // facts.voiceLevel must do so before this call.
  Rules& snr(float db) {
    facts.quietLevel = facts.voiceLevel - db;
    return *this;
  }
  // Runs the rules on the current fields and returns the fixture's own block, not a copy: the
  // reference lasts as long as the Rules object, and a later apply() writes to the same block.
  const zd::chain::Settings& apply() {
    zd::analysis::applySpectralRules(facts, room, take, genre, block);
    return block;
  }
};

// In order: a T60 of 1.2 s, the tail level, five decay offsets and a spread of 0.3. Only the tail
// varies, as the other three pass the rules' limits.
RoomEstimate measuredRoom(float tailDb) { return {1.2f, tailDb, 5.0f, 0.3f}; }

TEST(SpectralStageFit, EverythingOffOnACleanTake) {
  Rules r;
  const zd::chain::Settings& s = r.apply();
  EXPECT_EQ(s[idx::kSpectralOn], 0.0f);
  EXPECT_EQ(s[idx::kResonanceF0], 180.0f);
  EXPECT_EQ(s[idx::kResonanceDepth], 0.0f);
  EXPECT_EQ(s[idx::kResonanceMargin], 3.0f);
  EXPECT_EQ(s[idx::kResonanceLow], 150.0f);
  EXPECT_EQ(s[idx::kResonanceHigh], 8000.0f);
  EXPECT_EQ(s[idx::kNoiseDepth], 0.0f);
  // The lower of two bounds, 25 dB under the voice (-45) and 6 dB over the quiet level (-93): here
  // -93.
  EXPECT_EQ(s[idx::kNoiseFloor], std::min(-20.0f - 25.0f, -99.0f + 6.0f));
  EXPECT_EQ(s[idx::kRoomDepth], 0.0f);
  EXPECT_EQ(s[idx::kRoomTailRatio], 0.0f);
  EXPECT_EQ(s[idx::kRoomDecay], 0.5f);
  EXPECT_EQ(s[idx::kBreathDepth], 0.0f);
  // 9 dB under the take's voice level of -21, written even though the breath depth is 0.
  EXPECT_EQ(s[idx::kBreathCeiling], -30.0f);
  EXPECT_EQ(s[idx::kDeClickDepth], 0.0f);
  EXPECT_EQ(s[idx::kRoomT60], 0.0f);
  EXPECT_EQ(s[idx::kRoomTail], -99.0f);
  EXPECT_FLOAT_EQ(s[idx::kSignalToNoise], 79.0f);
  EXPECT_EQ(s[idx::kBreathEvents], 7.0f);
}

// The pitch limit is exclusive: 50 Hz is replaced by 150, while 50.5 Hz is kept as it is.
TEST(SpectralStageFit, VoiceF0AndSignalToNoiseFallbacks) {
  for (const auto& [f0, expected] : {std::pair{50.0f, 150.0f}, std::pair{50.5f, 50.5f}, std::pair{0.0f, 150.0f}}) {
    Rules r;
    r.take.f0Median = f0;
    EXPECT_EQ(r.apply()[idx::kResonanceF0], expected) << f0;
    EXPECT_EQ(zd::analysis::spectralVoiceF0(f0), expected);
  }
  // A level at or under -100 dB (the survey's -120 fallback) gives 99.
  for (const auto& [voice, quiet] :
       {std::pair{-20.0f, -120.0f}, std::pair{-120.0f, -120.0f}, std::pair{-20.0f, -100.0f}}) {
    Rules r;
    r.facts.voiceLevel = voice;
    r.facts.quietLevel = quiet;
    EXPECT_EQ(r.apply()[idx::kSignalToNoise], 99.0f) << voice << " " << quiet;
    // The 99 stands in for a missing level, and must not turn into a noise depth. apply() above
    // has already filled the block.
    EXPECT_EQ(r.block[idx::kNoiseDepth], 0.0f);
  }
}

// The depth is the ratio times the genre's scale, held to that scale, and a result under 1 dB
// becomes 0. For example 0.9 * 6 = 5.4 stays, 0.15 * 6 = 0.9 is dropped, and 3 * 8 = 24 stops at
// 8.
TEST(SpectralStageFit, ResonanceDepthFromTheMapPeakOverTheThreshold) {
  struct Case {
    const char* name;
    float ratio;  // (mapMax - threshold) / threshold
    int genre;
    float valid;
    float depth;
  } cases[] = {
      {"0.9 of scale 6", 0.9f, 0, 1.0f, 5.4f},
      {"0.15 of scale 6 is under 1 dB", 0.15f, 0, 1.0f, 0.0f},
      {"clamped to the whole scale 8", 3.0f, 1, 1.0f, 8.0f},
      {"map not valid", 0.9f, 0, 0.0f, 0.0f},
      {"peak at the threshold", 0.0f, 0, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rules r;
    r.genre = c.genre;
    r.block[idx::kResonanceMapValid] = c.valid;
    // Turns the ratio back into a peak for the fixture's threshold of 2: a ratio of 0.9 needs 3.8,
    // since (3.8 - 2) / 2 = 0.9.
    r.facts.mapMax = 2.0f * (1.0f + c.ratio);
    const zd::chain::Settings& s = r.apply();
    EXPECT_NEAR(s[idx::kResonanceDepth], c.depth, 1e-5);
    EXPECT_EQ(s[idx::kSpectralOn], c.depth > 0.0f ? 1.0f : 0.0f);
  }
}

// The expected depths follow 0.6 * (58 - snr): 40 dB gives 10.8, and 55 dB gives 1.8, which is
// under 2 and becomes 0. At 20 dB the 22.8 is cut to the genre's ceiling, and a genre outside 0 to
// 4 reads the nearest row.
TEST(SpectralStageFit, NoiseDepthFromTheSignalToNoiseWithinTheGenreCeiling) {
  struct Case {
    const char* name;
    float snr;
    int genre;
    float allowed;
    float depth;
  } cases[] = {
      {"55 dB: 1.8 is under 2", 55.0f, 0, 1.0f, 0.0f},
      {"40 dB, row 0", 40.0f, 0, 1.0f, 10.8f},
      {"40 dB, row 1", 40.0f, 1, 1.0f, 10.8f},
      {"40 dB, row 4", 40.0f, 4, 1.0f, 10.8f},
      {"20 dB, genre -1 reads row 0", 20.0f, -1, 1.0f, 12.0f},
      {"20 dB, row 3", 20.0f, 3, 1.0f, 15.0f},
      {"20 dB, genre 9 reads row 4", 20.0f, 9, 1.0f, 16.0f},
      {"no steady noise floor", 20.0f, 0, 0.0f, 0.0f},
      {"58 dB", 58.0f, 0, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rules r;
    r.snr(c.snr);
    r.genre = c.genre;
    r.block[idx::kNoiseAllowed] = c.allowed;
    const zd::chain::Settings& s = r.apply();
    EXPECT_NEAR(s[idx::kNoiseDepth], c.depth, 1e-5);
    EXPECT_EQ(s[idx::kSpectralOn], c.depth > 0.0f ? 1.0f : 0.0f);
  }
  // A quiet level at or under -95 dB leaves the noise alone whatever the ratio.
  Rules r;
  // The ratio here is 36 dB, which alone would call for a repair (0.6 * 22 = 13.2), so the zero
  // can only come from the quiet level's own limit.
  r.facts.voiceLevel = -60.0f;
  r.facts.quietLevel = -96.0f;
  EXPECT_EQ(r.apply()[idx::kNoiseDepth], 0.0f);
}

TEST(SpectralStageFit, RoomRepairOnlyForAMeasuredModerateTail) {
  // About 0.1 * 1.5 * 1.78 = 0.267, so the 0.3 cap is not reached and the formula itself is
  // tested.
  const double ratio = std::min(0.3, std::pow(10.0, -1.0) * 1.5 * std::exp(0.69078 / 1.2));
  for (int genre = 0; genre < 5; ++genre) {
    SCOPED_TRACE(genre);
    Rules r;
    r.genre = genre;
    r.room = measuredRoom(-10.0f);
    const zd::chain::Settings& s = r.apply();
    // The tail of -10 dB asks for 13 dB; rows 0 and 3 allow 12, the others 14 or more than 13.
    EXPECT_EQ(s[idx::kRoomDepth], genre == 0 || genre == 3 ? 12.0f : 13.0f);
    EXPECT_FLOAT_EQ(s[idx::kRoomDecay], 1.2f);
    EXPECT_FLOAT_EQ(s[idx::kRoomTailRatio], static_cast<float>(ratio));
    EXPECT_EQ(s[idx::kRoomT60], 1.2f);
    EXPECT_EQ(s[idx::kRoomTail], -10.0f);
    EXPECT_EQ(s[idx::kSpectralOn], 1.0f);
  }
  // The first five rows each break one condition and must leave the neutral values: depth 0, ratio
  // 0, decay 0.5. The last two pass close to the limits and reach the caps; a T60 of 5 s is held
  // to 3 s, and the ratio is worked out from the held value.
  struct Case {
    const char* name;
    RoomEstimate room;
    float depth, ratio, decay;
  } cases[] = {
      {"tail -5 dB", measuredRoom(-5.0f), 0.0f, 0.0f, 0.5f},
      {"tail -30 dB", measuredRoom(-30.0f), 0.0f, 0.0f, 0.5f},
      {"spread 0.9", {1.2f, -10.0f, 5.0f, 0.9f}, 0.0f, 0.0f, 0.5f},
      {"three offsets", {1.2f, -10.0f, 3.0f, 0.3f}, 0.0f, 0.0f, 0.5f},
      {"T60 0.4 s", {0.4f, -10.0f, 5.0f, 0.3f}, 0.0f, 0.0f, 0.5f},
      // A short, strong tail: the ratio stops at 0.3, the depth never under 6 dB.
      {"tail -6 dB, T60 0.45 s", {0.45f, -6.0f, 4.0f, 0.8f}, 12.0f, 0.3f, 0.45f},
      {"tail -23 dB, T60 5 s", {5.0f, -23.0f, 9.0f, 0.1f}, 6.5f,
       static_cast<float>(std::pow(10.0, -2.3) * 1.5 * std::exp(0.69078 / 3.0)), 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rules r;
    r.room = c.room;
    const zd::chain::Settings& s = r.apply();
    EXPECT_FLOAT_EQ(s[idx::kRoomDepth], c.depth);
    EXPECT_FLOAT_EQ(s[idx::kRoomTailRatio], c.ratio);
    EXPECT_FLOAT_EQ(s[idx::kRoomDecay], c.decay);
    EXPECT_LE(s[idx::kRoomTailRatio], 0.3f);
    EXPECT_EQ(s[idx::kSpectralOn], c.depth > 0.0f ? 1.0f : 0.0f);
  }
}

TEST(SpectralStageFit, ThreeClicksAloneSwitchTheRepairOn) {
  for (const auto& [clicks, on] : {std::pair{2, false}, std::pair{3, true}, std::pair{0, false}}) {
    SCOPED_TRACE(clicks);
    Rules r;
    r.facts.mouthClicks = clicks;
    const zd::chain::Settings& s = r.apply();
    EXPECT_EQ(s[idx::kDeClickDepth], on ? 18.0f : 0.0f);
    EXPECT_EQ(s[idx::kSpectralOn], on ? 1.0f : 0.0f);
    // Shows that the clicks alone turned the stage on, with no other repair helping.
    EXPECT_EQ(s[idx::kResonanceDepth] + s[idx::kNoiseDepth] + s[idx::kRoomDepth], 0.0f);
  }
}

TEST(SpectralStageFit, BreathDepthStaysOffWhateverElseIsOn) {
  Rules r;
  r.snr(20.0f);
  r.room = measuredRoom(-10.0f);
  r.facts.mapMax = 4.0f;
  r.facts.mouthClicks = 9;
  // A value left over from before: the rules must overwrite it with 0, not merely leave it unset.
  r.block[idx::kBreathDepth] = 7.0f;
  const zd::chain::Settings& s = r.apply();
  // One product checks all four repairs, since a single depth of 0 would make it 0.
  EXPECT_GT(s[idx::kNoiseDepth] * s[idx::kRoomDepth] * s[idx::kResonanceDepth] * s[idx::kDeClickDepth], 0.0f);
  EXPECT_EQ(s[idx::kBreathDepth], 0.0f);
}

TEST(SpectralStageFit, GenreLimitsTable) {
  // breathMaxDb is the breath stage's; every row is listed whole.
  const float rows[5][5] = {{6, 3, 12, 18, 12}, {8, 2.5f, 15, 22, 14}, {7, 2.5f, 15, 22, 14}, {6, 3, 15, 24, 12},
                            {7, 2.5f, 16, 26, 14}};
  for (int g = 0; g < 5; ++g) {
    const zd::fit::SpectralGenreLimits& l = zd::fit::kSpectralGenreLimits[g];
    // The order must match the columns of rows. Exact comparison works because whole numbers and
    // 2.5 have exact float forms.
    const float got[5] = {l.resonanceScale, l.resonanceMarginDb, l.noiseMaxDb, l.breathMaxDb, l.roomMaxDb};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(got[k], rows[g][k]) << g << " " << k;
  }
}

TEST(SpectralStageFit, ShortTakeFallsBackToEverythingOff) {
  // Shorter than eight analyser frames: no survey, so no map, noise floor or clicks.
  TakeAnalysis take;
  take.frameLength = 4096;
  take.hop = 2048;
  // The classes are set by hand and the 4000 samples do not fill even one 4096-sample frame.
  take.frameClasses.assign(3, zd::analysis::classByte(zd::analysis::FrameClass::Voiced));
  take.f0Median = 200.0f;
  take.voiceLevel = -20.0f;
  std::vector<float> x(4000, 0.1f);
  zd::chain::Settings block;
  zd::analysis::assessSpectrum(take, x.data(), static_cast<std::int64_t>(x.size()), 2, block, 48000.0);
  EXPECT_EQ(block[idx::kSpectralOn], 0.0f);
  // The take's own pitch and voice level still reach the block without a survey: 200 Hz here, and
  // a breath ceiling of -20 - 9 = -29 below.
  EXPECT_EQ(block[idx::kResonanceF0], 200.0f);
  // With no survey the levels stay at their fallback, which gives 99 and so no noise repair.
  EXPECT_EQ(block[idx::kSignalToNoise], 99.0f);
  EXPECT_EQ(block[idx::kRoomDecay], 0.5f);
  EXPECT_EQ(block[idx::kMouthClicks], 0.0f);
  EXPECT_EQ(block[idx::kBreathCeiling], -29.0f);
}

}  // namespace
