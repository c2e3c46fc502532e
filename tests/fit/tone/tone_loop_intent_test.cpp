// The intent controls' tone target on the third-octave centres.
#include <gtest/gtest.h>

#include "fit/tone/IntentToneCurve.hpp"

namespace zd {
namespace {

TEST(ToneLoopIntentCurve, PointsOfToneAndDistance) {
  struct Point {
    // Index of a third-octave centre: 0 is 100 Hz, 10 is 1 kHz and 23 the last.
    int k;
    // At tone 1 this is the octaves from 1 kHz, so 100 Hz gives log2(0.1) = -3.3219. The octave
    // count stops at 4 before scaling: tone -0.5 gives -2 at point 23, and distance 0.5 adds
    // -0.75.
    float db;
  };
  struct Case {
    const char* name;
    // Initialised in the order tone, density, distance.
    fit::IntentOffsets intent;
    std::vector<Point> points;
  };
  const Case cases[] = {
      {"tone tilts about 1 kHz", {1.0f, 0.0f, 0.0f},
       {{0, -3.3219f}, {3, -2.3219f}, {10, 0.0f}, {13, 1.0f}, {20, 3.3219f}, {22, 4.0f}, {23, 4.0f}}},
      {"tone is held at 1", {2.5f, 0.0f, 0.0f}, {{0, -3.3219f}, {23, 4.0f}}},
      {"distance pulls presence and air down", {0.0f, 0.0f, 1.0f},
       {{12, 0.0f}, {13, -2.0f}, {17, -2.0f}, {18, -1.0f}, {19, -1.0f}, {20, -1.5f}, {23, -1.5f}, {0, 0.0f}}},
      {"negative distance lifts them", {0.0f, 0.0f, -3.0f}, {{15, 2.0f}, {19, 1.0f}, {21, 1.5f}}},
      {"both add", {-0.5f, 0.0f, 0.5f}, {{0, 1.66095f}, {16, -2.0f}, {23, -2.75f}}},
      {"density alone gives a flat curve", {0.0f, 0.5f, 0.0f}, {{0, 0.0f}, {16, 0.0f}, {23, 0.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float curve[kThirdOctavePoints];
    // Must stop the test on false, since the curve is then left unset. Density alone still returns
    // true.
    ASSERT_TRUE(fit::intentToneCurve(&c.intent, curve));
    for (const Point& p : c.points) EXPECT_NEAR(curve[p.k], p.db, 1e-4f) << "point " << p.k;
  }
}

TEST(ToneLoopIntentCurve, NeutralIntentGivesNoCurve) {
  float curve[kThirdOctavePoints] = {};
  // A marker that shows a refused call writes nothing.
  curve[5] = 7.0f;
  const fit::IntentOffsets nearlyNeutral{0.005f, -0.005f, 0.004f};
  EXPECT_FALSE(fit::intentToneCurve(&nearlyNeutral, curve));
  EXPECT_FALSE(fit::intentToneCurve(nullptr, curve));
  EXPECT_EQ(curve[5], 7.0f);
  // One control past the threshold is enough.
  const fit::IntentOffsets justOver{0.0f, 0.0f, 0.006f};
  EXPECT_TRUE(fit::intentToneCurve(&justOver, curve));
}

}  // namespace
}  // namespace zd
