/*
 * Checks how buildTonePlan turns the stored settings, the live controls and the per-band
 * adjustments into the final values of every equaliser band. A table of small cases drives one
 * test: a row changes a few inputs from their defaults, the plan is built from them, and a single
 * field of a single band is compared with a number worked out by hand. The second test starts from
 * a plan full of stale values and compares every field after a build from untouched defaults, so a
 * field the builder forgets to write is caught there and not in the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "chain/TonePlan.hpp"

namespace {

using namespace zd::chain;
using namespace zd::chain::idx;

// Starts out neutral, so what a row expects comes from its own setup and the rules alone. The rows
// rely on this: a further band with gain -2 must come out as -2, which holds only while the
// default tone amount leaves gains unscaled.
struct Inputs {
  Settings s;
  // The shelf switch must be on by default: the row where a further band follows its on switch
  // never sets it, and the row that sets it to 0 expects the band to be off.
  Controls c;
  // The zero defaults mean no change. One array, typeOrSlope, serves two purposes: on a middle
  // band the mode picks the filter type (2 gives a low shelf), on a cut it picks the slope (3
  // gives 36 dB/oct).
  EqAdjust a;
  // At 48 kHz the 0.45 fs limit is 21.6 kHz, above the fixed 20 kHz one. Rows about ceilings
  // therefore set 32 kHz, where 0.45 x 32000 = 14400 is the lower limit, or 96 kHz, where it is
  // 43200 and only the further bands may go past 20 kHz.
  double rate = 48000.0;
  // Returns a reference into the settings themselves, so an assignment in a setup lambda changes s
  // directly. The indices are not checked here.
  float& eq(int band, int field) { return s.eqBand(band)[field]; }
};

// One rule, checked through one output field. A rule that affects several fields needs a row for
// each: a negative tone amount has one row for the gain of 0 and another for the band being off.
struct Case {
  // Printed when the row fails, since the loop shares a single assertion and its line does not
  // tell the rows apart.
  const char* what;
  // Called once on a fresh Inputs, so rows cannot affect each other and their order does not
  // matter.
  std::function<void(Inputs&)> setup;
  // The band that is read back, which need not be the one the setup touched: the air offset has a
  // row that reads the presence band to show that nothing spills over.
  int band;
  int field;
  // Switches and types are floats too, so on is 1 and a notch is 5. For gains the order of steps
  // matters: 4 dB at tone 0.5 with an offset of -3 gives 4 x 0.5 - 3 = -1, whereas adding the
  // offset first would give 0.5.
  float expected;
};

// Expected values are worked out by hand from the rules: gain x tone amount,
// octave shifts, the frequency ceilings 0.45 fs and 20 kHz.
const Case kCases[] = {
    // Tone amount
    {"tone 2 acts as 1.5 on a middle band", [](Inputs& in) { in.eq(kBodyBand, kEqGain) = 4; in.c.toneAmount = 2; },
     kBodyBand, kEqGain, 6.0f},
    {"tone 2 acts as 1.25 on a further band",
     [](Inputs& in) { in.eq(8, kEqGain) = -4; in.eq(8, kEqOn) = 1; in.c.toneAmount = 2; }, 8, kEqGain, -5.0f},
    {"negative tone acts as 0", [](Inputs& in) { in.eq(kBodyBand, kEqGain) = 4; in.c.toneAmount = -1; },
     kBodyBand, kEqGain, 0.0f},
    {"negative tone leaves the band off", [](Inputs& in) { in.eq(kBodyBand, kEqGain) = 4; in.c.toneAmount = -1; },
     kBodyBand, kEqOn, 0.0f},
    {"dynamics follow a tone amount below 1",
     [](Inputs& in) { in.eq(kMudBand, kEqDynamics) = 6; in.c.toneAmount = 0.5f; }, kMudBand, kEqDynamics, 3.0f},
    {"dynamics are not raised above 1", [](Inputs& in) { in.eq(kMudBand, kEqDynamics) = 6; in.c.toneAmount = 1.5f; },
     kMudBand, kEqDynamics, 6.0f},
    {"dynamics alone switch a band on", [](Inputs& in) { in.eq(kMudBand, kEqDynamics) = 6; },
     kMudBand, kEqOn, 1.0f},

    // Middle-band on rule and types
    {"notch is on at gain 0", [](Inputs& in) { in.eq(kBoxBand, kEqType) = kTypeNotch; }, kBoxBand, kEqOn, 1.0f},
    {"notch never carries dynamics",
     [](Inputs& in) { in.eq(kBoxBand, kEqType) = kTypeNotch; in.eq(kBoxBand, kEqDynamics) = 6; },
     kBoxBand, kEqDynamics, 0.0f},
    {"type mode 4 makes a notch, which is on", [](Inputs& in) { in.a.typeOrSlope[kBoxBand] = 4; },
     kBoxBand, kEqOn, 1.0f},
    {"type mode 1 is a bell", [](Inputs& in) { in.eq(kLowBand, kEqType) = 2; in.a.typeOrSlope[kLowBand] = 1; },
     kLowBand, kEqType, 0.0f},
    {"type mode 2 is a low shelf", [](Inputs& in) { in.a.typeOrSlope[kLowBand] = 2; }, kLowBand, kEqType, 1.0f},
    {"type mode 3 is a high shelf", [](Inputs& in) { in.a.typeOrSlope[kLowBand] = 3; }, kLowBand, kEqType, 2.0f},
    {"type mode 4 is a notch", [](Inputs& in) { in.a.typeOrSlope[kLowBand] = 4; }, kLowBand, kEqType, 5.0f},
    {"type mode 5 keeps the settings' type",
     [](Inputs& in) { in.eq(kLowBand, kEqType) = 2; in.a.typeOrSlope[kLowBand] = 5; }, kLowBand, kEqType, 2.0f},
    {"0.005 dB band is off", [](Inputs& in) { in.eq(kPresenceBand, kEqGain) = 0.005f; }, kPresenceBand, kEqOn, 0.0f},
    {"0.005 dB band with on mode 1 is on",
     [](Inputs& in) { in.eq(kPresenceBand, kEqGain) = 0.005f; in.a.onMode[kPresenceBand] = 1; },
     kPresenceBand, kEqOn, 1.0f},
    {"on mode 2 turns an audible band off",
     [](Inputs& in) { in.eq(kPresenceBand, kEqGain) = 6; in.a.onMode[kPresenceBand] = 2; },
     kPresenceBand, kEqOn, 0.0f},
    {"settings' on switch alone does not turn a silent band on",
     [](Inputs& in) { in.eq(kPresenceBand, kEqOn) = 1; }, kPresenceBand, kEqOn, 0.0f},
    {"dynamics-off flag drops dynamics",
     [](Inputs& in) { in.eq(kMudBand, kEqDynamics) = 6; in.a.dynamicsOff[kMudBand] = 1; }, kMudBand, kEqOn, 0.0f},

    // Middle-band gain, frequency and Q
    {"air offset lands on the air band", [](Inputs& in) { in.c.airOffsetDb = 3; }, kAirBand, kEqGain, 3.0f},
    {"air offset switches the air band on", [](Inputs& in) { in.c.airOffsetDb = 3; }, kAirBand, kEqOn, 1.0f},
    {"air offset leaves presence alone", [](Inputs& in) { in.c.airOffsetDb = 3; }, kPresenceBand, kEqGain, 0.0f},
    {"gain offset is added after the tone amount",
     [](Inputs& in) { in.eq(kBodyBand, kEqGain) = 4; in.c.toneAmount = 0.5f; in.a.gainOffset[kBodyBand] = -3; },
     kBodyBand, kEqGain, -1.0f},
    {"gain is limited to +24 dB", [](Inputs& in) { in.eq(kBodyBand, kEqGain) = 20; in.c.toneAmount = 1.5f; },
     kBodyBand, kEqGain, 24.0f},
    {"gain is limited to -24 dB", [](Inputs& in) { in.a.gainOffset[kMudBand] = -40; }, kMudBand, kEqGain, -24.0f},
    {"frequency shift is in octaves",
     [](Inputs& in) { in.eq(kMudBand, kEqFrequency) = 300; in.a.frequencyShift[kMudBand] = 1; },
     kMudBand, kEqFrequency, 600.0f},
    {"Q shift is in octaves", [](Inputs& in) { in.eq(kMudBand, kEqQ) = 2; in.a.qShift[kMudBand] = -1; },
     kMudBand, kEqQ, 1.0f},
    {"Q is at most 18", [](Inputs& in) { in.eq(kMudBand, kEqQ) = 40; }, kMudBand, kEqQ, 18.0f},
    {"Q is at least 0.1", [](Inputs& in) { in.eq(kMudBand, kEqQ) = 0.01f; }, kMudBand, kEqQ, 0.1f},
    {"middle slope is at least 12", [](Inputs& in) { in.eq(kMudBand, kEqSlope) = 0; }, kMudBand, kEqSlope, 12.0f},
    {"frequency is at least 20 Hz", [](Inputs& in) { in.eq(kLowBand, kEqFrequency) = 5; },
     kLowBand, kEqFrequency, 20.0f},

    // Frequency ceilings
    {"32 kHz: middle band ceiling 14.4 kHz",
     [](Inputs& in) { in.eq(kAirBand, kEqFrequency) = 18000; in.rate = 32000; }, kAirBand, kEqFrequency, 14400.0f},
    {"32 kHz: low cut ceiling 14.4 kHz",
     [](Inputs& in) { in.eq(kLowCutBand, kEqFrequency) = 16000; in.rate = 32000; },
     kLowCutBand, kEqFrequency, 14400.0f},
    {"32 kHz: high cut ceiling 14.4 kHz",
     [](Inputs& in) { in.eq(kHighCutBand, kEqFrequency) = 20000; in.rate = 32000; },
     kHighCutBand, kEqFrequency, 14400.0f},
    {"32 kHz: further band ceiling 14.4 kHz", [](Inputs& in) { in.eq(9, kEqFrequency) = 20000; in.rate = 32000; },
     9, kEqFrequency, 14400.0f},
    {"96 kHz: middle band ceiling 20 kHz",
     [](Inputs& in) { in.eq(kAirBand, kEqFrequency) = 30000; in.rate = 96000; }, kAirBand, kEqFrequency, 20000.0f},
    {"96 kHz: high cut ceiling 20 kHz",
     [](Inputs& in) { in.eq(kHighCutBand, kEqFrequency) = 25000; in.rate = 96000; },
     kHighCutBand, kEqFrequency, 20000.0f},
    {"96 kHz: further band reaches 43.2 kHz", [](Inputs& in) { in.eq(10, kEqFrequency) = 50000; in.rate = 96000; },
     10, kEqFrequency, 43200.0f},
    {"96 kHz: further band keeps 30 kHz", [](Inputs& in) { in.eq(10, kEqFrequency) = 30000; in.rate = 96000; },
     10, kEqFrequency, 30000.0f},

    // The cuts
    {"low cut gain is 0 whatever the settings hold",
     [](Inputs& in) { in.eq(kLowCutBand, kEqGain) = 12; in.c.airOffsetDb = 6; }, kLowCutBand, kEqGain, 0.0f},
    {"low cut type is forced", [](Inputs& in) { in.eq(kLowCutBand, kEqType) = kTypeBell; },
     kLowCutBand, kEqType, 3.0f},
    {"high cut type is forced", [](Inputs& in) { in.eq(kHighCutBand, kEqType) = kTypeBell; },
     kHighCutBand, kEqType, 4.0f},
    {"low cut on from the settings", [](Inputs& in) { in.eq(kLowCutBand, kEqOn) = 1; }, kLowCutBand, kEqOn, 1.0f},
    {"low cut 0.5 counts as off", [](Inputs& in) { in.eq(kLowCutBand, kEqOn) = 0.5f; }, kLowCutBand, kEqOn, 0.0f},
    {"low cut on mode 2 overrides the settings",
     [](Inputs& in) { in.eq(kLowCutBand, kEqOn) = 1; in.a.onMode[kLowCutBand] = 2; }, kLowCutBand, kEqOn, 0.0f},
    {"high cut on mode 1 overrides the settings", [](Inputs& in) { in.a.onMode[kHighCutBand] = 1; },
     kHighCutBand, kEqOn, 1.0f},
    {"low cut slope mode 3 is 36 dB/oct", [](Inputs& in) { in.a.typeOrSlope[kLowCutBand] = 3; },
     kLowCutBand, kEqSlope, 36.0f},
    {"high cut slope mode 1 is 12 dB/oct", [](Inputs& in) { in.a.typeOrSlope[kHighCutBand] = 1; },
     kHighCutBand, kEqSlope, 12.0f},
    {"cut slope from the settings is at most 48", [](Inputs& in) { in.eq(kHighCutBand, kEqSlope) = 96; },
     kHighCutBand, kEqSlope, 48.0f},
    {"low cut frequency shift", [](Inputs& in) { in.eq(kLowCutBand, kEqFrequency) = 80; in.a.frequencyShift[0] = -2; },
     kLowCutBand, kEqFrequency, 20.0f},
    {"low cut keeps its extra", [](Inputs& in) { in.eq(kLowCutBand, kEqExtra) = -7; }, kLowCutBand, kEqExtra, -7.0f},

    // Further bands
    {"further band follows its on switch", [](Inputs& in) { in.eq(8, kEqGain) = -4; in.eq(8, kEqOn) = 1; },
     8, kEqOn, 1.0f},
    {"further band with its switch off stays off", [](Inputs& in) { in.eq(8, kEqGain) = -4; }, 8, kEqOn, 0.0f},
    {"further bands are off without the shelf switch",
     [](Inputs& in) { in.eq(8, kEqGain) = -4; in.eq(8, kEqOn) = 1; in.c.shelfSwitch = 0; }, 8, kEqOn, 0.0f},
    {"further band below 0.05 dB after scaling is off",
     [](Inputs& in) { in.eq(9, kEqGain) = 0.08f; in.eq(9, kEqOn) = 1; in.c.toneAmount = 0.5f; }, 9, kEqOn, 0.0f},
    {"further band at 0.05 dB after scaling is on",
     [](Inputs& in) { in.eq(9, kEqGain) = 0.1f; in.eq(9, kEqOn) = 1; in.c.toneAmount = 0.5f; }, 9, kEqOn, 1.0f},
    {"further band Q is taken as it is", [](Inputs& in) { in.eq(9, kEqQ) = 40; }, 9, kEqQ, 40.0f},
    {"further band ignores the band adjustments",
     [](Inputs& in) { in.eq(10, kEqGain) = -2; in.a.gainOffset[kHighCutBand] = 5; in.a.onMode[kHighCutBand] = 2; },
     10, kEqGain, -2.0f},
};

}  // namespace

// Runs through the table with a non-fatal check, so one broken rule does not hide the rows after
// it.
TEST(TonePlan, RulesTable) {
  for (const Case& c : kCases) {
    // Made anew inside the loop; a shared object would carry the changes of one row into the next.
    Inputs in;
    c.setup(in);
    TonePlan plan;
    // Runs after setup because the rate is passed by value from the same Inputs that the row may
    // have changed.
    buildTonePlan(plan, in.s, in.c, in.a, in.rate);
    // 1e-4 relative: the octave shifts go through exp2 in single precision.
    EXPECT_NEAR(plan.band[c.band][c.field], c.expected, 1e-4f * std::max(1.0f, std::fabs(c.expected))) << c.what;
  }
}

// Guards against a builder that writes only the fields it changes. The plan is reused memory here,
// so whatever is not written keeps its old content.
TEST(TonePlan, DefaultBlockPlansAnIdleEqAndOverwritesEveryField) {
  const Settings s;
  TonePlan plan;
  // 99 is not among the expected values below, so a field left alone cannot pass by chance.
  for (auto& b : plan.band)
    for (float& f : b) f = 99.0f;  // a stale plan must not leak through
  // The ceiling at this rate is 0.45 x 44100 = 19845 Hz, far above the default 1000 Hz, so no
  // limit alters the defaults.
  buildTonePlan(plan, s, Controls{}, EqAdjust{}, 44100.0);
  for (int b = 0; b < TonePlan::kBands; ++b) {
    // The two cuts have a fixed type even in a default block, 3 for the low cut and 4 for the high
    // cut; the remaining bands stay bells, type 0.
    const float type = b == kLowCutBand ? 3.0f : (b == kHighCutBand ? 4.0f : 0.0f);
    // Listed in the order of the field indices, starting with the on switch. The array has eight
    // entries, so it must grow along with kFields or the loop below reads past its end.
    const float expected[8] = {0, type, 1000, 0, 0.7f, 24, 0, 0};
    // Compared exactly, unlike the table: with no shift and no scaling the defaults have to come
    // through unchanged.
    for (int f = 0; f < TonePlan::kFields; ++f)
      EXPECT_EQ(plan.band[b][f], expected[f]) << "band " << b << " field " << f;
  }
}
