// The breath trial: the ducked copy through the trim, the low cut, the
// expander, the rider and both compressors, measured with the first
// measurement's marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/front/Cleanup.hpp"
#include "chain/front/Rider.hpp"
#include "chain/Settings.hpp"
#include "chain/front/SlopeFilter.hpp"
#include "dsp/dynamics/CompressorCore.hpp"
#include "fit/output/BreathMeasure.hpp"
#include "fit/output/BreathTrial.hpp"
#include "fit/measure/CompFitMeasures.hpp"
#include "tests/fit/FitMeasureTakes.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::analysis::FrameClass;
using zd::analysis::TakeAnalysis;
using zd::chain::Settings;
using zd::fit::BreathMarks;
using zd::fit::BreathTrialContext;

constexpr double kRate = 48000.0;
// The context's block size and the reference's own blocks both come from this, as the two renders
// are compared for exact equality.
constexpr int kBlock = 256;

// Phrases of a 220 Hz voice at -18 dB RMS, each after a pause on a -75 dB floor
// and a noise breath `breathUnderDb` under the voice; classes given by construction.
struct BreathyVoice {
  TakeAnalysis take;
  std::vector<float> samples;
};

// Eight phrases of 4 + 6 + 30 frames give 320 frames and 657408 samples, about 13.7 s. The classes
// are laid down first and each sample is then written from its frame's class, so the two can't
// drift apart.
BreathyVoice breathyVoice(float breathUnderDb) {
  constexpr int kPhrases = 8;
  constexpr int kPause = 4, kBreath = 6, kVoiced = 30;
  BreathyVoice v;
  v.take.sampleRate = kRate;
  v.take.frameLength = 4096;
  v.take.hop = 2048;
  for (int p = 0; p < kPhrases; ++p) {
    v.take.frameClasses.insert(v.take.frameClasses.end(), kPause, zd::analysis::classByte(FrameClass::Silent));
    v.take.frameClasses.insert(v.take.frameClasses.end(), kBreath, zd::analysis::classByte(FrameClass::Breath));
    v.take.frameClasses.insert(v.take.frameClasses.end(), kVoiced, zd::analysis::classByte(FrameClass::Voiced));
  }
  // (4096 - 2048) / 2: a frame owns the hop in the middle of its window, so frame f starts at
  // sample 1024 + 2048 f. The 1024 added at the end completes the last window: 319 * 2048 + 4096 =
  // 657408.
  const std::size_t offset = 1024;
  const std::size_t n = offset + v.take.frameClasses.size() * 2048 + 1024;
  const std::vector<float> noise = zd::test::whiteNoise(n, std::sqrt(3.0));  // RMS 1
  // Harmonics 1..8 at 1/h: RMS of the sum is sqrt(sum 1/(2 h^2)).
  double harmonicPower = 0.0;
  for (int h = 1; h <= 8; ++h) harmonicPower += 0.5 / (h * h);
  const double voiceGain = std::pow(10.0, -18.0 / 20.0) / std::sqrt(harmonicPower);
  const double breathGain = std::pow(10.0, (-18.0 - breathUnderDb) / 20.0);
  const double floorGain = std::pow(10.0, -75.0 / 20.0);
  v.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t frame = i < offset ? 0 : (i - offset) / 2048;
    // Samples before the first middle take frame 0's class. The last 1024 lie past the last frame
    // and get 0, neither Breath nor Voiced, so they stay on the floor.
    const std::uint8_t c = frame < v.take.frameClasses.size() ? v.take.frameClasses[frame] : 0;
    double x = floorGain * noise[i];
    if (c == zd::analysis::classByte(FrameClass::Breath)) x = breathGain * noise[i];
    if (c == zd::analysis::classByte(FrameClass::Voiced)) {
      const double phase = 2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / kRate;
      double s = 0.0;
      for (int h = 1; h <= 8; ++h) s += std::sin(h * phase) / h;
      x = voiceGain * s;
    }
    v.samples[i] = static_cast<float>(x);
  }
  return v;
}

