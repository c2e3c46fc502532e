// The front end of the fitted chain: its start values from the take's analysis, and the fit
// pipeline's renders of trim, low cut, hum notches, cleanup expander, rider and plosive guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "chain/front/Cleanup.hpp"
#include "chain/Controls.hpp"
#include "chain/Overrides.hpp"
#include "chain/StageSetup.hpp"
#include "fit/FitMeasureTakes.hpp"
#include "fit/dynamics/FrontEndFit.hpp"
#include "fit/presets/GenreProfiles.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
constexpr double kRate = 48000.0;

// A take with a pitch, levels and a flat spectrum on a few band centres; the lows under the
// voice 30 dB down, so the low-end check does not raise the cut.
analysis::TakeAnalysis pitchedTake() {
  analysis::TakeAnalysis take;
  take.voiceLoudness = -20.0f;
  take.voiceLevel = -22.0f;
  take.noiseLevel = -70.0f;
  take.f0Median = 200.0f;
  take.f0P10 = 150.0f;
  take.f0P5 = 130.0f;
  take.loudnessSpread = 10.0f;
  take.bandCentres = {40.0f, 60.0f, 80.0f, 120.0f, 160.0f, 240.0f, 1000.0f};
  take.longTermSpectrum.assign(take.bandCentres.size(), -30.0f);
  take.toneSpectrum.assign(take.bandCentres.size(), 0.0f);
  return take;
}

const fit::GenreProfile& pop() { return fit::genreProfileFor(1); }

TEST(FrontEndFit, TrimBringsTheVoiceToMinus20WithinItsLimits) {
  const struct {
    float loudness, trim;
  } cases[] = {{-70.0f, 40.0f}, {-5.0f, -15.0f}, {15.0f, -30.0f}, {-32.5f, 12.5f}};
  for (const auto& c : cases) {
    analysis::TakeAnalysis take = pitchedTake();
    take.voiceLoudness = c.loudness;
    chain::Settings s;
    const fit::FrontEndLevels levels = fit::setFrontEndStart(take, pop(), 0.0f, kRate, s);
    EXPECT_EQ(s[idx::kInputTrim], c.trim) << c.loudness;
    EXPECT_EQ(levels.voiceAfterTrim, take.voiceLevel + c.trim);
    EXPECT_EQ(levels.noiseAfterTrim, take.noiseLevel + c.trim);
  }
}

