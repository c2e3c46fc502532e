// The chain a genre and a voice category make without a take, and the synthetic voice it
// assumes. Expected figures are worked out by hand from the genre table and the voice
// categories; the EQ calibration is checked against a prediction of the low cut alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/measure/FxSendMeasures.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/measure/Predictions.hpp"
#include "fit/presets/SyntheticVoice.hpp"

namespace {

using namespace zd::chain::idx;
using zd::analysis::VoiceModel;
using zd::chain::Settings;
using zd::fit::chainFromStyle;
using zd::fit::kGenreProfiles;
using zd::fit::syntheticVoiceModel;

// The indices the chain from a style writes; every other one keeps its default.
std::vector<bool> writtenIndices() {
  std::vector<bool> w(Settings::kSize, false);
  auto mark = [&](int from, int to) {
    for (int i = from; i <= to; ++i) w[static_cast<std::size_t>(i)] = true;
  };
  mark(0, 15);       // switches, front end, low cut on, type, frequency
  mark(17, 18);      // low cut Q and slope
  mark(21, 71);      // the six placed bands, high cut on, type, frequency
  mark(73, 74);      // high cut Q and slope
  mark(101, 146);    // compressors, de-esser, saturation, output, plate, echo, sends
  mark(149, 160);    // tempo, send calibration, compressor copies, f0
  mark(165, 166);
  mark(168, 168);
  mark(172, 172);
  mark(180, 323);    // histograms, dynamic bands, make-up curves, predictions
  return w;
}

TEST(ChainFromStyle, EveryValueNotSetByTheStyleKeepsItsDefault) {
  const Settings defaults;
  const std::vector<bool> written = writtenIndices();
  for (int genre : {0, 4})
    for (int category : {0, 1}) {
      const Settings s = chainFromStyle(genre, category, 95.0);
      for (int i = 0; i < Settings::kSize; ++i) {
        if (written[static_cast<std::size_t>(i)]) continue;
        EXPECT_EQ(std::memcmp(&s[i], &defaults[i], sizeof(float)), 0) << "index " << i;
      }
    }
}

TEST(ChainFromStyle, EveryGenreAndVoiceGivesAFiniteChainWithoutFittedOnlyStages) {
  for (int genre = -1; genre <= 5; ++genre)
    for (int category : {0, 1, 2, 7}) {
      const Settings s = chainFromStyle(genre, category, 120.0);
      for (int i = 0; i < Settings::kSize; ++i) ASSERT_TRUE(std::isfinite(s[i])) << genre << "/" << category << " at " << i;
      EXPECT_EQ(s[kScorecardValid], 0.0f);
      EXPECT_EQ(s[kSpectralOn], 0.0f);
      EXPECT_EQ(s[kBanksOn], 0.0f);
      EXPECT_EQ(s[kHumCount], 0.0f);
      EXPECT_EQ(s[kChainOn], 1.0f);
      EXPECT_EQ(s[kBuiltFromStyle], 1.0f);
      EXPECT_EQ(s[kTempo], 120.0f);
      for (int band = kLowBand; band <= kAirBand; ++band) {
        EXPECT_EQ(s[eqField(band, kEqOn)], 0.0f);
        EXPECT_EQ(s[eqField(band, kEqGain)], 0.0f);
        EXPECT_EQ(s[eqField(band, kEqSlope)], 24.0f);
      }
    }
}

TEST(ChainFromStyle, GenresOutsideTheTableReadItsEndRowsAndAreStoredAsGiven) {
  struct Case {
    int genre, row;
  };
  for (const Case c : {Case{-3, 0}, Case{9, 4}, Case{2, 2}}) {
    const Settings s = chainFromStyle(c.genre, 2, 90.0);
    const zd::fit::GenreStyle& g = kGenreProfiles[c.row].style;
    EXPECT_EQ(s[kGenre], static_cast<float>(c.genre));
    EXPECT_EQ(s[kComp1Ratio], g.comp1Ratio) << c.genre;
    EXPECT_EQ(s[kPlateDecay], g.plateDecay) << c.genre;
    EXPECT_EQ(s[eqField(kLowCutBand, kEqSlope)], g.lowCutSlope) << c.genre;
  }
}

TEST(ChainFromStyle, VoiceCategoriesPlaceTheBandsAndDeEssers) {
  struct Case {
    int category;
    int index;
    float expected;
  };
  const Case cases[] = {
      // Female, f0 215 Hz, sibilance 7800 Hz.
      {1, eqField(kLowBand, kEqFrequency), 193.93f},
      {1, eqField(kBodyBand, kEqFrequency), 322.5f},
      {1, eqField(kMudBand, kEqFrequency), 580.5f},
      {1, eqField(kBoxBand, kEqFrequency), 1397.5f},
      {1, kPlosiveFrequency, 220.0f},  // 1.4 x 0.78 x 215 = 234.78, held
      {1, kDeEsser1Frequency, 7800.0f},
      {1, kDeEsser1Split, 5200.0f},
      {1, kDeEsser2Frequency, 11310.0f},
      {1, kDeEsser2Split, 8482.5f},
      {1, kDynBand1Frequency, 580.5f},  // the mud band above 1.75 x the body band (564.4)
      {1, kVoiceF0Median, 215.0f},
      // Male, f0 125 Hz, sibilance 6300 Hz.
      {0, eqField(kBodyBand, kEqFrequency), 187.5f},
      {0, eqField(kMudBand, kEqFrequency), 337.5f},
      {0, kDynBand1Frequency, 337.5f},  // max(328.1, 337.5)
      {0, eqField(kBoxBand, kEqFrequency), 812.5f},
      {0, kPlosiveFrequency, 136.5f},
      {0, kDeEsser2Frequency, 9135.0f},
      // Industry (any other category), f0 160 Hz.
      {2, eqField(kLowBand, kEqFrequency), 144.32f},
      {5, eqField(kBodyBand, kEqFrequency), 240.0f},
      {-1, kVoiceF0Median, 160.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(chainFromStyle(1, c.category, 90.0)[c.index], c.expected, 0.005f)
        << "category " << c.category << ", index " << c.index;

  // The low cut: 0.82 f0 x the genre's factor within its bounds.
  for (int genre = 0; genre < zd::fit::kGenreCount; ++genre) {
    const zd::fit::GenreStyle& g = kGenreProfiles[genre].style;
    const float wanted = std::fmin(g.lowCutUpperBound, std::fmax(g.lowCutLowerBound, 176.3f * g.lowCutFactor));
    EXPECT_NEAR(chainFromStyle(genre, 1, 90.0)[eqField(kLowCutBand, kEqFrequency)], wanted, 0.001f) << genre;
  }
}

TEST(ChainFromStyle, CompressorThresholdsFollowTheWantedReductions) {
  EXPECT_NEAR(chainFromStyle(2, 2, 90.0)[kComp1Threshold], -12.875f, 1e-4f);  // -6 - 5.5 / 0.8
  EXPECT_NEAR(chainFromStyle(3, 2, 90.0)[kComp2Threshold], -20.0f, 1e-4f);    // -15 - 2.5 / 0.5
  struct Case {
    float ratio, divisor;
  };
  const Case cases[] = {{4.0f, 0.75f}, {2.0f, 0.5f}, {1.0f / 0.9f, 0.1f}, {1.0f, 0.1f}, {0.5f, 0.1f}, {0.0f, 0.1f}};
  for (const Case& c : cases) EXPECT_NEAR(zd::fit::compressorReductionDivisor(c.ratio), c.divisor, 1e-6f) << c.ratio;
}

TEST(ChainFromStyle, TheInputCalibrationAddsTheLowCutsLoudnessChangeOnTheSyntheticVoice) {
  for (int genre : {0, 3})
    for (int category : {0, 1}) {
      const Settings s = chainFromStyle(genre, category, 90.0);
      const zd::fit::GenreStyle& g = kGenreProfiles[genre].style;
      const zd::fit::VoiceCategory voice = zd::fit::voiceCategoryFor(category);
      float before[64], after[64];
      for (int k = 0; k < 8; ++k) {
        const float off[8] = {0.0f, 0.0f, 1000.0f, 0.0f, 0.7f, 24.0f, 0.0f, 0.0f};
        std::memcpy(before + 8 * k, off, sizeof off);
        std::memcpy(after + 8 * k, off, sizeof off);
      }
      const float lowCut[8] = {1.0f, 3.0f, s[eqField(kLowCutBand, kEqFrequency)], 0.0f, 0.7071f, g.lowCutSlope,
                               0.0f, 0.0f};
      std::memcpy(after, lowCut, sizeof lowCut);
      const float change =
          zd::fit::predictEqLoudness(syntheticVoiceModel(voice), before, after, 255u, true, 48000.0);
      EXPECT_LT(change, 0.0f);
      EXPECT_NEAR(s[kOutputCalibrationInput] - s[kSaturationLoudnessChange], change, 1e-4f) << genre << "/" << category;
      EXPECT_EQ(s[kOutputCalibrationTonePath], s[kSaturationLoudnessChange]);
    }
}

TEST(ChainFromStyle, SendsAreCalibratedFromTheImpulseMeasures) {
  for (int genre = 0; genre < zd::fit::kGenreCount; ++genre) {
    const zd::fit::GenreStyle& g = kGenreProfiles[genre].style;
    const Settings s = chainFromStyle(genre, 2, 90.0);
    const float plate = zd::fit::measurePlate(g.plateSize, g.plateDecay, g.platePreDelay, g.plateLowCut, g.plateHighCut,
                                              g.plateDamping);
    const float echo = zd::fit::measureEcho(g.echoFeedback, g.echoCrossFeed, g.echoLowCut, g.echoHighCut);
    EXPECT_EQ(s[kPlateResponse], plate);
    EXPECT_EQ(s[kEchoResponse], echo);
    EXPECT_EQ(s[kFxExcerptLoudness], -18.0f);
    EXPECT_NEAR(s[kPlateReturnLoudness], -24.0f + plate, 1e-4f);
    EXPECT_NEAR(s[kEchoReturnLoudness], echo - 32.0f, 1e-4f);
    if (g.plateSendLevel <= -99.0f) {
      EXPECT_EQ(s[kPlateSend], -100.0f);
      EXPECT_EQ(s[kEchoSend], -100.0f);
    } else {
      // The wanted level over the voice, less how loud the return runs over the voice.
      EXPECT_NEAR(s[kPlateSend], std::fmin(12.0f, std::fmax(-60.0f, g.plateSendLevel + 6.0f - plate)), 1e-4f) << genre;
      EXPECT_NEAR(s[kEchoSend], std::fmin(12.0f, std::fmax(-60.0f, g.echoSendLevel + 14.0f - echo)), 1e-4f) << genre;
    }
  }
  EXPECT_EQ(kGenreProfiles[4].style.echoSendLevel, -100.0f);  // the spoken row has neither send
}

TEST(ChainFromStyle, TheSyntheticVoiceFallsOffBelowItsF0AndMasksItsRange) {
  struct Case {
    float f0;
    int firstMasked;
  };
  // 0.8 f0: 100 Hz is point 6 exactly (inclusive); 172 Hz lies between points 10 and 11.
  for (const Case c : {Case{125.0f, 6}, Case{215.0f, 11}, Case{160.0f, 9}}) {
    const VoiceModel v = syntheticVoiceModel(c.f0, 7000.0f);
    EXPECT_EQ(v[VoiceModel::kValid], 0.0f);
    EXPECT_EQ(v[VoiceModel::kF0Median], c.f0);
    EXPECT_NEAR(v[VoiceModel::kF0P5], 0.78f * c.f0, 1e-3f);
    EXPECT_NEAR(v[VoiceModel::kF0P10], 0.82f * c.f0, 1e-3f);
    EXPECT_NEAR(v[VoiceModel::kF0P90], 1.45f * c.f0, 1e-3f);
    EXPECT_EQ(v[VoiceModel::kSibilanceFrequency], 7000.0f);
    EXPECT_EQ(v[VoiceModel::kUpperLimit], 14000.0f);
    EXPECT_EQ(v[VoiceModel::kSoundingSeconds], 0.0f);
    for (int i = 0; i < VoiceModel::kCurvePoints; ++i) {
      const bool masked = i >= c.firstMasked && i <= 48;  // point 48 is 12699 Hz, 49 is 14254 Hz
      EXPECT_EQ(v.voicedMask()[i], masked ? 1.0f : 0.0f) << c.f0 << " Hz, point " << i;
    }
    // Row 0's curve: -4 dB at 100 Hz and below, 2.5 dB at 200 Hz, 0 at 1 kHz (point ~26).
    EXPECT_NEAR(v.toneCurve()[12], 200.0f < c.f0 ? 2.5f - 12.0f * std::log2(c.f0 / 200.0f) : 2.5f, 1e-4f);
    EXPECT_NEAR(v.toneCurve()[0], -4.0f - 12.0f * std::log2(c.f0 / 50.0f), 1e-4f);
    EXPECT_NEAR(v.toneCurve()[6], -4.0f - 12.0f * std::log2(c.f0 / 100.0f), 1e-4f);
  }
}

}  // namespace
