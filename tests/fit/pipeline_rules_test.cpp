// The value rules of the fit pipeline's later stages: dynamic band placement, the compressor
// targets and make-up, the de-esser target, saturation and output gain, the breath trim search
// and the FX send calibration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "fit/PipelineRules.hpp"

namespace zd::fit {
namespace {

TEST(FitPipeline, DynamicBandsFollowThePlanBandsWithinTheirRanges) {
  struct Case {
    float body, mud, band1;
  };
  for (const Case& c : {Case{150.0f, 240.0f, 262.5f}, Case{100.0f, 150.0f, 200.0f}, Case{500.0f, 240.0f, 650.0f},
                        Case{120.0f, 400.0f, 400.0f}}) {
    EXPECT_FLOAT_EQ(dynamicBand1Frequency(c.body, c.mud), c.band1) << c.body << " / " << c.mud;
  }
  EXPECT_FLOAT_EQ(dynamicBand2Frequency(2000.0f), 2500.0f);
  EXPECT_FLOAT_EQ(dynamicBand2Frequency(3500.0f), 3500.0f);
  EXPECT_FLOAT_EQ(dynamicBand2Frequency(6000.0f), 4800.0f);
}

TEST(FitPipeline, DeEsserTargetComesFromAValidReferenceHeldTo8To22) {
  EXPECT_FLOAT_EQ(deEsserTarget(true, 30.0f, 14.0f), 22.0f);
  EXPECT_FLOAT_EQ(deEsserTarget(true, 5.0f, 14.0f), 8.0f);
  EXPECT_FLOAT_EQ(deEsserTarget(true, 12.0f, 14.0f), 12.0f);
  EXPECT_FLOAT_EQ(deEsserTarget(false, 30.0f, 14.0f), 14.0f);
}

TEST(CompFit, IntensityScalesOnlyTheLimitOnItsSide) {
  EXPECT_FLOAT_EQ(compressionIntensity(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(compressionIntensity(1.0f), 1.7f);
  EXPECT_FLOAT_EQ(compressionIntensity(-1.0f), 0.5f);
  // Genre figures base 6, lower 3, upper 8; crest 12 dB: (6 - 5.5 + 6) = 6.5 dB wanted.
  struct Case {
    float crest, density, wanted;
  };
  const Case cases[] = {
      {12.0f, 0.0f, 6.5f},        // d = 0: the plain clamp
      {30.0f, 0.0f, 8.0f},        // above the upper limit
      {0.0f, 0.0f, 3.0f},         // 0.5 dB, below the lower limit
      {30.0f, 1.0f, 8.0f * 1.7f}, // d = 1: the upper limit grows by 1.7
      {0.0f, 1.0f, 3.0f},         // ... and the lower one stays
      {0.0f, -1.0f, 1.5f},        // d = -1: the lower limit halves
      {12.0f, -1.0f, 3.25f},      // and the wanted amount with it
  };
  for (const Case& c : cases) {
    const float k = compressionIntensity(c.density);
    EXPECT_FLOAT_EQ(comp1WantedReduction(6.0f, 3.0f, 8.0f, c.crest, k), c.wanted) << c.crest << ", " << c.density;
  }
}

TEST(CompFit, MakeupIsTheLossHeldTo0To18AndPerDbAtLeastHalfADb) {
  EXPECT_FLOAT_EQ(makeupFromLoss(-20.0f, -18.0f), 0.0f);  // the compressor raised loudness
  EXPECT_FLOAT_EQ(makeupFromLoss(-10.0f, -35.0f), 18.0f);
  EXPECT_FLOAT_EQ(makeupFromLoss(-18.0f, -21.5f), 3.5f);
  EXPECT_FLOAT_EQ(makeupPerDb(3.0f, 0.2f), 6.0f);
  EXPECT_FLOAT_EQ(makeupPerDb(3.0f, 2.0f), 1.5f);
}

TEST(CompFit, SpreadTargetFromAValidReferenceThenTheDensityFactor) {
  EXPECT_FLOAT_EQ(comp2SpreadTarget(true, 12.0f, 5.0f), 8.0f);
  EXPECT_FLOAT_EQ(comp2SpreadTarget(true, 1.0f, 5.0f), 2.5f);
  EXPECT_FLOAT_EQ(comp2SpreadTarget(false, 12.0f, 5.0f), 5.0f);
  EXPECT_FLOAT_EQ(comp2DensityFactor(1.0f), 0.3f);
  EXPECT_FLOAT_EQ(comp2DensityFactor(-1.0f), -0.4f);
}

TEST(OutputLevelFit, AirToneCornerAndOutputGainEdges) {
  EXPECT_FLOAT_EQ(saturationAir(8999.0f, 0.3f), 0.0f);
  EXPECT_FLOAT_EQ(saturationAir(9000.0f, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(saturationToneCorner(4000.0f), 2800.0f);
  EXPECT_FLOAT_EQ(saturationToneCorner(7000.0f), 3850.0f);
  EXPECT_FLOAT_EQ(saturationToneCorner(10000.0f), 4500.0f);
  struct Case {
    float loudness, gain;
  };
  for (const Case& c : {Case{-50.0f, 24.0f}, Case{-18.0f, 0.0f}, Case{10.0f, -24.0f}, Case{-30.0f, 12.0f}}) {
    EXPECT_FLOAT_EQ(outputGainFor(c.loudness), c.gain) << c.loudness;
  }
}

TEST(SpaceStage, SendsMoveWithDistanceAndCalibrateWithinTheirRange) {
  EXPECT_FLOAT_EQ(movedSend(-20.0f, 1.0f, 3.0f), -17.0f);
  EXPECT_FLOAT_EQ(movedSend(-100.0f, 1.0f, 2.0f), -100.0f);
  EXPECT_FLOAT_EQ(movedSend(-12.0f, -1.0f, 2.0f), -14.0f);
  EXPECT_FLOAT_EQ(movedSend(-99.0f, 1.0f, 3.0f), -99.0f);
  // wanted + dry - wet
  EXPECT_FLOAT_EQ(calibratedSend(-20.0f, -18.0f, -28.0f), -10.0f);
  EXPECT_FLOAT_EQ(calibratedSend(-40.0f, -18.0f, 12.0f), -60.0f);  // -70
  EXPECT_FLOAT_EQ(calibratedSend(0.0f, -18.0f, -38.0f), 12.0f);    // +20
  EXPECT_FLOAT_EQ(calibratedSend(-99.0f, -18.0f, -28.0f), -100.0f);
}

// A compressor 2 model: below 0 dB each dB of threshold takes 0.2 LU off an 8 LU spread and
// adds 0.25 dB of mean reduction.
Comp2Point modelComp2(float t) { return {std::max(0.0f, -0.25f * t), 8.0f + 0.2f * std::min(t, 0.0f)}; }

TEST(CompFit, ThresholdBisectionEndsWithin70Over1024OfTheCrossing) {
  for (const float crossing : {-50.0f, -12.3f, -0.5f}) {
    const float t = bisectThreshold([&](float x) { return x < crossing; });
    EXPECT_NEAR(t, crossing, 70.0f / 1024.0f + 1e-4f) << crossing;
  }
  // Never reaching the wanted amount ends at the range's ends.
  EXPECT_NEAR(bisectThreshold([](float) { return true; }), 0.0f, 70.0f / 512.0f);
  EXPECT_NEAR(bisectThreshold([](float) { return false; }), -70.0f, 70.0f / 512.0f);
}

TEST(CompFit, SpreadSearchKeepsItsThresholdWhenTheReductionIsWithinBounds) {
  int calls = 0;
  const auto at = [&](float t) {
    ++calls;
    return modelComp2(t);
  };
  // 5 LU wanted: threshold -15, reduction 3.75 dB, inside 1..6.
  const Comp2Search inside = searchComp2Threshold(at, 5.0f, 1.0f, 6.0f);
  EXPECT_FALSE(inside.bounded);
  EXPECT_EQ(calls, 10);  // nine halvings and the evaluation: no second search
  EXPECT_NEAR(inside.threshold, -15.0f, 0.07f);
  EXPECT_NEAR(inside.at.spread, 5.0f, 0.02f);

  // Bounds 1..2 dB: the reduction of 3.75 is too much, so the upper bound's threshold (-8) wins.
  const Comp2Search capped = searchComp2Threshold(at, 5.0f, 1.0f, 2.0f);
  EXPECT_TRUE(capped.bounded);
  EXPECT_NEAR(capped.threshold, -8.0f, 0.07f);
  EXPECT_NEAR(capped.at.reduction, 2.0f, 0.02f);
  // Bounds 5..6 dB: too little, the lower bound's threshold (-20).
  const Comp2Search raised = searchComp2Threshold(at, 5.0f, 5.0f, 6.0f);
  EXPECT_TRUE(raised.bounded);
  EXPECT_NEAR(raised.threshold, -20.0f, 0.07f);
}

// A trial whose breaths fall by `slope` dB per dB of trim from a base reading.
struct LinearTrial {
  float base = -40.0f;
  float slope = 1.0f;
  std::vector<float>* tried = nullptr;
  float operator()(float t) const {
    if (tried != nullptr) tried->push_back(t);
    return base - slope * t;
  }
};

TEST(BreathStage, NoTrialsWhenTheBreathsAreLowEnoughOrNotMeasurable) {
  for (const float measured : {-20.0f, -17.0f, -99.0f, -98.0f}) {
    std::vector<float> tried;
    const BreathTrim r = searchBreathTrim(measured, 18.0f, LinearTrial{-40.0f, 1.0f, &tried});
    EXPECT_TRUE(tried.empty()) << measured;
    EXPECT_EQ(r.trim, 0.0f);
  }
}

TEST(BreathStage, AnUnmeasurableBaseTrimsByTheMissingDistance) {
  std::vector<float> tried;
  const BreathTrim r = searchBreathTrim(-10.0f, 18.0f, LinearTrial{-99.0f, 0.0f, &tried});
  EXPECT_EQ(tried.size(), 1u);
  EXPECT_FLOAT_EQ(r.trim, 8.0f);
  EXPECT_FLOAT_EQ(searchBreathTrim(-2.0f, 26.0f, LinearTrial{-99.0f, 0.0f}).trim, 14.0f);
}

TEST(BreathStage, AFullTrimStillTooLoudStopsAt14) {
  // Breaths 4 dB under the voice that a trim barely moves.
  std::vector<float> tried;
  const BreathTrim r = searchBreathTrim(-4.0f, 18.0f, LinearTrial{-40.0f, 0.1f, &tried});
  EXPECT_EQ(r.trim, 14.0f);
  EXPECT_EQ(tried, (std::vector<float>{0.0f, 14.0f}));
  EXPECT_NEAR(r.landing, -5.4f, 1e-4f);
}

TEST(BreathStage, BisectionFindsTheSmallestTrimOnAGridOf14Over128) {
  // out(t) = M - slope * t; the trim wanted is (Wd + M) / slope.
  struct Case {
    float measured, slope;
  };
  for (const Case& c : {Case{-10.0f, 1.0f}, Case{-12.3f, 0.8f}, Case{-5.0f, 1.3f}, Case{-16.6f, 1.0f}}) {
    std::vector<float> tried;
    const BreathTrim r = searchBreathTrim(c.measured, 18.0f, LinearTrial{-40.0f, c.slope, &tried});
    const float exact = (18.0f + c.measured) / c.slope;
    SCOPED_TRACE(c.measured);
    EXPECT_EQ(tried.size(), 9u);
    EXPECT_GE(r.trim, exact - 1e-4f);  // far enough
    EXPECT_LT(r.trim, exact + 14.0f / 64.0f + 1e-4f);
    const double steps = r.trim / 0.109375;
    EXPECT_NEAR(steps, std::round(steps), 1e-6);
    EXPECT_LE(r.landing, -18.0f + 1e-4f);
    EXPECT_NEAR(r.landing, c.measured - c.slope * r.trim, 1e-3f);
  }
}

}  // namespace
}  // namespace zd::fit
