// The variants of every family against their sentences: each variant's values relate to the
// family's designed recipe as its sentence says.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fit/presets/PresetTables.hpp"
#include "tests/fit/presets/PresetRowsTesting.hpp"

namespace {

using zd::fit::FxRecipe;
using zd::fit::StylePreset;
using zd::fit::test::effect;
using zd::fit::test::gains;
using zd::fit::test::style;

// What the Lead category's Dry variant keeps of its designed recipe: all but the space.
constexpr float FxRecipe::*kDynamicsAndColor[] = {
    &FxRecipe::comp1Ratio,           &FxRecipe::comp1Attack,       &FxRecipe::comp1Release,
    &FxRecipe::comp1TargetReduction, &FxRecipe::comp1Amount,       &FxRecipe::comp2Ratio,
    &FxRecipe::comp2TargetReduction, &FxRecipe::riderRangeFactor,  &FxRecipe::cleanupRangeFactor,
    &FxRecipe::plosiveRangeFactor,   &FxRecipe::deEsserOffset,     &FxRecipe::deEsser2Range,
    &FxRecipe::dynamicBand2Range,    &FxRecipe::dynamicBand1Range, &FxRecipe::saturationAir,
    &FxRecipe::saturationType,       &FxRecipe::saturationDrive,   &FxRecipe::saturationMix};

// A relation "about k times": the variant's value within 15 % of k times the designed one.
void expectAbout(float variant, float designed, float k, const std::string& what) {
  // The allowance grows with the size of the target, and taking the absolute value keeps it
  // positive for cuts and offsets below zero. A designed 4 at k 0.6 aims at 2.4 and accepts 2.04
  // to 2.76. The added 1e-4 leaves room for float error when the designed value is 0.
  EXPECT_NEAR(variant, k * designed, 0.15f * std::fabs(k * designed) + 1e-4f) << what;
}

// Rows mark an element as off with a level of -100, so a level has to clear -99 to count as
// present.
bool on(float level) { return level > -99.0f; }

// A plateHighCut of 0 means that the row sets none, and the top then follows from the plate size:
// 6500 below 0.7, 8000 from 0.7 to 1.2, 7500 above. Comparing the raw fields instead would rank a
// row with 0 as the darkest.
float plateTop(const FxRecipe& r) {
  return r.plateHighCut > 0 ? r.plateHighCut : (r.plateSize < 0.7f ? 6500 : (r.plateSize > 1.2f ? 7500 : 8000));
}

TEST(FitTables, StyleVariantsFollowTheirSentences) {
  // Style numbers start at 1 and form three blocks of 100, each holding 25 families of four
  // consecutive rows. For f = 24 the blocks end at 100, 200 and 300. Reordering rows inside a
  // family breaks the checks, because a variant is known by its position alone.
  for (int f = 0; f < 25; ++f) {
    {  // Male: Clean, Thick, Crisp, Spacey
      const StylePreset &c = style(1 + 4 * f), &thick = style(2 + 4 * f), &crisp = style(3 + 4 * f),
                        &spacey = style(4 + 4 * f);
      SCOPED_TRACE(style(1 + 4 * f).name);
      EXPECT_GT(thick.tone.bodyGain, c.tone.bodyGain);  // more body
      EXPECT_TRUE(thick.recipe.saturationDrive > c.recipe.saturationDrive &&
                  thick.recipe.saturationMix > c.recipe.saturationMix);  // more saturation
      EXPECT_LE(thick.tone.mudGain, c.tone.mudGain);                     // mud kept in check
      EXPECT_TRUE(crisp.tone.presenceGain > c.tone.presenceGain &&
                  crisp.tone.airGain > c.tone.airGain);               // presence and air
      // A lower offset counts as stronger de-essing, hence the less-than.
      EXPECT_LT(crisp.recipe.deEsserOffset, c.recipe.deEsserOffset);  // stronger de-essing
      EXPECT_GT(spacey.recipe.plateDecay, c.recipe.plateDecay);       // longer reverb
      // The on() test is needed beside the comparison: against a Clean row at -100, a level of
      // -99.5 would be greater and yet still off.
      EXPECT_TRUE(on(spacey.recipe.plateLevel) && spacey.recipe.plateLevel > c.recipe.plateLevel);  // louder reverb
      EXPECT_TRUE(on(spacey.recipe.echoLevel) && spacey.recipe.echoLevel > c.recipe.echoLevel);     // louder delay
      EXPECT_TRUE(on(spacey.recipe.adtSend) && spacey.recipe.adtSend > c.recipe.adtSend);           // width
    }
    {  // Female: Clean, Silky, Bright, Airy
      const StylePreset &c = style(101 + 4 * f), &silky = style(102 + 4 * f), &bright = style(103 + 4 * f),
                        &airy = style(104 + 4 * f);
      SCOPED_TRACE(style(101 + 4 * f).name);
      EXPECT_LT(silky.tone.airGain, c.tone.airGain);
      EXPECT_LT(silky.recipe.deEsserOffset, c.recipe.deEsserOffset);
      EXPECT_GT(silky.recipe.comp2TargetReduction, c.recipe.comp2TargetReduction);
      EXPECT_EQ(silky.recipe.saturationType, 1.0f);  // tape
      EXPECT_TRUE(bright.tone.presenceGain > c.tone.presenceGain && bright.tone.airGain > c.tone.airGain &&
                  bright.recipe.deEsserOffset < c.recipe.deEsserOffset);
      EXPECT_GT(airy.tone.airGain, c.tone.airGain);
      // The plate may keep Clean's size as long as its decay grows, and it has to be on but not
      // necessarily louder.
      EXPECT_TRUE(airy.recipe.plateDecay > c.recipe.plateDecay && airy.recipe.plateSize >= c.recipe.plateSize &&
                  on(airy.recipe.plateLevel));
    }
    {  // Industry: Light, Medium, Heavy, Wet
      // Medium is the designed row here, second in its family, so the other three are measured
      // against it and the trace carries its name.
      const StylePreset &light = style(201 + 4 * f), &m = style(202 + 4 * f), &heavy = style(203 + 4 * f),
                        &wet = style(204 + 4 * f);
      SCOPED_TRACE(style(202 + 4 * f).name);
      const auto lightGains = gains(light.tone), designedGains = gains(m.tone), heavyGains = gains(heavy.tone);
      for (std::size_t b = 0; b < designedGains.size(); ++b) {
        // With a designed 0.4, Light aims at 0.24 and allows about 0.036 either way, so a row
        // rounded to 0.2 would fail although it follows the sentence.
        if (std::fabs(designedGains[b]) < 0.5f) continue;  // a step of rounding is a large share of a small gain
        // Gains are compared with their sign. A designed cut of -2 asks Light for -1.02 to -1.38
        // and Heavy for -2.21 to -2.99.
        expectAbout(lightGains[b], designedGains[b], 0.6f, "Light gain " + std::to_string(b));
        expectAbout(heavyGains[b], designedGains[b], 1.3f, "Heavy gain " + std::to_string(b));
      }
      expectAbout(light.recipe.comp1TargetReduction, m.recipe.comp1TargetReduction, 0.6f, "Light comp 1 reduction");
      expectAbout(light.recipe.comp2TargetReduction, m.recipe.comp2TargetReduction, 0.6f, "Light comp 2 reduction");
      expectAbout(heavy.recipe.comp1TargetReduction, m.recipe.comp1TargetReduction, 1.35f, "Heavy comp 1 reduction");
      expectAbout(heavy.recipe.comp2TargetReduction, m.recipe.comp2TargetReduction, 1.35f, "Heavy comp 2 reduction");
      EXPECT_TRUE(heavy.recipe.saturationDrive > m.recipe.saturationDrive &&
                  heavy.recipe.saturationMix >= m.recipe.saturationMix);  // more color
      EXPECT_TRUE(wet.recipe.plateDecay > m.recipe.plateDecay && wet.recipe.plateSize >= m.recipe.plateSize &&
                  on(wet.recipe.plateLevel) && wet.recipe.plateLevel > m.recipe.plateLevel);
    }
  }
}

TEST(FitTables, FxVariantsFollowTheirSentences) {
  for (int f = 0; f < 10; ++f) {
    // Effects are numbered from 1 in blocks of 50 per category, with ten families of five rows in
    // each. Category 1, family 0, variant 2 gives 1 + 50 + 0 + 2 = 53, the row named in the Lead
    // trace.
    auto row = [f](int category, int variant) -> const FxRecipe& {
      return effect(1 + 50 * category + 5 * f + variant).recipe;
    };
    {  // FENO: the treatment (de-essing, its range, both band ranges) scaled around Heavy
      const FxRecipe& heavy = row(0, 2);
      SCOPED_TRACE(effect(3 + 5 * f).name);
      // Indexed by variant. The 1.0 in the middle compares Heavy with itself.
      const float factors[] = {0.5f, 0.75f, 1.0f, 1.3f, 1.6f};
      // A treatment that Heavy leaves at 0 is skipped for the whole family, as there is nothing to
      // scale. A Heavy offset of -4 puts the five targets at -2, -3, -4, -5.2 and -6.4.
      for (int v = 0; v < 5; ++v)
        for (float FxRecipe::*treatment : {&FxRecipe::deEsserOffset, &FxRecipe::deEsser2Range,
                                           &FxRecipe::dynamicBand2Range, &FxRecipe::dynamicBand1Range})
          if (heavy.*treatment != 0.0f)
            expectAbout(row(0, v).*treatment, heavy.*treatment, factors[v], "variant " + std::to_string(v));
      const FxRecipe &extreme = row(0, 3), &max = row(0, 4);
      EXPECT_TRUE(extreme.comp1TargetReduction > heavy.comp1TargetReduction &&
                  extreme.comp2TargetReduction > heavy.comp2TargetReduction);  // firmer leveling and peak control
      EXPECT_TRUE(plateTop(extreme) < plateTop(heavy) && extreme.echoHighCut < heavy.echoHighCut);  // darker tails
      // Max is held against Extreme, which was just held against Heavy, so the reductions must
      // rise strictly over the three.
      EXPECT_TRUE(max.comp1TargetReduction > extreme.comp1TargetReduction &&
                  max.comp2TargetReduction > extreme.comp2TargetReduction);
    }
    {  // Lead
      const FxRecipe &dry = row(1, 0), &tight = row(1, 1), &c = row(1, 2), &wide = row(1, 3), &wet = row(1, 4);
      SCOPED_TRACE(effect(53 + 5 * f).name);
      EXPECT_TRUE(dry.plateLevel <= -99 && dry.echoLevel <= -99 && dry.adtSend <= -99);
      // Equality is exact, with no tolerance: changing a dynamics or color value in the designed
      // Lead row means making the same change in its Dry row.
      for (float FxRecipe::*kept : kDynamicsAndColor) EXPECT_EQ(dry.*kept, c.*kept);
      EXPECT_TRUE(tight.comp1TargetReduction > c.comp1TargetReduction && tight.plateDecay < c.plateDecay &&
                  tight.plateLevel < c.plateLevel);
      EXPECT_TRUE(on(wide.adtSend) && wide.adtWidth == 1.0f && on(wide.echoLevel) && wide.echoCrossFeed > 0.3f);
      EXPECT_TRUE(wet.plateDecay > c.plateDecay && wet.plateLevel > c.plateLevel && wet.echoLevel > c.echoLevel);
    }
    {  // Hook
      const FxRecipe &tight = row(2, 0), &c = row(2, 1), &wide = row(2, 2), &huge = row(2, 3), &wet = row(2, 4);
      SCOPED_TRACE(effect(102 + 5 * f).name);
      // An echo that is off in the designed row cannot go any lower, so the strict comparison
      // applies only when that echo is on.
      EXPECT_TRUE(tight.comp1TargetReduction > c.comp1TargetReduction && tight.plateLevel < c.plateLevel &&
                  (!on(c.echoLevel) || tight.echoLevel < c.echoLevel));
      EXPECT_TRUE(on(wide.adtSend) && wide.adtSend > c.adtSend && wide.adtWidth == 1.0f && on(wide.echoLevel) &&
                  wide.echoCrossFeed > 0.3f);
      EXPECT_TRUE(huge.comp1TargetReduction > c.comp1TargetReduction && huge.saturationAir > c.saturationAir &&
                  on(huge.adtSend) && huge.plateDecay > c.plateDecay && huge.plateSize >= c.plateSize);
      EXPECT_TRUE(wet.plateDecay > c.plateDecay && wet.plateLevel > c.plateLevel && wet.echoLevel > c.echoLevel);
    }
    {  // Dynamics
      const FxRecipe &light = row(3, 0), &m = row(3, 1), &heavy = row(3, 2), &parallel = row(3, 3), &slam = row(3, 4);
      SCOPED_TRACE(effect(152 + 5 * f).name);
      for (float FxRecipe::*reduction : {&FxRecipe::comp1TargetReduction, &FxRecipe::comp2TargetReduction}) {
        // For a designed reduction of 4, Light may lie between 2.04 and 2.76, Heavy between 4.76
        // and 6.44, and Slam between 6.12 and 8.28.
        expectAbout(light.*reduction, m.*reduction, 0.6f, "Light");
        expectAbout(heavy.*reduction, m.*reduction, 1.4f, "Heavy");
        expectAbout(slam.*reduction, m.*reduction, 1.8f, "Slam");
      }
      EXPECT_TRUE(slam.comp1Ratio > m.comp1Ratio && slam.saturationDrive > m.saturationDrive);
      // An amount below 1 mixes uncompressed signal back in, and the compressed part is therefore
      // pushed harder than in the designed row.
      EXPECT_TRUE(parallel.comp1Amount < 1.0f && parallel.comp1TargetReduction > m.comp1TargetReduction &&
                  parallel.comp1Ratio >= m.comp1Ratio);
    }
    {  // Space
      const FxRecipe &shorter = row(4, 0), &m = row(4, 1), &longer = row(4, 2), &ducked = row(4, 3),
                     &drenched = row(4, 4);
      SCOPED_TRACE(effect(202 + 5 * f).name);
      EXPECT_TRUE(shorter.plateDecay < m.plateDecay && shorter.plateLevel < m.plateLevel);
      // A designed decay of 2 accepts 2.38 to 3.22.
      expectAbout(longer.plateDecay, m.plateDecay, 1.4f, "Long decay");
      EXPECT_GT(longer.platePreDelay, m.platePreDelay);
      // Both conditions count: going from 4 to 7 deepens the ducking but still misses the floor of
      // 10.
      EXPECT_TRUE(ducked.duckDepth > m.duckDepth && ducked.duckDepth >= 10.0f);
      // The plate margin is in dB, so a designed level of -18 needs at least -12 here. The echo
      // has no fixed margin, but it must be on and louder.
      EXPECT_TRUE(drenched.plateLevel >= m.plateLevel + 6 && on(drenched.echoLevel) &&
                  drenched.echoLevel > m.echoLevel);
    }
    {  // Color
      const FxRecipe &subtle = row(5, 0), &m = row(5, 1), &driven = row(5, 2), &crushed = row(5, 3),
                     &vintage = row(5, 4);
      SCOPED_TRACE(effect(252 + 5 * f).name);
      // A designed mix of 0.4 accepts 0.17 to 0.23.
      expectAbout(subtle.saturationMix, m.saturationMix, 0.5f, "Subtle mix");
      EXPECT_TRUE(driven.saturationDrive > m.saturationDrive && driven.saturationMix > m.saturationMix);
      // Drive must rise from the designed row through Driven to Crushed, while Crushed's mix has a
      // fixed floor instead of being compared with Driven's.
      EXPECT_TRUE(crushed.saturationDrive > driven.saturationDrive && crushed.saturationMix >= 0.85f);
      // Saturation type 1 is tape and echo division 1 is the slap echo, so both are matched
      // exactly as codes.
      EXPECT_TRUE(vintage.saturationType == 1.0f && vintage.echoDivision == 1.0f && on(vintage.echoLevel) &&
                  vintage.echoHighCut <= m.echoHighCut);
    }
  }
}

}  // namespace