// The expander threshold and the rider gate, both -50 dB, lie between the floor (-73.5 dB after
// the 1.5 dB trim) and the breaths (-31.5 dB when 15 dB under the voice). Even a 12 dB duck leaves
// the breaths at -43.5 dB.
Settings trialSettings() {
  Settings s;
  s[idx::kInputTrim] = 1.5f;
  s[idx::kCleanupThreshold] = -50.0f;
  s[idx::kCleanupRatio] = 2.0f;
  s[idx::kRiderTarget] = -18.0f;
  s[idx::kRiderRange] = 4.0f;
  s[idx::kRiderGate] = -50.0f;
  s[idx::kRiderSpeed] = 300.0f;
  s[idx::kComp1Threshold] = -12.0f;
  s[idx::kComp1Ratio] = 4.0f;
  s[idx::kComp1Knee] = 6.0f;
  s[idx::kComp1Attack] = 5.0f;
  s[idx::kComp1Release] = 80.0f;
  s[idx::kComp2Threshold] = -22.0f;
  s[idx::kComp2Ratio] = 2.0f;
  s[idx::kComp2Knee] = 4.0f;
  s[idx::kComp2Attack] = 10.0f;
  s[idx::kComp2Release] = 200.0f;
  s[idx::kComp2SlowRelease] = 600.0f;
  return s;
}

// The context holds a pointer to the caller's marks: they must outlive it, and marks filled after
// this call are seen by later trials.
BreathTrialContext contextFor(const BreathyVoice& v, const Settings& s, BreathMarks* marks) {
  BreathTrialContext c{v.samples, v.take, kRate, s};
  c.lowCutBand[idx::kEqFrequency] = 90.0f;
  c.lowCutBand[idx::kEqSlope] = 18.0f;
  c.expanderRange = 6.0f;
  c.blockSize = kBlock;
  c.marks = marks;
  return c;
}

// Runs a stage in place over consecutive blocks. The callers' lambdas capture the stage by
// reference, so its state carries from block to block; the last block is cut to the samples left.
template <typename Stage>
void blocks(std::vector<float>& x, Stage&& stage) {
  for (std::size_t at = 0; at < x.size(); at += kBlock) {
    stage(x.data() + at, static_cast<int>(std::min<std::size_t>(kBlock, x.size() - at)));
  }
}

// The trial's stages run here from their own descriptions: the breath duck, the
// steady trim, an enabled low cut at its corner, the expander at the trial range,
// the rider with a 25 ms look-ahead taken back out, then comp 1 and comp 2.
std::vector<float> expectedRender(const BreathTrialContext& c, float trimDb) {
  const Settings& s = c.settings;
  std::vector<float> x = c.stageInput;
  if (trimDb > 0.0f) {
    const float low = std::pow(10.0f, -trimDb / 20.0f);
    // 0.06 s is 2880 samples, so a rising gain closes 1/2880 of its remaining gap per sample and
    // has 1/e of it left after 60 ms.
    const float step = 1.0f / static_cast<float>(static_cast<int>(0.06 * kRate));
    float g = 1.0f;
    for (std::size_t i = 0; i < x.size(); ++i) {
      // Shifts back by the 1024 samples before frame 0's middle: sample 9216 gives 8192, frame 4,
      // the first breath. The value is signed and tested for at >= 0 before the division, since -1
      // / 2048 truncates to 0 and would pass for frame 0.
      const long long at = static_cast<long long>(i) + c.take.hop / 2 - c.take.frameLength / 2;
      const bool breath = at >= 0 && static_cast<std::size_t>(at / c.take.hop) < c.take.frameClasses.size() &&
                          c.take.frameClasses[static_cast<std::size_t>(at / c.take.hop)] ==
                              zd::analysis::classByte(FrameClass::Breath);
      const float want = breath ? low : 1.0f;
      // Falls at once and rises slowly. After a 9 dB duck the gain climbs from 0.355 to about 0.76
      // in the first 60 ms, so the start of the voice after a breath is still lowered.
      g = want < g ? want : g + (want - g) * step;
      x[i] *= g;
    }
  }
  const float trim = std::pow(10.0f, s[idx::kInputTrim] / 20.0f);
  for (float& v : x) v *= trim;
  zd::chain::SlopeFilter lowCut;
  lowCut.prepare(1, kRate, true);
  lowCut.set(true, true, c.lowCutBand[idx::kEqFrequency], c.lowCutBand[idx::kEqSlope]);
  // The signal is mono, so the block's second channel is null.
  blocks(x, [&](float* p, int n) { lowCut.process(zd::AudioBlock{{p, nullptr}}, n); });
  zd::chain::Cleanup expander;
  expander.prepare(1, kRate, 1.5f);
  // The range comes from the context, not from the settings; a ratio below 1 is raised to 1.
  expander.set(s[idx::kCleanupThreshold], std::max(1.0f, s[idx::kCleanupRatio]), c.expanderRange);
  blocks(x, [&](float* p, int n) { expander.process(zd::AudioBlock{{p, nullptr}}, n); });
  zd::chain::Rider rider;
  rider.prepare(1, kRate);
  rider.setSpeed(s[idx::kRiderSpeed]);
  rider.target = s[idx::kRiderTarget];
  rider.range = s[idx::kRiderRange];
  rider.gate = s[idx::kRiderGate];
  rider.lookahead = 1200;
  blocks(x, [&](float* p, int n) { rider.process(&p, n); });
  // Drops the look-ahead's 1200 samples and pads the end with zeros, so that sample i lies under
  // the same take frame as before and the length still matches the input.
  x.erase(x.begin(), x.begin() + 1200);
  x.resize(x.size() + 1200, 0.0f);
  // The two thresholds repeat those in trialSettings; change them together.
  zd::CompressorCore comp1 = zd::fit::fitCompressor(s, zd::fit::FitCompressor::comp1, kRate, -12.0f);
  zd::CompressorCore comp2 = zd::fit::fitCompressor(s, zd::fit::FitCompressor::comp2, kRate, -22.0f);
  blocks(x, [&](float* p, int n) {
    comp1.process(&p, n);
    comp2.process(&p, n);
  });
  return x;
}

