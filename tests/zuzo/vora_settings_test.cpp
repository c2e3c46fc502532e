// The Vora settings rule: the table's rows, and one table of values as the runner stores
// them, as the prepare stages read them and as the plug-in state restores them, with the
// peak ceiling that follows a target.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zuzo/VoraSettings.hpp"

namespace zd::prep {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(VoraSettings, EveryRowKeepsItsDefaultAndItsFallbacksInRange) {
  const Settings defaults;
  for (int i = 0; i < kControlCount; ++i) {
    const ControlRule& r = kControlRules[i];
    SCOPED_TRACE(r.name);
    EXPECT_LT(r.lowest, r.highest);
    EXPECT_EQ(defaults.*kControlFields[i], r.byDefault);
    for (float v : {r.byDefault, r.notANumber}) {
      EXPECT_GE(v, r.lowest);
      EXPECT_LE(v, r.highest);
    }
    // A default goes through every reader unchanged, and the card shows and sends it back.
    EXPECT_EQ(runnerValue(r, r.byDefault), r.byDefault);
    EXPECT_EQ(stageValue(r, r.byDefault), r.byDefault);
    EXPECT_EQ(heldInRange(r, r.byDefault), r.byDefault);
    const Control c = static_cast<Control>(i);
    EXPECT_EQ(sentValue(c, shownValue(c, r.byDefault)), r.byDefault);
  }
  // The controls' defaults: 100 % for four amounts, 75 % de-breath, -18 LUFS.
  EXPECT_EQ(shownValue(Control::cleanup, defaults.cleanup), 100.0f);
  EXPECT_EQ(shownValue(Control::debreath, defaults.debreath), 75.0f);
  EXPECT_EQ(shownValue(Control::targetLufs, defaults.targetLufs), -18.0f);
}

struct ValueCase {
  float in;
  float runner;    // as the runner stores it
  float stage;     // as the prepare stages read it
  float restored;  // as the plug-in state restores it; a NaN never reaches that reader
};

void expectRule(Control c, const ValueCase& v) {
  const ControlRule& r = ruleOf(c);
  SCOPED_TRACE(::testing::Message() << r.name << " " << v.in);
  EXPECT_EQ(runnerValue(r, v.in), v.runner);
  EXPECT_EQ(stageValue(c, v.in), v.stage);
  if (!std::isnan(v.in)) {
    EXPECT_EQ(heldInRange(r, v.in), v.restored);
  }
  Settings s;
  s.*fieldOf(c) = v.in;
  EXPECT_EQ(normalizedSettings(s).*fieldOf(c), v.runner);
}

TEST(VoraSettings, AmountsAsEachReaderBringsThemIntoRange) {
  // The runner rounds to 0.001 (halves away from zero) and keeps nothing under 0.0005; the
  // stages take an amount under half a percent as off and do not round.
  const ValueCase amounts[] = {
      // in       runner   stage    restored
      {0.0f,     0.0f,    0.0f,    0.0f},
      {0.0004f,  0.0f,    0.0f,    0.0004f},
      {0.0005f,  0.001f,  0.0f,    0.0005f},
      {0.003f,   0.003f,  0.0f,    0.003f},
      {0.005f,   0.005f,  0.005f,  0.005f},
      {0.0125f,  0.013f,  0.0125f, 0.0125f},
      {0.75f,    0.75f,   0.75f,   0.75f},
      {1.2345f,  1.235f,  1.2345f, 1.2345f},
      {1.5f,     1.5f,    1.5f,    1.5f},
      {2.0f,     1.5f,    1.5f,    1.5f},
      {kInf,     1.5f,    1.5f,    1.5f},
      {-0.2f,    0.0f,    0.0f,    0.0f},
      {-kInf,    0.0f,    0.0f,    0.0f},
      {kNaN,     0.0f,    0.0f,    kNaN},
  };
  for (Control c : {Control::cleanup, Control::level, Control::deess, Control::demud})
    for (const ValueCase& v : amounts) expectRule(c, v);

  // De-breath follows the same rule except at the stages, where only a negative amount is off.
  const ValueCase breath[] = {
      {0.0004f,  0.0f,    0.0004f, 0.0004f},
      {0.003f,   0.003f,  0.003f,  0.003f},
      {1.2345f,  1.235f,  1.2345f, 1.2345f},
      {2.0f,     1.5f,    1.5f,    1.5f},
      {-0.2f,    0.0f,    0.0f,    0.0f},
      {kNaN,     0.0f,    0.0f,    kNaN},
  };
  for (const ValueCase& v : breath) expectRule(Control::debreath, v);
}

TEST(VoraSettings, TargetsAndTheCeilingTheyGive) {
  // The runner rounds to 0.1 dB; a NaN target is the standard -18 for the runner and the
  // stages alike. The ceiling is target + 16 dB within -6..-1, from the target the stage uses.
  const struct {
    ValueCase v;
    float ceiling;
  } targets[] = {
      //  in        runner   stage    restored    ceiling
      {{-18.0f,   -18.0f,  -18.0f,  -18.0f},   -2.0f},
      {{-20.0f,   -20.0f,  -20.0f,  -20.0f},   -4.0f},
      {{-21.0f,   -21.0f,  -21.0f,  -21.0f},   -5.0f},
      {{-23.0f,   -23.0f,  -23.0f,  -23.0f},   -6.0f},
      {{-14.0f,   -14.0f,  -14.0f,  -14.0f},   -1.0f},
      {{-17.96f,  -18.0f,  -17.96f, -17.96f},  -1.96f},
      {{-14.25f,  -14.3f,  -14.25f, -14.25f},  -1.0f},
      {{-29.96f,  -30.0f,  -29.96f, -29.96f},  -6.0f},
      {{-30.0f,   -30.0f,  -30.0f,  -30.0f},   -6.0f},
      {{-30.01f,  -30.0f,  -30.0f,  -30.0f},   -6.0f},
      {{-35.0f,   -30.0f,  -30.0f,  -30.0f},   -6.0f},
      {{-kInf,    -30.0f,  -30.0f,  -30.0f},   -6.0f},
      {{-10.0f,   -10.0f,  -10.0f,  -10.0f},   -1.0f},
      {{-5.0f,    -10.0f,  -10.0f,  -10.0f},   -1.0f},
      {{kInf,     -10.0f,  -10.0f,  -10.0f},   -1.0f},
      {{kNaN,     -18.0f,  -18.0f,  kNaN},     -2.0f},
  };
  for (const auto& t : targets) {
    expectRule(Control::targetLufs, t.v);
    // -17.96 + 16 is not exact in float; every other sum is.
    EXPECT_NEAR(peakCeilingDb(stageValue(Control::targetLufs, t.v.in)), t.ceiling, 1e-5f) << t.v.in;
  }
  // Between -22 and -17 the ceiling follows the target; -17.3 is not exact in float.
  EXPECT_NEAR(peakCeilingDb(-17.3f), -1.3f, 1e-5f);
  // A target that is not a number, shown as it is, gives the highest ceiling, never a NaN.
  EXPECT_EQ(peakCeilingDb(kNaN), -1.0f);
}

}  // namespace
}  // namespace zd::prep
