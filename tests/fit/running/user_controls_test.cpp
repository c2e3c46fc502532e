// The output compensations the user's controls write on a composed block, and the presets and
// controls on damaged learned blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "analysis/VoiceModel.hpp"
#include "chain/Controls.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "chain/TonePlan.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/presets/PresetRecipes.hpp"
#include "fit/presets/PresetTables.hpp"
#include "fit/measure/Predictions.hpp"
#include "fit/presets/SyntheticVoice.hpp"
#include "fit/running/UserControls.hpp"

namespace {

using namespace zd::chain::idx;
using zd::analysis::VoiceModel;
using zd::chain::Controls;
using zd::chain::EqAdjust;
using zd::chain::Settings;
using zd::fit::applyControls;

constexpr double kRate = 48000.0;

VoiceModel voice() { return zd::fit::syntheticVoiceModel(zd::fit::kFemaleVoice); }

// A block whose stored bands are exactly what the tone plan makes of them at the defaults, with
// its saturation calibrated the way the fit stores it and chosen level figures.
Settings composedBlock() {
  Settings s = zd::fit::chainFromStyle(1, 1, 95.0);
  // These gains and switches must be stored before the plan is built below, because buildTonePlan
  // reads them from the block.
  s[eqField(kBodyBand, kEqGain)] = 3.0f;
  s[eqField(kPresenceBand, kEqGain)] = -2.0f;
  s[eqField(kBodyBand, kEqOn)] = s[eqField(kPresenceBand, kEqOn)] = 1.0f;
  zd::chain::TonePlan plan;
  zd::chain::buildTonePlan(plan, s, Controls{}, EqAdjust{}, kRate);
  // Writing the plan back into the block is what lets a later pass at the default controls find
  // its bands already in place.
  for (int b = 0; b < kUserEqBandCount; ++b)
    for (int f = 0; f < kRecordStride; ++f) s[eqField(b, f)] = plan.band[b][f];
  s[kSaturationMix] = 0.6f;
  // The prediction reads the drive, type and mix from the block, so it has to come after the mix
  // is set. The type is stored as a float and is rounded to get its integer.
  s[kSaturationLoudnessChange] = zd::fit::predictSaturationGain(
      s, static_cast<std::int32_t>(std::lroundf(s[kSaturationType])), s[kSaturationDrive], s[kSaturationMix]);
  // The figures differ in size and sign so that a missing or swapped term shows in the sums
  // checked below.
  s[kOutputCalibrationTonePath] = 0.5f;
  s[kOutputCalibrationInput] = -2.0f;
  s[kRecipeDynamicsLevelChange] = 1.0f;
  s[kRecipeEqLevelChange] = 0.5f;
  s[kLevelMatchOffset] = 0.25f;
  return s;
}

// The block is taken by value, so one fixture can be run under several controls and the results
// compared.
Settings controlled(Settings s, const Controls& c, const EqAdjust& e = EqAdjust{}, double rate = kRate) {
  applyControls(s, c, e, voice(), rate);
  return s;
}

TEST(UserControls, AtTheDefaultsOnAPlannedBlockOnlyTheLevelFiguresCount) {
  Settings block = composedBlock();
  // With the tone bands and the high cut off, the tone EQ adds nothing.
  for (int b : {kBodyBand, kPresenceBand, kAirBand, kHighCutBand})
    block[eqField(b, kEqOn)] = block[eqField(b, kEqGain)] = block[eqField(b, kEqDynamics)] = 0.0f;
  zd::chain::TonePlan plan;
  zd::chain::buildTonePlan(plan, block, Controls{}, EqAdjust{}, kRate);
  // If planning the block again gave other bands, the later check that nothing else is written
  // would fail for a reason unrelated to the compensations.
  ASSERT_EQ(std::memcmp(plan.band[0], block.eqBand(0), sizeof(float) * kUserEqBandCount * kRecordStride), 0)
      << "the fixture's bands must be the plan's own";

  const Settings out = controlled(block, Controls{});
  EXPECT_NEAR(out[kGatedEqCompensation], -0.6f * 0.25f - 0.4f, 1e-6f);
  // The dynamics change of 1 dB plus the tone path's calibration of 0.5 dB gives 1.5 dB.
  EXPECT_NEAR(out[kCompensationToTonePath], 1.0f + 0.5f, 1e-6f);
  // Dynamics 1, less the level match 0.25, plus input calibration -2 and recipe EQ 0.5, gives
  // -0.75 dB.
  EXPECT_NEAR(out[kCompensationToInput], 1.0f - 0.25f - 2.0f + 0.5f, 1e-6f);
  // Nothing else is written, and a second pass changes nothing.
  Settings expected = block;
  // Only these three fields are copied from the result, so a write to any other field shows up as
  // a byte difference.
  for (int i : {kGatedEqCompensation, kCompensationToTonePath, kCompensationToInput}) expected[i] = out[i];
  EXPECT_EQ(std::memcmp(&out, &expected, sizeof(Settings)), 0);
  // The compensations have to be worked out afresh from the stored figures; adding to the previous
  // values would drift on every pass.
  const Settings again = controlled(out, Controls{});
  EXPECT_EQ(std::memcmp(&again, &out, sizeof(Settings)), 0);
}

TEST(UserControls, WarmthAtZeroTakesTheFittedSaturationChangeOffBothPaths) {
  const Settings block = composedBlock();
  const float fitted = block[kSaturationLoudnessChange];
  // With a fitted change near zero, the differences below would hold even if the warmth control
  // did nothing.
  ASSERT_GT(std::fabs(fitted), 0.05f);
  Controls dry;
  dry.saturationFactor = 0.0f;
  const Settings full = controlled(block, Controls{});
  const Settings none = controlled(block, dry);
  // Taking the difference of two runs cancels the calibration and level figures, leaving only the
  // saturation's share.
  EXPECT_NEAR(none[kCompensationToTonePath] - full[kCompensationToTonePath], -fitted, 1e-5f);
  EXPECT_NEAR(none[kCompensationToInput] - full[kCompensationToInput], -fitted, 1e-5f);
  EXPECT_EQ(none[kGatedEqCompensation], full[kGatedEqCompensation]);

  // The compensations stay within 12 dB.
  Settings loud = block;
  // Each path starts half a dB past its limit, one upwards and one downwards, and the other level
  // figures are zeroed so they cannot pull the sums back inside.
  loud[kOutputCalibrationTonePath] = 12.5f;
  loud[kOutputCalibrationInput] = -12.5f;
  loud[kRecipeDynamicsLevelChange] = 0.0f;
  loud[kRecipeEqLevelChange] = 0.0f;
  loud[kLevelMatchOffset] = 0.0f;
  const Settings held = controlled(loud, Controls{});
  EXPECT_EQ(held[kCompensationToTonePath], 12.0f);
  EXPECT_EQ(held[kCompensationToInput], -12.0f);
}

TEST(UserControls, EqAdjustmentsReachThePathsThatCarryTheirBands) {
  const Settings block = composedBlock();
  const Settings plain = controlled(block, Controls{});
  struct Case {
    int band;
    bool toneBand;
  };
  // Each band is lifted alone and compared with the same unadjusted run, two bands from outside
  // the tone group and two from inside it.
  for (const Case c : {Case{kLowBand, false}, Case{kMudBand, false}, Case{kPresenceBand, true}, Case{kAirBand, true}}) {
    EqAdjust lift;
    lift.onMode[c.band] = 1;
    lift.gainOffset[c.band] = 6.0f;
    const Settings out = controlled(block, Controls{}, lift);
    SCOPED_TRACE(c.band);
    EXPECT_EQ(out[kCompensationToTonePath], plain[kCompensationToTonePath]);
    // Only the direction and a small minimum are checked here, not the exact rise a 6 dB lift
    // gives.
    EXPECT_GT(out[kCompensationToInput], plain[kCompensationToInput] + 0.05f);
    if (c.toneBand)
      EXPECT_GT(out[kGatedEqCompensation], plain[kGatedEqCompensation] + 0.05f);
    else
      EXPECT_EQ(out[kGatedEqCompensation], plain[kGatedEqCompensation]);
  }
  // Less tone match lowers the planned tone bands' gains, which the input path hears.
  Controls less;
  less.toneAmount = 0.5f;
  // The direction is left open: the block was built from one boosted and one cut tone band, so
  // halving the match can move the sum either way.
  EXPECT_NE(controlled(block, less)[kCompensationToInput], plain[kCompensationToInput]);
}

TEST(UserControls, RatesUnder44p1kHzAreTreatedAs44p1kHz) {
  Settings block = composedBlock();
  Controls c;
  // Several controls leave their defaults together, so bands, air and saturation all have to agree
  // between the two rates.
  c.toneAmount = 1.3f;
  c.airOffsetDb = 3.0f;
  c.saturationFactor = 1.5f;
  EqAdjust e;
  e.gainOffset[kPresenceBand] = -4.0f;
  e.frequencyShift[kHighCutBand] = 1.0f;
  const Settings at32 = controlled(block, c, e, 32000.0);
  const Settings at44 = controlled(block, c, e, 44100.0);
  EXPECT_EQ(std::memcmp(&at32, &at44, sizeof(Settings)), 0);
  // Running the controls over their own output must not apply the tone, air or EQ offsets a second
  // time.
  const Settings twice = controlled(at32, c, e, 32000.0);
  EXPECT_EQ(std::memcmp(&twice, &at32, sizeof(Settings)), 0);
}

// ---- damaged learned blocks

bool sendInRange(float v) { return v == -100.0f || (v >= -60.0f && v <= 12.0f); }

// A block as a damaged state may decode it: any finite float in any place, mostly of ordinary
// sizes, some at the extremes of the format, some zero.
Settings damagedBlock(std::mt19937& rng) {
  // Of the ten equally likely kinds, 0 gives a zero, 1 gives raw bits and the other eight give an
  // ordinary value.
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_real_distribution<float> ordinary(-200.0f, 200.0f);
  std::uniform_int_distribution<std::uint32_t> bits;
  Settings s;
  for (float& v : s.values) {
    const int k = kind(rng);
    if (k == 0) {
      v = 0.0f;
    } else if (k == 1) {
      // Random bits reach tiny subnormals and values near the float maximum, which a uniform range
      // would hardly ever produce. Patterns that decode to infinity or NaN are drawn again.
      do {
        const std::uint32_t b = bits(rng);
        std::memcpy(&v, &b, sizeof v);
      } while (!std::isfinite(v));
    } else {
      v = ordinary(rng);
    }
  }
  return s;
}

TEST(UserControls, DamagedLearnedBlocksStillGiveFiniteChainsWithSendsInRange) {
  // The fixed seed makes a failing block repeatable with the same standard library. Every draw
  // shares this generator, so adding or removing one changes all the blocks after it.
  std::mt19937 rng(20261219);
  const VoiceModel v = voice();
  // Recipes without space (fast) for most blocks, every family's first row for some.
  std::uniform_int_distribution<int> row(0, zd::fit::kFxPresetCount - 1);
  for (int n = 0; n < 300; ++n) {
    const Settings learned = damagedBlock(rng);
    // A null pointer stands for no preset. Over n = 0 to 5 the pairs run neither, both, style
    // only, effect only, style only, both, and then repeat. The row range comes from the effect
    // table, so the style table needs at least as many rows.
    const zd::fit::StylePreset* style = n % 3 == 0 ? nullptr : &zd::fit::kStylePresets[row(rng)];
    const zd::fit::FxPreset* fx = n % 2 == 0 ? nullptr : &zd::fit::kFxPresets[row(rng)];
    Settings out;
    // Every fourth block gets its recipes at 32 kHz while the controls below still run at 48 kHz,
    // so the two steps also meet at different rates.
    zd::fit::applyPresetRecipes(out, learned, style, 1, fx, 1, n % 4 == 0 ? 32000.0 : kRate, v);
    Controls c;
    // Saturation cycles through 0, 1 and 2, tone through 0 to 1.5 in halves, and the lifted band
    // through indices 0 to 7, so the combination repeats every 24 blocks.
    c.saturationFactor = static_cast<float>(n % 3);
    c.toneAmount = 0.5f * static_cast<float>(n % 4);
    EqAdjust e;
    e.gainOffset[n % 8] = 12.0f;
    e.onMode[n % 8] = 1;
    applyControls(out, c, e, v, kRate);
    // The assertion ends the test at the first bad value, and the message names the block and
    // index needed to reproduce it.
    for (int i = 0; i < Settings::kSize; ++i) ASSERT_TRUE(std::isfinite(out[i])) << "block " << n << " index " << i;
    // Blocks with neither preset, such as n = 0, 6 and 12, are only required to be finite; the
    // send range is asked for once a recipe has been applied.
    if (style || fx) {
      EXPECT_TRUE(sendInRange(out[kPlateSend])) << n;
      EXPECT_TRUE(sendInRange(out[kEchoSend])) << n;
    }
  }
}

}  // namespace