TEST(FrontEndFit, LowCutFollowsThePitchEstimatesAndTheLowEndCheck) {
  const zd::fit::GenreStyle& style = pop().style;
  struct Case {
    const char* name;
    bool pitch;
    bool centres;
    float rumbleDb;  // the long-term spectrum's level everywhere
    float lowPitch;
    float cut;
  };
  // With pitch: L = max(0.6 x 200, 150) = 150, F = max(0.55 x 200, 130) = 130.
  const float pitched = std::min(
      std::max(std::min(0.82f * 130.0f, 150.0f * style.lowCutFactor), style.lowCutLowerBound), style.lowCutUpperBound);
  // Without: L = 110, F = 99.
  const float unpitched =
      std::min(std::max(std::min(81.18f, 110.0f * style.lowCutFactor), style.lowCutLowerBound), style.lowCutUpperBound);
  const Case cases[] = {
      {"pitched, quiet lows", true, true, -30.0f, 130.0f, pitched},
      {"pitched, lows within 18 dB", true, true, -17.0f, 130.0f,
       std::max(std::min(style.lowCutUpperBound, 0.85f * 130.0f), pitched)},
      {"no pitch, quiet lows", false, true, -30.0f, 99.0f, unpitched},
      {"no pitch, no band centres", false, false, -30.0f, 99.0f,
       std::max(std::min(style.lowCutUpperBound, 0.85f * 99.0f), unpitched)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    analysis::TakeAnalysis take = pitchedTake();
    if (!c.pitch) take.f0Median = take.f0P5 = take.f0P10 = 0.0f;
    std::fill(take.longTermSpectrum.begin(), take.longTermSpectrum.end(), c.rumbleDb);
    if (!c.centres) take.bandCentres.clear();
    chain::Settings s;
    const fit::FrontEndLevels levels = fit::setFrontEndStart(take, pop(), 0.0f, kRate, s);
    EXPECT_FLOAT_EQ(levels.lowPitch, c.lowPitch);
    const float* band = s.eqBand(idx::kLowCutBand);
    EXPECT_FLOAT_EQ(band[idx::kEqFrequency], c.cut);
    EXPECT_EQ(band[idx::kEqOn], 1.0f);
    EXPECT_EQ(band[idx::kEqType], 3.0f);
    EXPECT_EQ(band[idx::kEqQ], 0.7071f);
    EXPECT_EQ(band[idx::kEqSlope], style.lowCutSlope);
  }
  ASSERT_NE(pitched, std::max(std::min(style.lowCutUpperBound, 0.85f * 130.0f), pitched)) << "the raise must show";
  ASSERT_NE(unpitched, std::max(std::min(style.lowCutUpperBound, 0.85f * 99.0f), unpitched));
}

TEST(FrontEndFit, SpectrumIsReadLinearlyInLog2FrequencyAndHeldAtTheEnds) {
  const std::vector<float> centres = {100.0f, 200.0f, 400.0f};
  const std::vector<float> values = {0.0f, 10.0f, -10.0f};
  EXPECT_FLOAT_EQ(fit::spectrumAt(centres, values, 50.0f), 0.0f);
  EXPECT_FLOAT_EQ(fit::spectrumAt(centres, values, 100.0f), 0.0f);
  EXPECT_NEAR(fit::spectrumAt(centres, values, 141.42136f), 5.0f, 1e-4);
  EXPECT_FLOAT_EQ(fit::spectrumAt(centres, values, 200.0f), 10.0f);
  EXPECT_NEAR(fit::spectrumAt(centres, values, 200.0f * std::exp2(0.25f)), 5.0f, 1e-4);
  EXPECT_FLOAT_EQ(fit::spectrumAt(centres, values, 9000.0f), -10.0f);
  EXPECT_EQ(fit::spectrumAt({}, {}, 100.0f), 0.0f);
}

TEST(FrontEndFit, HighCutIsSetOff) {
  for (const double rate : {8000.0, 48000.0, 96000.0}) {
    chain::Settings s;
    fit::setFrontEndStart(pitchedTake(), pop(), 0.0f, rate, s);
    const float* band = s.eqBand(idx::kHighCutBand);
    EXPECT_EQ(band[idx::kEqOn], 0.0f);
    EXPECT_EQ(band[idx::kEqType], 4.0f);
    EXPECT_FLOAT_EQ(band[idx::kEqFrequency], static_cast<float>(std::min(0.45 * rate, 20000.0)));
    EXPECT_EQ(band[idx::kEqQ], 0.7071f);
    EXPECT_EQ(band[idx::kEqSlope], 12.0f);
  }
}

TEST(FrontEndFit, CleanupAndRiderFollowTheLevelsAndTheSpread) {
  const zd::fit::GenreStyle& style = pop().style;
  struct Case {
    const char* name;
    float noise;   // noiseLevel; the voice level is -22 and the trim 0
    float spread;  // loudness spread (LU)
    float density;
    float threshold, range, riderRange, gate;
  };
  // V' = -22. Noise -70: a = -44 >= b = -64, so the threshold is a.
  // Noise -30: a = -44 < b = -24: min(V' - 12, b) = -34; within 18 dB: the range halved.
  const Case cases[] = {
      {"spread 5", -70.0f, 5.0f, 0.0f, -22.0f - style.cleanupThresholdBelowVoice, style.cleanupRange,
       style.riderRangeScale, std::min(std::max(-64.0f, -40.0f), -32.0f)},
      {"spread 25", -70.0f, 25.0f, 0.0f, -22.0f - style.cleanupThresholdBelowVoice, style.cleanupRange,
       2.0f * style.riderRangeScale, std::min(std::max(-64.0f, -48.0f), -32.0f)},
      {"density 1", -70.0f, 5.0f, 1.0f, -22.0f - style.cleanupThresholdBelowVoice, style.cleanupRange * 1.3f,
       style.riderRangeScale * 1.3f, -40.0f},
      {"noise near the voice", -30.0f, 15.0f, -1.0f, -34.0f, style.cleanupRange * 0.7f * 0.5f,
       1.5f * 0.7f * style.riderRangeScale, std::min(std::max(-24.0f, -22.0f - 18.0f - 4.0f), -32.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    analysis::TakeAnalysis take = pitchedTake();
    take.noiseLevel = c.noise;
    take.loudnessSpread = c.spread;
    chain::Settings s;
    const fit::FrontEndLevels levels = fit::setFrontEndStart(take, pop(), c.density, kRate, s);
    EXPECT_FLOAT_EQ(s[idx::kCleanupThreshold], c.threshold);
    EXPECT_EQ(s[idx::kCleanupRatio], 2.0f);
    EXPECT_FLOAT_EQ(s[idx::kCleanupRange], c.range);
    EXPECT_EQ(s[idx::kRiderTarget], -20.0f);
    EXPECT_FLOAT_EQ(s[idx::kRiderRange], c.riderRange);
    EXPECT_FLOAT_EQ(s[idx::kRiderGate], c.gate);
    EXPECT_EQ(s[idx::kRiderSpeed], style.riderSpeed);
    EXPECT_FLOAT_EQ(levels.spreadFactor, std::clamp(0.05f * c.spread + 0.5f, 1.0f, 1.5f));
  }
}

TEST(FrontEndFit, MakeupCarryWidensTheExpanderRangeUpTo24) {
  chain::Settings s;
  s[idx::kCleanupRange] = 6.0f;
  const struct {
    float carry, range;
  } cases[] = {{-5.0f, 6.0f}, {0.0f, 6.0f}, {4.0f, 6.0f + 0.85f * 4.0f}, {40.0f, 24.0f}};
  for (const auto& c : cases) {
    chain::Cleanup cleanup;
    cleanup.prepare(1, kRate, 1.5f);
    chain::setCleanup(cleanup, s, chain::Controls{}, chain::Overrides{}, c.carry);
    EXPECT_FLOAT_EQ(cleanup.range, c.range) << c.carry;
  }
}

// Settings for a render: no trim, no notches, a 100 Hz low cut of 12 dB per octave.
chain::Settings renderSettings() {
  chain::Settings s;
  s[idx::kChainOn] = 1.0f;
  s[idx::kInputTrim] = 0.0f;
  s.eqBand(idx::kLowCutBand)[idx::kEqFrequency] = 100.0f;
  s.eqBand(idx::kLowCutBand)[idx::kEqSlope] = 12.0f;
  s[idx::kHumCount] = 0.0f;
  s[idx::kCleanupThreshold] = -90.0f;
  s[idx::kCleanupRatio] = 2.0f;
  s[idx::kCleanupRange] = 6.0f;
  s[idx::kRiderTarget] = -20.0f;
  s[idx::kRiderRange] = 0.0f;
  s[idx::kRiderGate] = -80.0f;
  s[idx::kRiderSpeed] = 300.0f;
  return s;
}

double rmsDb(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

TEST(FrontEndFit, FilteredCopyHasTheLowCutsButterworthResponse) {
  // A second-order Butterworth high-pass at fc: |H(f)|^2 = 1 / (1 + (fc/f)^4).
  for (const double hz : {50.0, 100.0, 1000.0}) {
    SCOPED_TRACE(hz);
    const std::vector<float> x = test::sine(96000, hz, 0.25, kRate);
    std::vector<float> w = x;
    fit::FrontEndCopies copies;
    fit::renderFrontEnd(w, renderSettings(), kRate, 480, 0.0f, copies);
    const double expected = -10.0 * std::log10(1.0 + std::pow(100.0 / hz, 4.0));
    EXPECT_NEAR(rmsDb(copies.filtered, 48000, 96000) - rmsDb(x, 48000, 96000), expected, 0.05);
  }
}

TEST(FrontEndFit, RenderKeepsTheTimingOfItsCopies) {
  const std::vector<float> x = test::sine(48000, 1000.0, 0.25, kRate);
  chain::Settings s = renderSettings();
  s[idx::kInputTrim] = -6.0f;
  std::vector<float> w = x;
  fit::FrontEndCopies copies;
  fit::renderFrontEnd(w, s, kRate, 480, 0.0f, copies);
  const float gain = static_cast<float>(std::pow(10.0, -6.0 / 20.0));

  // The delayed dry copy is the trimmed take one expander look-ahead late.
  const auto lc = static_cast<std::size_t>(std::lround(0.0015 * kRate));
  ASSERT_EQ(copies.delayedDry.size(), x.size());
  for (std::size_t i = 0; i < lc; ++i) ASSERT_EQ(copies.delayedDry[i], 0.0f);
  for (std::size_t i = lc; i < x.size(); i += 101) ASSERT_FLOAT_EQ(copies.delayedDry[i], x[i - lc] * gain) << i;
  EXPECT_EQ(copies.levels.peaks.size(), x.size() / 48);

  // The rider's look-ahead is removed, the expander's is kept: the rendered take is the trimmed
  // one through the low cut, lc samples late, and it ends in the rider's zeros. The low cut's
  // response at 1 kHz is the analogue Butterworth's at the bilinear-warped frequencies.
  const int lr = copies.riderLookahead;
  EXPECT_EQ(lr, std::lround(0.025 * kRate));
  ASSERT_EQ(w.size(), x.size());
  for (std::size_t i = x.size() - static_cast<std::size_t>(lr); i < x.size(); ++i) ASSERT_EQ(w[i], 0.0f);
  const double wc = std::tan(std::numbers::pi * 100.0 / kRate);
  const double wf = std::tan(std::numbers::pi * 1000.0 / kRate);
  const std::complex<double> jw(0.0, wf / wc);
  const std::complex<double> h = jw * jw / (jw * jw + std::sqrt(2.0) * jw + 1.0);
  double err = 0.0, ref = 0.0;
  for (std::size_t i = 24000; i < 40000; ++i) {
    const double phase = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i - lc) / kRate;
    const double expected = gain * 0.25 * std::abs(h) * std::sin(phase + std::arg(h));
    err += (w[i] - expected) * (w[i] - expected);
    ref += expected * expected;
  }
  EXPECT_LT(10.0 * std::log10(err / ref), -60.0);
}

TEST(FrontEndFit, PlosiveGuardRendersOnlyWhenItCutsAndReleasesTheDryCopy) {
  // All frames silent: the guard's fit finds no vowels and sets no depth, so nothing renders.
  const analysis::TakeAnalysis silent = test::classedTake(40, analysis::FrameClass::Silent);
  const std::vector<float> x = test::sine(48000, 100.0, 0.5, kRate);
  std::vector<float> w = x;
  std::vector<float> dry = x;
  chain::Settings s;
  EXPECT_FALSE(fit::plosiveGuardStage(silent, w, dry, s, kRate, 480, 120.0f));
  EXPECT_LE(s[idx::kPlosiveRange], 0.0f);
  EXPECT_EQ(w, x);
  EXPECT_EQ(dry.capacity(), 0u);

  // Voiced frames: a depth is set and the guard renders over the working copy.
  const analysis::TakeAnalysis voiced = test::classedTake(40, analysis::FrameClass::Voiced);
  std::vector<float> pops = test::sine(96000, 900.0, 0.05, kRate);
  for (std::size_t start = 4800; start + 2400 < pops.size(); start += 19200) {
    for (std::size_t i = 0; i < 2400; ++i) {
      pops[start + i] += static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 40.0 * i / kRate));
    }
  }
  w = pops;
  dry = pops;
  chain::Settings v;
  const bool rendered = fit::plosiveGuardStage(voiced, w, dry, v, kRate, 480, 120.0f);
  ASSERT_GT(v[idx::kPlosiveRange], 0.0f);
  EXPECT_TRUE(rendered);
  EXPECT_EQ(dry.capacity(), 0u);
  EXPECT_NE(w, pops);
}

}  // namespace
}  // namespace zd
