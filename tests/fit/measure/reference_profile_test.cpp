// The profile a captured reference is reduced to: defaults, the curve on the third-octave
// centres and its mask, and the figures beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "dsp/filters/Biquad.hpp"
#include "fit/measure/ReferenceProfileBuilder.hpp"
#include "support/VoiceGenerator.hpp"
#include "tests/fit/FitMeasureTakes.hpp"

namespace {

constexpr float kCentres[24] = {100,  125,  160,  200,  250,  315,  400,  500,  630,   800,   1000,  1250,
                                1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr int kCurve = 1;
constexpr int kMask = 25;

zd::fit::ReferenceProfile build(const zd::analysis::TakeAnalysis& a, const std::vector<float>& x, double rate) {
  zd::fit::ReferenceProfile p;
  p[3] = 7.0f;  // whatever the record held before is replaced
  return zd::fit::buildReferenceProfile(p, a, x.data(), x.size(), rate);
}

zd::analysis::TakeAnalysis analyse(const std::vector<float>& x, double rate) {
  return zd::analysis::analyzeTake(x.data(), static_cast<std::int64_t>(x.size()), nullptr, rate);
}

TEST(ReferenceProfile, AnInvalidAnalysisGivesTheDefaults) {
  zd::analysis::TakeAnalysis invalid;
  invalid.toneSpectrum.assign(10, 3.0f);
  const zd::fit::ReferenceProfile p = build(invalid, zd::test::sine(48000, 440.0, 0.3), 48000.0);
  EXPECT_FALSE(p.valid());
  for (int i = 0; i < 49; ++i) EXPECT_EQ(p[i], 0.0f) << i;
  EXPECT_EQ(p[49], 4.5f);
  EXPECT_EQ(p[50], 13.0f);
  EXPECT_EQ(p[51], 150.0f);
  EXPECT_EQ(p[52], 9.0f);
  EXPECT_EQ(p[53], 0.0f);
}

// A spectrum that is a straight line in log2 frequency on the analyzer's semitone grid up to
// 7.2 kHz: interpolation in log2 frequency gives the line back exactly at every centre inside.
TEST(ReferenceProfile, TheCurveFollowsTheSpectrumInLogFrequencyAndTheMaskItsLimits) {
  zd::analysis::TakeAnalysis a = zd::test::classedTake(30, zd::analysis::FrameClass::Voiced);
  a.valid = true;
  a.f0Median = 150.0f;  // mask from 172.5 Hz
  a.upperLimit = 7000.0f;  // mask up to 7350 Hz
  a.crest = 11.5f;
  a.soundingSeconds = 1.25f;
  a.sibilantFrames = 2;  // too few for an ess figure
  auto line = [](double f) { return 3.0 * std::log2(f / 1000.0) - 4.0; };
  for (int k = 0; 50.0 * std::exp2(k / 12.0) <= 7360.0; ++k) {
    const double f = 50.0 * std::exp2(k / 12.0);
    a.bandCentres.push_back(static_cast<float>(f));
    a.longTermSpectrum.push_back(static_cast<float>(line(f)));
  }
  const zd::fit::ReferenceProfile p = build(a, zd::test::whiteNoise(30 * 2048, 0.3), 48000.0);
  EXPECT_TRUE(p.valid());
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(kCentres[i]);
    if (kCentres[i] > a.bandCentres.back()) {
      EXPECT_EQ(p[kCurve + i], -60.0f);
      EXPECT_EQ(p[kMask + i], 0.0f);
    } else {
      EXPECT_NEAR(p[kCurve + i], line(kCentres[i]), 1e-4);  // kept under 1.15 f0 too
      EXPECT_EQ(p[kMask + i], kCentres[i] >= 172.5f && kCentres[i] <= 7350.0f ? 1.0f : 0.0f);
    }
  }
  EXPECT_EQ(p[50], 13.0f);
  EXPECT_EQ(p[51], 150.0f);
  EXPECT_EQ(p[52], 11.5f);
  EXPECT_EQ(p[53], 1.25f);
}

TEST(ReferenceProfile, TheMaskFollowsTheUpperLimitAndTheCurveTheBandRange) {
  // Sampled at 16 kHz the band centres end near 7.4 kHz; at 48 kHz a reference low-passed at
  // 8 kHz still has centres up to 20 kHz, but its upper limit keeps the mask off there.
  zd::test::VoiceOptions narrow;
  narrow.rate = 16000.0;
  narrow.seconds = 12.0;
  narrow.essLowHz = 4000.0;
  narrow.essHighHz = 7000.0;
  const std::vector<float> x16 = zd::test::makeVoice(narrow).samples;
  const zd::analysis::TakeAnalysis a16 = analyse(x16, 16000.0);
  ASSERT_TRUE(a16.valid);
  ASSERT_LT(a16.bandCentres.back(), 7400.0f);
  const zd::fit::ReferenceProfile p16 = build(a16, x16, 16000.0);

  zd::test::VoiceOptions wide;
  wide.seconds = 12.0;
  std::vector<float> x48 = zd::test::makeVoice(wide).samples;
  std::vector<double> y(x48.begin(), x48.end());
  zd::BiquadCoeffs lp;
  zd::designCookbookBiquad(lp, zd::BiquadType::lowPass, 48000.0, 8000.0, 0.7071, 0.0);
  for (int k = 0; k < 4; ++k) zd::test::runBiquad(lp, y);
  for (std::size_t i = 0; i < y.size(); ++i) x48[i] = static_cast<float>(y[i]);
  const zd::analysis::TakeAnalysis a48 = analyse(x48, 48000.0);
  ASSERT_TRUE(a48.valid);
  ASSERT_LT(a48.upperLimit * 1.05f, 10000.0f);
  const zd::fit::ReferenceProfile p48 = build(a48, x48, 48000.0);

  for (int i = 20; i < 24; ++i) {  // 10, 12.5, 16 and 20 kHz
    SCOPED_TRACE(kCentres[i]);
    EXPECT_EQ(p16[kCurve + i], -60.0f);
    EXPECT_EQ(p16[kMask + i], 0.0f);
    EXPECT_EQ(p48[kMask + i], 0.0f);
    // The semitone grid ends at 19.9 kHz: 20 kHz lies outside it even at 48 kHz.
    if (kCentres[i] > a48.bandCentres.back()) {
      EXPECT_EQ(p48[kCurve + i], -60.0f);
    } else {
      EXPECT_NE(p48[kCurve + i], -60.0f);
      EXPECT_LT(p48[kCurve + i], p48[kCurve + 10]);  // well under the 1 kHz point
    }
  }
  for (const zd::fit::ReferenceProfile* p : {&p16, &p48}) {
    EXPECT_TRUE(p->valid());
    EXPECT_EQ((*p)[kMask + 10], 1.0f);  // 1 kHz is in the voice's range
  }
  // With its esses the 48 kHz reference measures its own ess figure and spread.
  EXPECT_GE(a48.sibilantFrames, 3);
  EXPECT_NE(p48[50], 13.0f);
  EXPECT_GT(p48[49], 0.0f);
  EXPECT_EQ(p48[51], a48.f0Median);
}

}  // namespace
