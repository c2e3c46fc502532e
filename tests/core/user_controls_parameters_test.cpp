// The user's controls and EQ adjustments read from the parameter values: each parameter lands in
// its field, scaled or rounded as the records carry it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "chain/Controls.hpp"
#include "core/ControlParams.hpp"
#include "core/ParamRows.hpp"
#include "core/Parameters.hpp"
#include "core/ZandrelPlugin.hpp"

namespace {

using zd::chain::Controls;
using zd::chain::EqAdjust;

// Gives a full set of kParamCount values, so the readers can index any parameter, and a test can
// change one entry and know the rest are at their defaults.
std::vector<float> defaults() {
  std::vector<float> v(zd::kParamCount);
  for (uint32_t i = 0; i < zd::kParamCount; ++i) v[i] = zd::parameterDefault(i);
  return v;
}

// Comparing whole records as bytes covers every field at once, including those the case tables
// below leave out. A default changed in the parameter table but not in the record, or the other
// way round, fails here.
TEST(UserControlsParameters, TheParameterDefaultsGiveTheRecordsDefaults) {
  const std::vector<float> values = defaults();
  const Controls read = zd::controlsFromParameters(values.data());
  const Controls fresh;
  EXPECT_EQ(std::memcmp(&read, &fresh, sizeof(Controls)), 0);
  EqAdjust adjust;  // every field must be written
  for (int b = 0; b < EqAdjust::kBands; ++b) {
    // A field the reader skipped would keep its 7 and differ from the fresh record. Starting from
    // a default record would hide the omission.
    adjust.onMode[b] = adjust.typeOrSlope[b] = adjust.dynamicsOff[b] = 7;
    adjust.frequencyShift[b] = adjust.gainOffset[b] = adjust.qShift[b] = 7.0f;
  }
  zd::eqAdjustFromParameters(values.data(), adjust);
  const EqAdjust zero;
  EXPECT_EQ(std::memcmp(&adjust, &zero, sizeof(EqAdjust)), 0);
}

// Percent parameters arrive divided by 100, so 150 becomes 1.5, while the decibel offsets pass
// through unscaled, so -4.5 stays -4.5. Each case changes one parameter from the defaults.
TEST(UserControlsParameters, EachControlParameterSetsItsField) {
  struct Case {
    uint32_t index;
    float value;
    // Returning double lets float and integer fields share one table.
    std::function<double(const Controls&)> field;
    double want;
  };
  const Case cases[] = {
      {3, 150.0f, [](const Controls& c) { return c.toneAmount; }, 1.5},
      {4, 37.0f, [](const Controls& c) { return c.intentFactor; }, 0.37},
      {5, 200.0f, [](const Controls& c) { return c.deEssFactor; }, 2.0},
      {6, -4.5f, [](const Controls& c) { return c.airOffsetDb; }, -4.5},
      {7, 0.0f, [](const Controls& c) { return c.saturationFactor; }, 0.0},
      {8, 120.0f, [](const Controls& c) { return c.repairAmount; }, 1.2},
      {9, 50.0f, [](const Controls& c) { return c.riderRangeScale; }, 0.5},
      {10, 80.0f, [](const Controls& c) { return c.plateSendFactor; }, 0.8},
      {11, 175.0f, [](const Controls& c) { return c.echoSendFactor; }, 1.75},
      {13, -7.25f, [](const Controls& c) { return c.outputOffsetDb; }, -7.25},
      {12, 2.5f, [](const Controls& c) { return c.echoDivisionMode; }, 3},  // rounded half away
      {12, 7.4f, [](const Controls& c) { return c.echoDivisionMode; }, 7},
      {16, 0.5f, [](const Controls& c) { return c.shelfSwitch; }, 0},      // on only above 0.5
      {16, 0.6f, [](const Controls& c) { return c.shelfSwitch; }, 1},
      {60, 0.0f, [](const Controls& c) { return c.cutGate; }, 0},
      {60, 0.51f, [](const Controls& c) { return c.cutGate; }, 1},
  };
  for (const Case& c : cases) {
    std::vector<float> values = defaults();
    values[c.index] = c.value;
    // The tolerance is for scaled values such as 0.37, which a float cannot hold exactly.
    EXPECT_NEAR(c.field(zd::controlsFromParameters(values.data())), c.want, 1e-6)
        << "parameter " << c.index << " = " << c.value;
  }
}

// Band 0 takes parameters 17 to 19 and band 7 takes 56 to 58: on, type and frequency only. The
// bands between take six each, in the order on, type, frequency, gain, Q, dynamics, starting at 20
// + 6 x (band - 1). For band 3 that start is 32, so its gain is 32 + 3 = 35.
TEST(UserControlsParameters, EachEqParameterSetsItsBandFieldAndTheCutBandsHaveNoOthers) {
  struct Case {
    uint32_t index;
    float value;
    int band;
    std::function<double(const EqAdjust&, int)> field;
    double want;
  };
  // These pick one field of a given band, so a table row can name the field it expects to change.
  const auto on = [](const EqAdjust& e, int b) { return e.onMode[b]; };
  const auto type = [](const EqAdjust& e, int b) { return e.typeOrSlope[b]; };
  const auto freq = [](const EqAdjust& e, int b) { return e.frequencyShift[b]; };
  const auto gain = [](const EqAdjust& e, int b) { return e.gainOffset[b]; };
  const auto q = [](const EqAdjust& e, int b) { return e.qShift[b]; };
  const auto dyn = [](const EqAdjust& e, int b) { return e.dynamicsOff[b]; };
  const Case cases[] = {
      {17, 2.0f, 0, on, 2},      {18, 3.0f, 0, type, 3},    {19, -0.75f, 0, freq, -0.75},
      {20, 1.0f, 1, on, 1},      {21, 4.0f, 1, type, 4},    {22, 0.5f, 1, freq, 0.5},
      {23, -6.5f, 1, gain, -6.5}, {24, 1.25f, 1, q, 1.25},  {25, 1.0f, 1, dyn, 1},
      {32, 2.0f, 3, on, 2},      {35, 9.5f, 3, gain, 9.5},  {43, 3.0f, 4, dyn, 3},
      {50, 1.0f, 6, on, 1},      {51, 2.0f, 6, type, 2},    {52, -1.5f, 6, freq, -1.5},
      {53, 12.0f, 6, gain, 12},  {54, -0.5f, 6, q, -0.5},   {55, 2.0f, 6, dyn, 2},
      {56, 1.0f, 7, on, 1},      {57, 4.0f, 7, type, 4},    {58, 2.0f, 7, freq, 2},
      {21, 2.5f, 1, type, 3},    {57, 1.4f, 7, type, 1},  // list values rounded half away
  };
  for (const Case& c : cases) {
    std::vector<float> values = defaults();
    values[c.index] = c.value;
    EqAdjust e;
    zd::eqAdjustFromParameters(values.data(), e);
    EXPECT_NEAR(c.field(e, c.band), c.want, 1e-6) << "parameter " << c.index << " = " << c.value;
    // No other field of any band moved.
    EqAdjust other = e;
    const EqAdjust untouched;
    // All six fields of the case's band go back to their defaults, so the byte comparison that
    // follows is about the other bands. A parameter landing in the wrong band shows up there.
    other.onMode[c.band] = untouched.onMode[c.band];
    other.typeOrSlope[c.band] = untouched.typeOrSlope[c.band];
    other.frequencyShift[c.band] = untouched.frequencyShift[c.band];
    other.gainOffset[c.band] = untouched.gainOffset[c.band];
    other.qShift[c.band] = untouched.qShift[c.band];
    other.dynamicsOff[c.band] = untouched.dynamicsOff[c.band];
    EXPECT_EQ(std::memcmp(&other, &untouched, sizeof(EqAdjust)), 0) << "parameter " << c.index;
  }

  // The cut bands carry no gain, Q or dynamics whatever sits in the parameters around them.
  std::vector<float> values = defaults();
  // Sets the whole EQ range, so a cut band that read its gain, Q or dynamics from a neighbour's
  // parameter would pick up a 3 instead of 0.
  for (uint32_t i = 17; i <= 58; ++i) values[i] = 3.0f;
  EqAdjust e;
  zd::eqAdjustFromParameters(values.data(), e);
  for (int band : {0, 7}) {
    EXPECT_EQ(e.gainOffset[band], 0.0f);
    EXPECT_EQ(e.qShift[band], 0.0f);
    EXPECT_EQ(e.dynamicsOff[band], 0);
    // The slope does come through as 3, which shows that the values reached the cut bands and that
    // the zeros above are not just an unread record.
    EXPECT_EQ(e.typeOrSlope[band], 3);
  }
}

// Goes through the plugin's own stored values instead of a local array, so it checks that
// setParameterValue and the two read methods agree on the same indices.
TEST(UserControlsParameters, ThePluginReadsItsCurrentParameterValues) {
  // createPlugin returns a pointer to the framework's base class, hence the cast. The unique_ptr
  // owns the instance and deletes it when the test ends.
  std::unique_ptr<DISTRHO::ZandrelPlugin> plugin(static_cast<DISTRHO::ZandrelPlugin*>(DISTRHO::createPlugin()));
  plugin->setParameterValue(7, 40.0f);
  plugin->setParameterValue(12, 4.0f);
  // Band 4 starts at 20 + 6 x 3 = 38 and gain is its fourth parameter, so 41 lands in
  // gainOffset[4].
  plugin->setParameterValue(41, -3.0f);  // Box gain adjust
  const Controls c = plugin->readControls();
  // The percentage is divided, 40 to 0.4, so it is compared with float tolerance. The gain below
  // is carried unscaled and can be compared exactly.
  EXPECT_FLOAT_EQ(c.saturationFactor, 0.4f);
  EXPECT_EQ(c.echoDivisionMode, 4);
  EqAdjust e;
  plugin->readEqAdjust(e);
  EXPECT_EQ(e.gainOffset[4], -3.0f);
}

}  // namespace
