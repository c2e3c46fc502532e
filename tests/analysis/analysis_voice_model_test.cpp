// The voice model's layout and curve, and active loudness against libebur128.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/VoiceModel.hpp"
#include "support/ReferenceLoudness.hpp"

namespace zd::analysis {
namespace {

std::vector<float> semitoneCentres(double top) {
  std::vector<float> c;
  for (double f = 50.0; f <= top; f *= 1.0594630943592953) c.push_back(static_cast<float>(f));
  return c;
}

TEST(AnalysisVoiceModel, NotValidGivesTheDefaults) {
  TakeAnalysis a;
  a.f0Median = 300.0f;  // ignored: not valid
  const VoiceModel m = makeVoiceModel(a);
  const float head[] = {0, 150, 100, 110, 220, 6500, 12000, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m[i], head[i]) << i;
  for (int i = 8; i < VoiceModel::kSize; ++i) EXPECT_EQ(m[i], 0.0f) << i;
}

TEST(AnalysisVoiceModel, CopiesTheFiguresAndMasksTheVoiceRange) {
  TakeAnalysis a;
  a.valid = true;
  a.f0Median = 180.0f;
  a.f0P5 = 105.0f;
  a.f0P10 = 110.0f;
  a.f0P90 = 260.0f;
  a.sibilanceFrequency = 7100.0f;
  a.upperLimit = 8000.0f;
  a.soundingSeconds = 42.5f;
  a.bandCentres = semitoneCentres(0.46 * 48000.0);
  // A source that is linear in log2 frequency: the curve must follow the line.
  a.toneSpectrum.resize(a.bandCentres.size());
  for (std::size_t b = 0; b < a.bandCentres.size(); ++b) a.toneSpectrum[b] = -4.0f * std::log2(a.bandCentres[b] / 1000.0f);
  const VoiceModel m = makeVoiceModel(a);
  const float head[] = {1, 180, 105, 110, 260, 7100, 8000, 42.5f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m[i], head[i]) << i;
  for (int i = 0; i < VoiceModel::kCurvePoints; ++i) {
    const double e = 50.0 * std::pow(2.0, i / 6.0);
    const double expected = e >= a.bandCentres.back() ? a.toneSpectrum.back() : -4.0 * std::log2(e / 1000.0);
    EXPECT_NEAR(m.toneCurve()[i], expected, 2e-4) << i;
    // 0.8 x 110 = 88 Hz (point 5 is 89.1 Hz) to 1.05 x 8000 = 8400 Hz (point 44 is 8063.5 Hz).
    EXPECT_EQ(m.voicedMask()[i], i >= 5 && i <= 44 ? 1.0f : 0.0f) << i;
  }
  EXPECT_EQ(&m.toneCurve()[0], &m[8]);
  EXPECT_EQ(&m.voicedMask()[0], &m[60]);
}

TEST(AnalysisVoiceModel, FallsBackToTheLongTermSpectrumAndClampsAtTheGridEnds) {
  TakeAnalysis a;
  a.valid = true;
  a.f0P10 = 110.0f;
  a.upperLimit = 20000.0f;
  a.bandCentres = {100.0f, 1000.0f, 4000.0f};
  a.longTermSpectrum = {6.0f, 0.0f, -12.0f};  // toneSpectrum is empty
  const VoiceModel m = makeVoiceModel(a);
  const struct {
    int point;
    float level;
  } rows[] = {
      {0, 6.0f},                                                      // 50 Hz, under the first centre
      {6, 6.0f},                                                      // exactly 100 Hz
      {18, static_cast<float>(6.0 - 6.0 * std::log2(4.0) / std::log2(10.0))},  // 400 Hz
      {30, static_cast<float>(-12.0 * std::log2(1.6) / 2.0)},         // 1600 Hz
      {51, -12.0f},                                                   // above the last centre
  };
  for (const auto& r : rows) EXPECT_NEAR(m.toneCurve()[r.point], r.level, 1e-5f) << r.point;
  // The mask stops at the last centre (4 kHz) although the upper limit is higher.
  EXPECT_EQ(m.voicedMask()[4], 0.0f);   // 79.4 Hz < 88 Hz
  EXPECT_EQ(m.voicedMask()[5], 1.0f);
  EXPECT_EQ(m.voicedMask()[37], 1.0f);  // 3592 Hz
  EXPECT_EQ(m.voicedMask()[38], 0.0f);  // 4032 Hz

  // No band centres: curve and mask stay 0, the figures are copied.
  TakeAnalysis bare;
  bare.valid = true;
  bare.f0Median = 123.0f;
  const VoiceModel b = makeVoiceModel(bare);
  EXPECT_EQ(b[VoiceModel::kValid], 1.0f);
  EXPECT_EQ(b[VoiceModel::kF0Median], 123.0f);
  for (int i = 8; i < VoiceModel::kSize; ++i) EXPECT_EQ(b[i], 0.0f);
}

TakeAnalysis classesOf(std::size_t frames, FrameClass c) {
  TakeAnalysis a;
  a.frameLength = 4096;
  a.hop = 2048;
  a.frameClasses.assign(frames, classByte(c));
  return a;
}

TEST(AnalysisActiveLoudness, SteadySignalsMatchIntegratedLoudness) {
  // On a steady signal the power mean of the active blocks is the gated
  // integrated loudness: nothing falls under either gate.
  const double rate = 48000.0;
  const std::size_t n = 6 * 48000;
  const TakeAnalysis active = classesOf((n - 4096) / 2048 + 1, FrameClass::Unvoiced);
  for (double hz : {100.0, 1000.0, 6000.0}) {
    std::vector<float> x(n);
    for (std::size_t k = 0; k < n; ++k) x[k] = static_cast<float>(0.2 * std::sin(2.0 * std::numbers::pi * hz * k / rate));
    EXPECT_NEAR(activeLoudness(active, x, rate), zd::test::ebur128Integrated(x, rate), 0.05) << hz;
  }
}

TEST(AnalysisActiveLoudness, NoActiveBlockGivesMinusThirty) {
  const double rate = 48000.0;
  const std::vector<float> x(6 * 48000, 0.25f);
  EXPECT_EQ(activeLoudness(classesOf(139, FrameClass::Breath), x, rate), -30.0f);
  EXPECT_EQ(activeLoudness(classesOf(139, FrameClass::Silent), x, rate), -30.0f);
  const std::vector<float> shortBuffer(19199, 0.25f);  // under 400 ms
  EXPECT_EQ(activeLoudness(classesOf(139, FrameClass::Voiced), shortBuffer, rate), -30.0f);
}

}  // namespace
}  // namespace zd::analysis
