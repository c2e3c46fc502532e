// Style and FX presets on a learned chain. The learned chains are the chains made from a style
// (they carry every calibration a fit writes); expected values are worked out from the recipe
// rules by hand, and the make-up law is checked against the points it must pass through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/presets/PresetMakeup.hpp"
#include "fit/presets/PresetRecipes.hpp"
#include "fit/presets/PresetTables.hpp"
#include "fit/measure/Predictions.hpp"
#include "fit/presets/SyntheticVoice.hpp"

namespace {

using namespace zd::chain::idx;
using zd::analysis::VoiceModel;
using zd::chain::Settings;
using zd::fit::applyPresetRecipes;
using zd::fit::FxPreset;
using zd::fit::FxRecipe;
using zd::fit::StylePreset;
using zd::fit::StyleRecipe;

constexpr double kRate = 48000.0;

Settings learnedChain(int genre = 1) { return zd::fit::chainFromStyle(genre, 0, 95.0); }
VoiceModel voice() { return zd::fit::syntheticVoiceModel(zd::fit::kMaleVoice); }

// A style preset that moves nothing: no gain, frequency or cut changes, factors of 1, and a
// recipe with no plate, echo or ADT.
StylePreset neutralStyle() {
  StylePreset p{.name = "test - neutral", .description = "", .category = 0, .tone = {}, .recipe = {}};
  p.tone.lowCutFactor = 1.0f;
  p.tone.dynamicsFactor = 1.0f;
  p.recipe.comp1Ratio = 3.0f;
  p.recipe.comp1TargetReduction = 3.0f;
  p.recipe.comp1Amount = 1.0f;
  p.recipe.comp2Ratio = 2.0f;
  p.recipe.comp2TargetReduction = 2.0f;
  p.recipe.riderRangeFactor = 1.0f;
  p.recipe.plateLevel = -100.0f;
  p.recipe.echoLevel = -100.0f;
  p.recipe.adtSend = -100.0f;
  return p;
}

// An FX recipe with the same dynamics and no space.
FxPreset neutralFx() {
  FxPreset p{.name = "test - fx", .description = "", .category = 0, .recipe = {}, .unused = 0.0f};
  FxRecipe& r = p.recipe;
  r.comp1Ratio = 3.0f;
  r.comp1TargetReduction = 3.0f;
  r.comp1Amount = 1.0f;
  r.comp2Ratio = 2.0f;
  r.comp2TargetReduction = 2.0f;
  r.riderRangeFactor = r.cleanupRangeFactor = r.plosiveRangeFactor = 1.0f;
  r.plateLevel = r.echoLevel = r.adtSend = -100.0f;
  return p;
}

Settings withRecipe(const Settings& learned, const FxPreset& fx) {
  Settings out;
  applyPresetRecipes(out, learned, nullptr, 0, &fx, 9, kRate, voice());
  return out;
}

TEST(PresetRecipes, WithoutPresetsTheLearnedBlockComesBackWithThePresetNumbersCleared) {
  Settings learned = learnedChain();
  learned[kStylePreset] = 12.0f;
  learned[kFxPreset] = 40.0f;
  Settings out;
  applyPresetRecipes(out, learned, nullptr, 5, nullptr, 7, kRate, voice());
  EXPECT_EQ(out[kStylePreset], 0.0f);
  EXPECT_EQ(out[kFxPreset], 0.0f);
  for (int i = 0; i < Settings::kSize; ++i) {
    if (i == kStylePreset || i == kFxPreset) continue;
    EXPECT_EQ(std::memcmp(&out[i], &learned[i], sizeof(float)), 0) << "index " << i;
  }
}

TEST(PresetRecipes, TheRowsGivenChooseTheRecipeAndTheNumbersStored) {
  const Settings learned = learnedChain();
  const StylePreset style = neutralStyle();
  FxPreset fx = neutralFx();
  fx.recipe.comp1Ratio = 6.0f;  // a ratio the style's recipe does not have

  Settings styleOnly, styleAndFx, fxOnly;
  applyPresetRecipes(styleOnly, learned, &style, 3, nullptr, 8, kRate, voice());
  applyPresetRecipes(styleAndFx, learned, &style, 3, &fx, 8, kRate, voice());
  applyPresetRecipes(fxOnly, learned, nullptr, 3, &fx, 8, kRate, voice());
  EXPECT_EQ(styleOnly[kStylePreset], 3.0f);
  EXPECT_EQ(styleOnly[kFxPreset], 0.0f);
  EXPECT_EQ(styleAndFx[kStylePreset], 3.0f);
  EXPECT_EQ(styleAndFx[kFxPreset], 8.0f);
  EXPECT_EQ(fxOnly[kStylePreset], 0.0f);
  EXPECT_EQ(fxOnly[kFxPreset], 8.0f);
  EXPECT_EQ(styleOnly[kComp1Ratio], 3.0f);
  EXPECT_EQ(styleAndFx[kComp1Ratio], 6.0f);
  EXPECT_EQ(fxOnly[kComp1Ratio], 6.0f);
  // The FX preset alone leaves the tone as learned.
  for (int i = eqBand(0); i < eqBand(kUserEqBandCount); ++i) EXPECT_EQ(fxOnly[i], learned[i]) << "index " << i;

  // The row's last value is padding: whatever it holds, nothing changes.
  FxPreset padded = fx;
  padded.unused = std::numeric_limits<float>::quiet_NaN();
  const Settings fromPadded = withRecipe(learned, padded);
  const Settings fromPlain = withRecipe(learned, fx);
  EXPECT_EQ(std::memcmp(&fromPadded, &fromPlain, sizeof(Settings)), 0);
}

TEST(PresetRecipes, AStyleRowCarriesItsRecipeUnderTheSameNames) {
  StylePreset style = neutralStyle();
  // Every value of the style's recipe distinct, so one taken from the wrong field shows.
  float distinct[sizeof(StyleRecipe) / sizeof(float)];
  for (std::size_t i = 0; i < std::size(distinct); ++i) distinct[i] = 100.0f + static_cast<float>(i);
  std::memcpy(&style.recipe, distinct, sizeof distinct);
  const FxRecipe r = zd::fit::recipeFromStylePreset(style);
  // Each recipe field: the style field of the same name, or null with the fixed value.
  struct Source {
    const char* name;
    float FxRecipe::*recipe;
    float StyleRecipe::*style;
    float fixed;
  };
  // clang-format off
#define FROM_STYLE(field) {#field, &FxRecipe::field, &StyleRecipe::field, 0.0f}
#define FIXED(field, value) {#field, &FxRecipe::field, nullptr, value}
  const Source table[] = {
      FROM_STYLE(comp1Ratio),       FROM_STYLE(comp1Attack),   FROM_STYLE(comp1Release),
      FROM_STYLE(comp1TargetReduction), FROM_STYLE(comp1Amount), FROM_STYLE(comp2Ratio),
      FROM_STYLE(comp2TargetReduction), FROM_STYLE(riderRangeFactor), FIXED(cleanupRangeFactor, 1.0f),
      FIXED(plosiveRangeFactor, 1.0f), FROM_STYLE(deEsserOffset), FIXED(deEsser2Range, 0.0f),
      FIXED(dynamicBand2Range, 0.0f), FIXED(dynamicBand1Range, 0.0f), FROM_STYLE(saturationAir),
      FROM_STYLE(saturationType),   FROM_STYLE(saturationDrive), FROM_STYLE(saturationMix),
      FROM_STYLE(plateSize),        FROM_STYLE(plateDecay),    FROM_STYLE(platePreDelay),
      FROM_STYLE(plateLevel),       FROM_STYLE(plateDamping),  FROM_STYLE(plateLowCut),
      FIXED(plateHighCut, 0.0f),    FROM_STYLE(echoDivision),  FROM_STYLE(slapTime),
      FROM_STYLE(echoFeedback),     FROM_STYLE(echoLevel),     FROM_STYLE(echoCrossFeed),
      FIXED(echoLowCut, 350.0f),    FROM_STYLE(echoHighCut),   FROM_STYLE(duckDepth),
      FROM_STYLE(adtSend),          FIXED(adtWidth, 1.0f),     FROM_STYLE(outputTrim)};
#undef FROM_STYLE
#undef FIXED
  // clang-format on
  static_assert(std::size(table) == zd::fit::kRecipeValueCount, "every recipe field once");
  for (const Source& c : table) {
    const float want = c.style != nullptr ? style.recipe.*c.style : c.fixed;
    EXPECT_EQ(r.*c.recipe, want) << c.name;
  }
}

TEST(PresetRecipes, StyleToneMovesTheCutsOnlyWhereTheRowAsks) {
  Settings learned = learnedChain();
  learned[eqField(kLowCutBand, kEqFrequency)] = 100.0f;
  learned[eqField(kLowCutBand, kEqSlope)] = 18.0f;
  learned[eqField(kLowCutBand, kEqOn)] = 0.0f;
  learned[eqField(kHighCutBand, kEqOn)] = 0.0f;
  learned[eqField(kHighCutBand, kEqFrequency)] = 15000.0f;
  learned[eqField(kHighCutBand, kEqSlope)] = 12.0f;
  struct Case {
    float factor, lowSlope, highHz, highSlope;
    float wantLowHz, wantLowSlope, wantHighOn, wantHighHz, wantHighSlope;
  };
  const Case cases[] = {
      {1.5f, 0.0f, 0.0f, 0.0f, 150.0f, 18.0f, 0.0f, 15000.0f, 12.0f},   // keep both slopes and the high cut
      {2.0f, 24.0f, 9000.0f, 0.0f, 200.0f, 24.0f, 1.0f, 9000.0f, 24.0f},  // high-cut slope defaults to 24
      {0.1f, 0.0f, 8000.0f, 36.0f, 30.0f, 18.0f, 1.0f, 8000.0f, 36.0f},  // low cut held at 30 Hz
      {9.0f, 0.0f, 0.0f, 0.0f, 600.0f, 18.0f, 0.0f, 15000.0f, 12.0f},    // and at 600 Hz
  };
  for (const Case& c : cases) {
    StylePreset style = neutralStyle();
    style.tone.lowCutFactor = c.factor;
    style.tone.lowCutSlope = c.lowSlope;
    style.tone.highCutFrequency = c.highHz;
    style.tone.highCutSlope = c.highSlope;
    Settings out = learned;
    zd::fit::applyStylePresetTone(out, learned, style);
    SCOPED_TRACE(c.factor);
    EXPECT_FLOAT_EQ(out[eqField(kLowCutBand, kEqFrequency)], c.wantLowHz);
    EXPECT_EQ(out[eqField(kLowCutBand, kEqSlope)], c.wantLowSlope);
    EXPECT_EQ(out[eqField(kLowCutBand, kEqOn)], 1.0f);
    EXPECT_EQ(out[eqField(kHighCutBand, kEqOn)], c.wantHighOn);
    EXPECT_EQ(out[eqField(kHighCutBand, kEqFrequency)], c.wantHighHz);
    EXPECT_EQ(out[eqField(kHighCutBand, kEqSlope)], c.wantHighSlope);
  }
}

TEST(PresetRecipes, StyleToneGainsSwitchBandsByContentAndGuardTheMud) {
  Settings learned = learnedChain();
  for (int band = kLowBand; band <= kAirBand; ++band) {
    learned[eqField(band, kEqGain)] = 0.0f;
    learned[eqField(band, kEqDynamics)] = 0.0f;
    learned[eqField(band, kEqOn)] = 1.0f;
    learned[eqField(band, kEqFrequency)] = 500.0f;
  }
  learned[eqField(kBoxBand, kEqGain)] = 10.0f;
  learned[eqField(kMudBand, kEqDynamics)] = 2.0f;
  learned[eqField(kPresenceBand, kEqDynamics)] = 4.0f;
  learned[eqField(kAirBand, kEqDynamics)] = 0.5f;  // not one of the scaled bands

  StylePreset style = neutralStyle();
  style.tone.lowGain = 0.04f;  // too small to switch on
  style.tone.bodyGain = 2.0f;  // lifted, so the mud guard acts
  style.tone.mudGain = 0.0f;
  style.tone.boxGain = 4.0f;  // 10 + 4 held at 12
  style.tone.presenceGain = 0.0f;
  style.tone.airGain = -1.0f;
  style.tone.presenceFrequency = 3500.0f;
  style.tone.airFrequency = 0.0f;    // kept
  style.tone.dynamicsFactor = 3.0f;  // mud 6, presence 12 held at 9
  Settings out = learned;
  zd::fit::applyStylePresetTone(out, learned, style);

  EXPECT_FLOAT_EQ(out[eqField(kLowBand, kEqGain)], 0.04f);
  EXPECT_EQ(out[eqField(kLowBand, kEqOn)], 0.0f);
  EXPECT_FLOAT_EQ(out[eqField(kBodyBand, kEqGain)], 2.0f);
  EXPECT_EQ(out[eqField(kBodyBand, kEqOn)], 1.0f);
  EXPECT_FLOAT_EQ(out[eqField(kMudBand, kEqGain)], -0.8f);
  EXPECT_EQ(out[eqField(kMudBand, kEqOn)], 1.0f);
  EXPECT_FLOAT_EQ(out[eqField(kBoxBand, kEqGain)], 12.0f);
  EXPECT_EQ(out[eqField(kAirBand, kEqOn)], 1.0f);  // its dynamics keep it on
  EXPECT_FLOAT_EQ(out[eqField(kAirBand, kEqGain)], -1.0f);
  EXPECT_EQ(out[eqField(kPresenceBand, kEqFrequency)], 3500.0f);
  EXPECT_EQ(out[eqField(kAirBand, kEqFrequency)], 500.0f);
  EXPECT_FLOAT_EQ(out[eqField(kMudBand, kEqDynamics)], 6.0f);
  EXPECT_FLOAT_EQ(out[eqField(kPresenceBand, kEqDynamics)], 9.0f);
  EXPECT_FLOAT_EQ(out[eqField(kPresenceBand, kEqOn)], 1.0f);
  EXPECT_FLOAT_EQ(out[eqField(kAirBand, kEqDynamics)], 0.5f);

  // A cut in the mud already deeper than the guard is kept; a body lift of 1 dB or less, or a
  // mud move in the row, leaves the mud alone.
  for (auto [body, mud, learnedMud, want] : {std::tuple{2.0f, 0.0f, -3.0f, -3.0f}, std::tuple{1.0f, 0.0f, 0.0f, 0.0f},
                                             std::tuple{3.0f, -0.5f, 0.0f, -0.5f}}) {
    Settings l = learned;
    l[eqField(kMudBand, kEqGain)] = learnedMud;
    StylePreset st = neutralStyle();
    st.tone.bodyGain = body;
    st.tone.mudGain = mud;
    Settings o = l;
    zd::fit::applyStylePresetTone(o, l, st);
    EXPECT_FLOAT_EQ(o[eqField(kMudBand, kEqGain)], want) << body << " " << mud;
  }
}

// The recipe's level rules on single fields.
TEST(PresetRecipes, RecipeEdgeValuesGiveTheDocumentedSettings) {
  const Settings learned = learnedChain();
  ASSERT_GT(learned[kComp1Makeup], 0.05f);

  FxPreset noReduction = neutralFx();
  noReduction.recipe.comp1TargetReduction = 0.0f;
  EXPECT_EQ(withRecipe(learned, noReduction)[kComp1Makeup], 0.0f);

  // No plate: the send is off and the plate keeps the learned values.
  const Settings noPlate = withRecipe(learned, neutralFx());
  EXPECT_EQ(noPlate[kPlateSend], -100.0f);
  EXPECT_EQ(noPlate[kEchoSend], -100.0f);
  EXPECT_EQ(noPlate[kAdtSend], -100.0f);
  for (int i = kPlateSize; i <= kPlateDamping; ++i) EXPECT_EQ(noPlate[i], learned[i]) << "index " << i;
  EXPECT_EQ(noPlate[kPlateResponse], learned[kPlateResponse]);
  EXPECT_EQ(noPlate[kPlateReturnLoudness], learned[kPlateReturnLoudness]);

  // A slap without a time gets 100 ms and a plain time factor.
  FxPreset slap = neutralFx();
  slap.recipe.echoDivision = 1.0f;
  slap.recipe.slapTime = 0.0f;
  slap.recipe.echoFeedback = 0.2f;
  slap.recipe.echoLevel = -20.0f;
  slap.recipe.echoHighCut = 8000.0f;
  const Settings slapped = withRecipe(learned, slap);
  EXPECT_EQ(slapped[kEchoFreeTime], 100.0f);
  EXPECT_EQ(slapped[kEchoTimeLeft], 1.0f);
  EXPECT_EQ(slapped[kEchoTimeRight], 1.0f);
  EXPECT_EQ(slapped[kEchoLowCut], 350.0f);
  EXPECT_EQ(slapped[kEchoInputBalance], 0.5f);
  EXPECT_GE(slapped[kEchoSend], -60.0f);
  EXPECT_LE(slapped[kEchoSend], 12.0f);
  // The send keeps the wanted level over the fitted excerpt loudness against the return.
  EXPECT_NEAR(slapped[kEchoSend],
              std::clamp(-20.0f + learned[kFxExcerptLoudness] - slapped[kEchoReturnLoudness], -60.0f, 12.0f), 1e-4f);

  // Division indices pick beat factors; anything outside 2..8 is one beat.
  for (auto [index, factor] : {std::pair{2.0f, 0.5f}, std::pair{5.0f, 1.5f}, std::pair{8.0f, 1.0f / 3.0f},
                               std::pair{12.0f, 1.0f}}) {
    FxPreset timed = slap;
    timed.recipe.echoDivision = index;
    timed.recipe.slapTime = 250.0f;
    const Settings o = withRecipe(learned, timed);
    EXPECT_EQ(o[kEchoFreeTime], 0.0f) << index;
    EXPECT_FLOAT_EQ(o[kEchoTimeLeft], factor) << index;
  }
}

TEST(PresetRecipes, AnEmptyHistogramKeepsTheLearnedThresholdWithTheEqCorrection) {
  Settings learned = learnedChain();
  for (int j = 0; j < kHistogramBins; ++j) learned[kDynBand1Histogram + j] = 0.4f / kHistogramBins;
  learned[kDynBand1FittedThreshold] = -31.0f;
  learned[kDynBand1Frequency] = 300.0f;
  StylePreset style = neutralStyle();
  style.tone.bodyGain = 4.0f;  // a body lift moves the EQ under the band
  FxPreset fx = neutralFx();
  fx.recipe.dynamicBand1Range = 6.0f;
  Settings out;
  applyPresetRecipes(out, learned, &style, 1, &fx, 1, kRate, voice());
  const float correction = zd::fit::eqSetDifferenceDb(learned.eqBand(0), out.eqBand(0), kRate, 300.0) -
                           zd::fit::eqSetDifferenceDb(learned.eqBand(0), out.eqBand(0), kRate, 1000.0);
  EXPECT_GT(std::fabs(correction), 0.1f);
  EXPECT_EQ(out[kDynBand1Range], 6.0f);
  EXPECT_NEAR(out[kDynBand1Threshold], -31.0f + correction, 1e-4f);
}

// ---- the make-up law

TEST(PresetRecipesMakeup, TheLawPassesThroughTheFittedAndTheMeasuredPoints) {
  using zd::fit::makeupForReduction;
  using zd::fit::MakeupCurve;
  // Fitted 4 dB of make-up at 4 dB of reduction; measured 2.5 dB at 2 dB and 7 dB at 8 dB.
  const MakeupCurve measured{4.0f, 4.0f, 2.5f, 8.0f, 7.0f};
  EXPECT_NEAR(makeupForReduction(measured, 4.0f), 4.0, 1e-6);
  EXPECT_NEAR(makeupForReduction(measured, 2.0f), 2.5, 1e-6);
  EXPECT_NEAR(makeupForReduction(measured, 8.0f), 7.0, 1e-6);
  const double lowE = std::log(4.0 / 2.5) / std::log(2.0);
  EXPECT_NEAR(makeupForReduction(measured, 1.0f), 2.5 * std::pow(0.5, lowE), 1e-6);
  const double highE = std::log(7.0 / 4.0) / std::log(2.0);
  EXPECT_NEAR(makeupForReduction(measured, 6.0f), 4.0 * std::pow(1.5, highE), 1e-6);

  // Without measured points the law is the 0.8 power: 0.574 M at half, 1.741 M at twice.
  const MakeupCurve assumed{4.0f, 4.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_NEAR(makeupForReduction(assumed, 2.0f), 0.574 * 4.0, 1e-6);
  EXPECT_NEAR(makeupForReduction(assumed, 8.0f), 1.741 * 4.0, 1e-6);
  // A measured point on the wrong side of the fitted one is not used.
  const MakeupCurve inverted{4.0f, 4.0f, 0.01f, 3.0f, 3.0f};
  EXPECT_NEAR(makeupForReduction(inverted, 2.0f), 0.574 * 4.0, 1e-6);
  EXPECT_NEAR(makeupForReduction(inverted, 8.0f), 1.741 * 4.0, 1e-6);

  // Exponents are held to 0.3..1.6.
  const MakeupCurve steep{4.0f, 4.0f, 0.1f, 8.0f, 17.0f};
  EXPECT_NEAR(makeupForReduction(steep, 1.0f), 0.1 * std::pow(0.5, 1.6), 1e-6);
  EXPECT_NEAR(makeupForReduction(steep, 16.0f), 4.0 * std::pow(4.0, 1.6), 1e-5);
  const MakeupCurve flat{4.0f, 4.0f, 3.9f, 8.0f, 4.1f};
  EXPECT_NEAR(makeupForReduction(flat, 1.0f), 3.9 * std::pow(0.5, 0.3), 1e-6);
  EXPECT_NEAR(makeupForReduction(flat, 16.0f), 4.0 * std::pow(4.0, 0.3), 1e-5);

  // No make-up for no reduction or a fitted make-up of 0.05 dB or less.
  EXPECT_EQ(makeupForReduction(measured, 0.0f), 0.0);
  EXPECT_EQ(makeupForReduction(MakeupCurve{0.05f, 4.0f, 2.5f, 8.0f, 7.0f}, 3.0f), 0.0);
}

TEST(PresetRecipesMakeup, TheAmountScalesTheMakeupAndSetsTheParallelChange) {
  Settings learned = learnedChain();
  learned[kComp1Makeup] = 4.0f;
  learned[kComp1WantedReduction] = 4.0f;
  learned[kComp1MakeupLight] = 0.0f;
  learned[kComp1HeavyReduction] = 0.0f;
  FxPreset full = neutralFx();
  full.recipe.comp1TargetReduction = 8.0f;
  full.recipe.comp1Amount = 1.0f;
  FxPreset half = full;
  half.recipe.comp1Amount = 0.5f;
  const Settings a1 = withRecipe(learned, full);
  const Settings a05 = withRecipe(learned, half);
  const double w = 1.741 * 4.0;
  EXPECT_NEAR(a1[kComp1Makeup], w, 1e-5);
  EXPECT_NEAR(a05[kComp1Makeup], 0.675 * w, 1e-5);
  // Only the parallel change differs between the two in the predicted dynamics change.
  const double parallel = 10.0 * std::log10(0.5 + 0.5 * std::pow(10.0, (0.675 * w - w) / 20.0));
  EXPECT_NEAR(a05[kRecipeDynamicsLevelChange] - a1[kRecipeDynamicsLevelChange], parallel, 1e-4);
  EXPECT_EQ(a05[kComp1Amount], 0.5f);

  learned[kComp1Makeup] = 40.0f;  // make-up is held at 18 dB
  EXPECT_EQ(withRecipe(learned, full)[kComp1Makeup], 18.0f);
}

// ---- whole chains

bool sendInRange(float v) { return v == -100.0f || (v >= -60.0f && v <= 12.0f); }

void expectSoundBlock(const Settings& s, const char* what) {
  for (int i = 0; i < Settings::kSize; ++i) ASSERT_TRUE(std::isfinite(s[i])) << what << " index " << i;
  EXPECT_TRUE(sendInRange(s[kPlateSend])) << what << " " << s[kPlateSend];
  EXPECT_TRUE(sendInRange(s[kEchoSend])) << what << " " << s[kEchoSend];
  EXPECT_GE(s[kOutputGain], -24.0f) << what;
  EXPECT_LE(s[kOutputGain], 24.0f) << what;
}

template <typename Row, int N>
std::vector<int> firstOfEachFamily(const Row (&rows)[N], int families) {
  std::vector<int> first(static_cast<std::size_t>(families), -1);
  for (int i = 0; i < N; ++i)
    if (first[static_cast<std::size_t>(rows[i].category)] < 0) first[static_cast<std::size_t>(rows[i].category)] = i;
  return first;
}

TEST(PresetRecipes, EveryGenreWithTheFirstPresetsOfEachFamilyGivesASoundChain) {
  const auto styles = firstOfEachFamily(zd::fit::kStylePresets, zd::fit::kStyleCategoryCount);
  const auto fxs = firstOfEachFamily(zd::fit::kFxPresets, zd::fit::kFxCategoryCount);
  for (int genre = 0; genre < 5; ++genre) {
    const Settings learned = zd::fit::chainFromStyle(genre, genre % 3, 95.0);
    for (int st : styles)
      for (int fx : fxs) {
        ASSERT_GE(st, 0);
        ASSERT_GE(fx, 0);
        Settings out;
        applyPresetRecipes(out, learned, &zd::fit::kStylePresets[st], st + 1, &zd::fit::kFxPresets[fx], fx + 1,
                           44100.0, voice());
        expectSoundBlock(out, zd::fit::kFxPresets[fx].name);
      }
  }
}

}  // namespace
