// Compressor: the static curve of every kind of model through the whole path, the exact unity
// gain, the automatic make-up from the key histogram and its learner, the learner's restart
// rule, analysis while off, the mic's level change at the key, switch-on, and what prepare keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "CompTesting.hpp"
#include "suite/input/GateHissTesting.hpp"
#include "suite/comp/Comp.hpp"

namespace {

using namespace racktest;
using zd::suite::Comp;
using zd::suite::ParamBlock;
constexpr double kFs = 48000.0;

struct CurveCase {
  const char* name;
  float model;
  float ratio;
  float knee;     // the control
  float range;
  float threshold;
  double levelDb; // the sine's peak
  // The curve the model turns the controls into.
  double effRatio;
  double effKnee;
  double variMuC;
  double boost;   // dB added to the level
};

class CompStaticCurve : public testing::TestWithParam<CurveCase> {};

// A steady 1 kHz sine: peak and RMS detectors both read its peak level (RMS power + 3 dB).
TEST_P(CompStaticCurve, SteadyLevelChangeFollowsTheCurve) {
  const CurveCase& c = GetParam();
  ParamBlock b = compOn(c.threshold, c.ratio, c.knee);
  b[idx::compModel] = c.model;
  b[idx::compRange] = c.range;
  Comp comp;
  comp.prepare(kFs);
  comp.setParameters(b, true);
  const std::vector<float> in = sine(1000.0, dbToAmplitude(c.levelDb), 72000);
  const std::vector<float> out = runComp(comp, in);
  const std::size_t at = 48000, n = 24000;
  const double change = rmsDb(out.data() + at, n) - rmsDb(in.data() + at, n);
  const double expected =
      -referenceReduction(c.levelDb - c.threshold + c.boost, c.effRatio, c.effKnee, c.variMuC, c.range);
  EXPECT_NEAR(change, expected, 0.3) << c.name << " at " << c.levelDb << " dB";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Models, CompStaticCurve, testing::Values(
    CurveCase{"CleanVcaUnderKnee",   0, 4, 6, 40, -30, -40, 4, 6, 0, 0},
    CurveCase{"CleanVcaInKneeLow",   0, 4, 6, 40, -30, -32, 4, 6, 0, 0},
    CurveCase{"CleanVcaAtThreshold", 0, 4, 6, 40, -30, -30, 4, 6, 0, 0},
    CurveCase{"CleanVcaInKneeHigh",  0, 4, 6, 40, -30, -28, 4, 6, 0, 0},
    CurveCase{"CleanVcaAbove",       0, 4, 6, 40, -30, -10, 4, 6, 0, 0},
    CurveCase{"Opto2aKneeAdded",     2, 4, 0, 40, -30, -34, 4, 10, 0, 0},
    CurveCase{"Opto2aInKnee",        2, 4, 0, 40, -30, -30, 4, 10, 0, 0},
    CurveCase{"Opto2aAbove",         2, 4, 0, 40, -30, -15, 4, 10, 0, 0},
    CurveCase{"VariMuNear",          6, 4, 0, 40, -30, -26, 4, 0, 8, 0},
    CurveCase{"VariMuFar",           6, 4, 0, 40, -30, -8, 4, 0, 8, 0},
    CurveCase{"VariMuWiderKnee",     6, 4, 8, 40, -30, -20, 4, 0, 12, 0},
    CurveCase{"Fet76AllButtonsLow",  1, 20, 0, 40, -30, -36, 14, 11, 0, 3},
    CurveCase{"Fet76AllButtons",     1, 20, 0, 40, -30, -12, 14, 11, 0, 3},
    CurveCase{"DistressKnee",        7, 4, 0, 40, -30, -28, 4, 24.0 * std::pow(4.0, -0.7), 0, 0},
    CurveCase{"LimitNoRange",        0, 20, 0, 40, -40, -10, 100, 0, 0, 0},
    CurveCase{"LimitRange10",        0, 20, 0, 10, -40, -10, 100, 0, 0, 0},
    CurveCase{"Range10UnderItsKnee", 0, 4, 0, 10, -40, -32, 4, 0, 0, 0}),
    [](const testing::TestParamInfo<CurveCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST(Comp, RangeTenKeepsTheReductionUnderTenDb) {
  ParamBlock b = compOn(-60.0f, 20.0f, 0.0f);
  b[idx::compRange] = 10.0f;
  Comp comp;
  comp.prepare(kFs);
  comp.setParameters(b, true);
  const std::vector<float> in = sine(1000.0, 1.0, 48000);
  runComp(comp, in);
  EXPECT_LT(comp.gainReduction, 10.0f);
  EXPECT_GT(comp.gainReduction, 9.9f);
}

// Under the threshold with no make-up the gain is exactly 1: the output is the input, bit for bit.
TEST(Comp, UnderTheThresholdTheAudioPassesBitForBit) {
  ParamBlock b = compOn(-20.0f, 4.0f, 0.0f);
  Comp comp;
  comp.prepare(kFs);
  comp.setParameters(b, true);
  runComp(comp, sine(1000.0, 0.01, 4800));  // past the switch-on fade
  const std::vector<float> in = sine(440.0, 0.01, 9600);
  const std::vector<float> out = runComp(comp, in);
  EXPECT_TRUE(sameBits(out.data(), in.data(), in.size()));
}

// A tone whose key level sits at the middle of its histogram bin.
constexpr double kToneDb = -20.5;
constexpr float kThreshold = -30.0f;

ParamBlock autoMakeupBlock() {
  ParamBlock b = compOn(kThreshold, 4.0f, 6.0f);
  b[idx::compAutomk] = 1.0f;
  return b;
}

// The level above the bin that the make-up assumes for a peak detector at comp_rel 120 ms:
// crest 3.5 + 1 + 0.9 f + 1.3 f + 0.3, f = log2(120 / 60) / log2(1000 / 60).
double peakOffset() {
  const double f = std::log2(2.0) / std::log2(1000.0 / 60.0);
  return 3.5 + 1.0 + 0.9 * f + 1.3 * f + 0.3;
}

// Off, the compressor only listens (the learner needs processed audio), so the prediction
// stands on the default scale; switched on, it starts from that make-up at once.
TEST(CompAutoMakeup, ZeroUntilASecondOfKeyThenTheCurveAtTheBinTimesTheDefaultScale) {
  Comp comp;
  comp.prepare(kFs);
  comp.setParameters(autoMakeupBlock(), false);
  const std::vector<float> tone = sine(1000.0, dbToAmplitude(kToneDb), 43200);  // 0.9 s
  runComp(comp, tone);
  EXPECT_EQ(comp.autoMakeupDb, 0.0f);
  runComp(comp, sine(1000.0, dbToAmplitude(kToneDb), 81600));  // to 2.6 s
  const double predicted = referenceReduction(kToneDb + peakOffset() - kThreshold, 4.0, 6.0, 0.0, 40.0);
  EXPECT_NEAR(comp.predictedReduction, predicted, 0.6);
  EXPECT_NEAR(comp.autoMakeupDb, 1.14 * predicted, 0.6);
  // What the gain applies rises toward it at 2.5 dB a second of key from the first second.
  EXPECT_GT(comp.autoMakeupHeard, 0.0f);
  EXPECT_LE(comp.autoMakeupHeard, 2.5f * 1.6f + 0.01f);
  comp.setParameters(autoMakeupBlock(), true);
  EXPECT_EQ(comp.makeupNow, comp.autoMakeupHeard);
  runComp(comp, sine(1000.0, dbToAmplitude(kToneDb), 6 * 48000));
  EXPECT_EQ(comp.autoMakeupHeard, comp.autoMakeupDb);
}

struct DetectorCase {
  const char* name;
  float model;
  float detector;   // 0 the model's, 1 peak, 2 RMS
  double knee;      // the model's knee add plus the control's 6 dB
  double crest;     // the allowance of the detector in use
  bool peak;
  double scale;     // before anything is learnt
};

class CompAutoMakeupDetector : public testing::TestWithParam<DetectorCase> {};

// The detector in use picks the crest allowance, the peak terms and the starting scale.
TEST_P(CompAutoMakeupDetector, PredictionUsesTheDetectorInUse) {
  const DetectorCase& c = GetParam();
  ParamBlock b = autoMakeupBlock();
  b[idx::compModel] = c.model;
  b[idx::compDet] = c.detector;
  Comp comp;
  comp.prepare(kFs);
  comp.setParameters(b, true);
  runComp(comp, sine(1000.0, dbToAmplitude(kToneDb), 100800));
  const double f = std::log2(2.0) / std::log2(1000.0 / 60.0);
  const double offset = c.crest + 1.0 + 0.9 * f + (c.peak ? 1.3 * f + 0.3 : 0.0);
  const double predicted = referenceReduction(kToneDb + offset - kThreshold, 4.0, c.knee, 0.0, 40.0);
  EXPECT_NEAR(comp.predictedReduction, predicted, 0.6);
  EXPECT_NEAR(comp.autoMakeupDb, c.scale * predicted, 0.6);
}

INSTANTIATE_TEST_SUITE_P(Detectors, CompAutoMakeupDetector,
                         testing::Values(DetectorCase{"CleanVcaAsModel", 0, 0, 6, 3.5, true, 1.14},
                                         DetectorCase{"CleanVcaRms", 0, 2, 6, 0.0, false, 1.07},
                                         DetectorCase{"Opto2aAsModel", 2, 0, 16, 0.0, false, 1.07},
                                         DetectorCase{"Opto2aPeak", 2, 1, 16, 3.5, true, 1.14},
                                         DetectorCase{"Vca160AsModel", 4, 0, 6, -0.5, false, 1.07}),
                         [](const testing::TestParamInfo<DetectorCase>& i) { return std::string(i.param.name); });

// The histogram counts key levels over -65 dB and within 40 dB of its peak, which falls 1 dB
// per second: 45 dB under a loud passage, a quiet tone counts after about 5 s.
TEST(CompAutoMakeup, HistogramGateFollowsItsFallingPeak) {
  Comp comp;
  comp.prepare(kFs);
  comp.setParameters(autoMakeupBlock(), false);
  runComp(comp, sine(1000.0, dbToAmplitude(-10.0), 48000));
  const int quietBin = static_cast<int>(std::floor(-55.0 + 94.0 + 0.25));
  runComp(comp, sine(1000.0, dbToAmplitude(-55.0 + 0.25), 4 * 48000));
  EXPECT_EQ(comp.histogram[quietBin], 0.0f);
  runComp(comp, sine(1000.0, dbToAmplitude(-55.0 + 0.25), 3 * 48000));
  EXPECT_GT(comp.histogram[quietBin], 1.0f);
  // Under -65 dB nothing counts, however long.
  const int silentBin = static_cast<int>(std::floor(-70.0 + 94.0 + 0.5));
  runComp(comp, sine(1000.0, dbToAmplitude(-70.0 + 0.5), 3 * 48000));
  EXPECT_EQ(comp.histogram[silentBin], 0.0f);
}

// The sine's crest is lower than the prediction assumes, so it is compressed less than
// predicted: the learner moves the scale down toward what it measures.
TEST(CompAutoMakeup, LearnerNarrowsTheGapBetweenMeasuredAndPredicted) {
  Comp comp;
  comp.prepare(kFs);
  comp.setParameters(autoMakeupBlock(), true);
  runComp(comp, sine(1000.0, dbToAmplitude(kToneDb), 38400));
  EXPECT_EQ(comp.learnedScale, 0.0f);  // nothing before 1 s of qualifying audio
  runComp(comp, sine(1000.0, dbToAmplitude(kToneDb), 2 * 48000));  // the first prediction comes at 2 s
  EXPECT_GT(comp.learnedScale, 0.0f);
  runComp(comp, sine(1000.0, dbToAmplitude(kToneDb), 4 * 48000 + 9600));
  ASSERT_GT(comp.learnCount, static_cast<int64_t>(Comp::kLearnMatureSeconds * kFs / Comp::kUpdateInterval));
  ASSERT_GT(comp.meanOutPower, 0.0);
  const double measured = 10.0 * std::log10(comp.meanInPower / comp.meanOutPower);
  // What the sine really loses: the curve at its own peak level.
  EXPECT_NEAR(measured, referenceReduction(kToneDb - kThreshold, 4.0, 6.0, 0.0, 40.0), 0.5);
  EXPECT_GE(comp.learnedScale, 0.8f);
  EXPECT_LE(comp.learnedScale, 2.0f);
  EXPECT_LT(comp.learnedScale, 1.1f);
  const double before = std::fabs(1.14 * comp.predictedReduction - measured);
  const double after = std::fabs(comp.learnedScale * comp.predictedReduction - measured);
  EXPECT_LT(after, before - 1.0);
  EXPECT_NEAR(comp.autoMakeupDb, comp.learnedScale * comp.predictedReduction, 1e-3);
}

struct RestartCase {
  const char* name;
  std::size_t index;
  float value;
  bool restarts;
};

class CompLearnerRestart : public testing::TestWithParam<RestartCase> {};

TEST_P(CompLearnerRestart, OnlyTheCurveSettingsRestartTheLearner) {
  const RestartCase& c = GetParam();
  Comp comp;
  comp.prepare(kFs);
  ParamBlock b = autoMakeupBlock();
  comp.setParameters(b, true);
  runComp(comp, sine(1000.0, dbToAmplitude(kToneDb), 8 * 48000));
  ASSERT_GT(comp.learnedScale, 0.0f);
  const int64_t count = comp.learnCount;
  const float scale = comp.learnedScale;
  b[c.index] = c.value;
  comp.setParameters(b, true);
  if (c.restarts) {
    EXPECT_EQ(comp.learnCount, 0);
    EXPECT_EQ(comp.meanInPower, 0.0);
    EXPECT_EQ(comp.scaleAnchor, scale);
  } else {
    EXPECT_EQ(comp.learnCount, count);
  }
  EXPECT_EQ(comp.learnedScale, scale);  // what was learnt stays either way
}

INSTANTIATE_TEST_SUITE_P(Settings, CompLearnerRestart,
                         testing::Values(RestartCase{"Threshold", idx::compThr, -25.0f, true},
                                         RestartCase{"Ratio", idx::compRatio, 6.0f, true},
                                         RestartCase{"KeyLowCut", idx::compSchp, 150.0f, true},
                                         RestartCase{"Mix", idx::compMix, 50.0f, false},
                                         RestartCase{"Makeup", idx::compMakeup, 3.0f, false},
                                         RestartCase{"Colour", idx::compColor, 60.0f, false}),
                         [](const testing::TestParamInfo<RestartCase>& i) { return std::string(i.param.name); });

struct ColourCase {
  const char* name;
  float model;
  float ratio;
  float colour;     // the control, %
  double amount;    // the share the colour stage applies
  double even;
  double odd;
};

class CompColour : public testing::TestWithParam<ColourCase> {};

// Under the threshold the colour stage alone shapes the sine: (even + odd u) u^2 on the
// 4 kHz low-passed signal u gives a second harmonic of even A^2 / 2 and a third of odd A^3 / 4.
TEST_P(CompColour, HarmonicsFollowTheModelsCoefficients) {
  const ColourCase& c = GetParam();
  ParamBlock b = compOn(0.0f, c.ratio, 0.0f);
  b[idx::compModel] = c.model;
  b[idx::compColor] = c.colour;
  Comp comp;
  comp.prepare(kFs);
  comp.setParameters(b, true);
  const double a = 0.2;
  const std::vector<float> out = runComp(comp, sine(1000.0, a, 48000));
  // The second-order Butterworth low-pass at 4 kHz by its bilinear closed form.
  const double warp = std::tan(M_PI * 1000.0 / kFs) / std::tan(M_PI * 4000.0 / kFs);
  const double u = a / std::sqrt(1.0 + std::pow(warp, 4.0));
  const std::size_t at = 24000, n = 24000;
  auto harmonic = [&](double hz) {
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(out[at + i]) * std::polar(1.0, -2.0 * M_PI * hz * i / kFs);
    return 2.0 * std::abs(sum) / static_cast<double>(n);
  };
  EXPECT_NEAR(20.0 * std::log10(harmonic(2000.0)), 20.0 * std::log10(c.amount * std::fabs(c.even) * u * u / 2.0), 0.3);
  EXPECT_NEAR(20.0 * std::log10(harmonic(3000.0)), 20.0 * std::log10(c.amount * std::fabs(c.odd) * u * u * u / 4.0), 0.3);
}

INSTANTIATE_TEST_SUITE_P(Models, CompColour,
                         testing::Values(ColourCase{"Opto2a", 2, 4, 50, 0.5, 0.28, -0.12},
                                         ColourCase{"Fet76", 1, 4, 50, 0.5, 0.06, -0.7},
                                         ColourCase{"Fet76AllButtons", 1, 20, 50, 0.8, 0.06, -0.7}),
                         [](const testing::TestParamInfo<ColourCase>& i) { return std::string(i.param.name); });

// Off, the compressor's own process analyses the key and leaves the audio alone.
TEST(CompOff, ProcessAnalysesTheKeyAndLeavesTheAudio) {
  Comp comp;
  comp.prepare(kFs);
  comp.setParameters(autoMakeupBlock(), false);
  const std::vector<float> in = sine(1000.0, dbToAmplitude(kToneDb), 3 * 48000);
  const std::vector<float> out = runComp(comp, in);
  EXPECT_TRUE(sameBits(out.data(), in.data(), in.size()));
  EXPECT_GT(comp.histogramTotal, 1.5f);
  EXPECT_GT(comp.autoMakeupDb, 0.0f);
}

// Through the driver the rack only listens while nothing is on; switched on afterwards, the
// compressor starts at its make-up, mix and colour without a glide.
TEST(CompOff, SwitchedOnAfterListeningTheMakeupIsInPlace) {
  ParamBlock b = autoMakeupBlock();
  b[idx::compOn] = 0.0f;
  LookaheadRack r(b, 1349);
  r.render(sine(1000.0, dbToAmplitude(kToneDb), 8 * 48000));  // the make-up heard has risen to it
  Comp& comp = r.rack.comp();
  ASSERT_GT(comp.autoMakeupDb, 5.0f);
  b[idx::compOn] = 1.0f;
  b[idx::compMix] = 70.0f;
  b[idx::compColor] = 40.0f;
  r.rack.setParameters(b);
  EXPECT_NEAR(comp.makeupNow, comp.autoMakeupDb, 0.05f);
  EXPECT_FLOAT_EQ(comp.mixNow, 0.7f);
  EXPECT_FLOAT_EQ(comp.colourNow, 0.4f);
  // Already on, a change glides.
  b[idx::compMix] = 20.0f;
  r.rack.setParameters(b);
  EXPECT_FLOAT_EQ(comp.mixNow, 0.7f);
  EXPECT_FLOAT_EQ(comp.mixTarget, 0.2f);
}

// The mic's gain raises the key; the rack tells the compressor, whose histogram keeps its levels
// as they were before the mic while the prediction moves up at once.
TEST(CompMicShift, MicGainRaisesThePredictionAndLeavesTheBins) {
  ParamBlock b = autoMakeupBlock();
  b[idx::micOn] = 1.0f;
  LookaheadRack r(b, 1349);
  Comp& comp = r.rack.comp();
  r.render(sine(1000.0, dbToAmplitude(kToneDb), 3 * 48000));
  const float* h = comp.histogram;
  const auto bin = std::max_element(h, h + Comp::kHistogramBins) - h;
  const float predicted = comp.predictedReduction;
  const float makeup = comp.makeupTarget;
  ASSERT_GT(predicted, 1.0f);
  b[idx::micGain] = 6.0f;
  r.rack.setParameters(b);
  EXPECT_NEAR(comp.keyLevelShift, 6.0f, 0.5f);
  EXPECT_GT(comp.predictedReduction, predicted + 3.0f);
  EXPECT_GT(comp.makeupTarget, makeup + 3.0f);
  r.render(sine(1000.0, dbToAmplitude(kToneDb), 3 * 48000));
  EXPECT_EQ(std::max_element(h, h + Comp::kHistogramBins) - h, bin);
}

TEST(CompLifecycle, PrepareKeepsTheHistogramAndTheLearnerAndClearsTheRunningState) {
  Comp comp;
  comp.prepare(kFs);
  comp.setParameters(autoMakeupBlock(), true);
  runComp(comp, sine(1000.0, dbToAmplitude(kToneDb), 10 * 48000));
  const float total = comp.histogramTotal;
  const float scale = comp.learnedScale;
  const float peak = comp.histogramPeak;
  ASSERT_GT(scale, 0.0f);
  const int64_t count = comp.learnCount;
  const double meanIn = comp.meanInPower;
  comp.prepare(44100.0);
  comp.setParameters(autoMakeupBlock(), true);  // as the rack applies its settings again
  EXPECT_EQ(comp.histogramTotal, total);
  EXPECT_EQ(comp.learnedScale, scale);
  EXPECT_EQ(comp.histogramPeak, peak);
  EXPECT_EQ(comp.learnCount, count);
  EXPECT_EQ(comp.meanInPower, meanIn);
  EXPECT_EQ(comp.gainReduction, 0.0f);
  EXPECT_EQ(comp.keyPower, 0.0f);
  EXPECT_EQ(comp.keyHighPass.z1, 0.0);
}

}  // namespace