// Only the breath-to-voice figure is returned. Empty marks are filled by this call, while filled
// ones choose the breath frames, so the first call with a context decides which frames later ones
// compare.
float measured(const BreathTrialContext& c, const std::vector<float>& render) {
  float voice = 0.0f, breath = 0.0f;
  std::size_t count = 0;
  return zd::fit::measureBreaths(c.take, render, voice, breath, count, c.marks);
}

TEST(BreathFitTrial, RendersTheStagesOnTheDuckedCopy) {
  const BreathyVoice v = breathyVoice(15.0f);
  const Settings s = trialSettings();
  BreathMarks marks;
  const BreathTrialContext c = contextFor(v, s, &marks);
  measured(c, v.samples);  // fills the marks
  ASSERT_FALSE(marks.empty());
  for (const float trim : {0.0f, -3.0f, 9.0f}) {
    const std::vector<float> expected = expectedRender(c, trim);
    const std::vector<float> render = zd::fit::renderBreathTrial(c, trim);
    ASSERT_EQ(render.size(), v.samples.size());
    // Exact equality: a different order of stages, block size or rounding in either render fails
    // here.
    EXPECT_TRUE(render == expected) << "trim " << trim;
    EXPECT_EQ(zd::fit::breathTrial(c, trim), measured(c, expected)) << "trim " << trim;
  }
  // Trims of 0 and below leave the breaths alone.
  EXPECT_TRUE(zd::fit::renderBreathTrial(c, 0.0f) == zd::fit::renderBreathTrial(c, -3.0f));
}

TEST(BreathFitTrial, LargerTrimsLowerTheBreathsAgainstTheVoice) {
  const BreathyVoice v = breathyVoice(15.0f);
  const Settings s = trialSettings();
  BreathMarks marks;
  const BreathTrialContext c = contextFor(v, s, &marks);
  float voice = 0.0f, breath = 0.0f;
  std::size_t count = 0;
  const float input = zd::fit::measureBreaths(v.take, v.samples, voice, breath, count, &marks);
  ASSERT_NEAR(input, -15.0f, 0.5f);
  const BreathMarks kept = marks;

  float previous = zd::fit::breathTrial(c, 0.0f);
  // The measure returns -99 when it finds too little voice or breath, so this makes sure the
  // comparisons below start from a real figure.
  ASSERT_GT(previous, -98.0f);
  for (const float trim : {4.0f, 8.0f, 12.0f}) {
    const float figure = zd::fit::breathTrial(c, trim);
    // Each trim is 4 dB above the one before and must lower the figure by more than 2 dB; the
    // margin leaves room for the rider and compressors to win back part of the duck.
    EXPECT_LT(figure, previous - 2.0f) << "trim " << trim;
    previous = figure;
  }
  EXPECT_EQ(marks, kept);  // the trials read the marks, never refill them
}

}  // namespace
