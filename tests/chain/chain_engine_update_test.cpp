// The settings update: the stage parameters written for the edge cases of the formulas, and the
// high bank's threshold shift against responses worked out from the cookbook bell formulas.
#include <gtest/gtest.h>

#include <complex>
#include <functional>

#include "EngineTesting.hpp"

using namespace enginetest;
using zd::chain::Controls;
using zd::chain::Engine;
using zd::chain::Settings;
namespace idx = zd::chain::idx;

namespace {

// One row of the table: set edits the starting block and the engine's controls before the forced
// update, and check reads the stage parameters that update wrote.
struct UpdateCase {
  const char* name;
  std::function<void(Settings&, Controls&)> set;
  std::function<void(const Engine&)> check;
};

// A guard set up directly with the corners, for comparing designs.
zd::chain::PlosiveGuard guardAt(float split, float detector) {
  zd::chain::PlosiveGuard g;
  // The rate must match the one the cases prepare their engine with, as filter coefficients depend
  // on it.
  g.prepare(2, 48000.0);
  g.update(split, detector, 40.0f, 0.0f);
  return g;
}

// Exact equality is intended: both sides come from the same design code, so equal corners must
// give identical bits.
void expectSameCoefficients(const zd::BiquadCoeffs& a, const zd::BiquadCoeffs& b) {
  EXPECT_EQ(a.b0, b.b0);
  EXPECT_EQ(a.b1, b.b1);
  EXPECT_EQ(a.a1, b.a1);
  EXPECT_EQ(a.a2, b.a2);
}

// Compares designed filters rather than frequencies, so a corner that was clamped in the update
// shows up as the design of the clamped value.
void expectCorners(const Engine& e, float split, float detector) {
  const zd::chain::PlosiveGuard ref = guardAt(split, detector);
  EXPECT_EQ(e.plosiveGuard.split.warped, ref.split.warped);
  expectSameCoefficients(e.plosiveGuard.detectorLowPass[0].coeffs, ref.detectorLowPass[0].coeffs);
  expectSameCoefficients(e.plosiveGuard.detectorLowPass[1].coeffs, ref.detectorLowPass[1].coeffs);
}

}  // namespace

TEST(ChainEngineUpdate, StageParametersAtTheEdgesOfTheFormulas) {
  const UpdateCase cases[] = {
      {"intent 0 switches both compressors off and drops the make-up share",
       [](Settings& s, Controls& c) {
         c.intentFactor = 0.0f;
         s[idx::kComp1Makeup] = 4.0f;
         s[idx::kComp2Makeup] = 4.0f;
       },
       [](const Engine& e) {
         // A threshold of 100 dB lies far above any level the signal reaches, which is how a
         // compressor is switched off. The make-ups of 4 dB go to 0, and the cleanup range stays
         // at its base of 6 because no make-up is left to widen it.
         EXPECT_EQ(e.comp1.threshold, 100.0f);
         EXPECT_EQ(e.comp2.threshold, 100.0f);
         EXPECT_EQ(e.comp1.makeup, 0.0f);
         EXPECT_EQ(e.comp2.makeup, 0.0f);
         EXPECT_FLOAT_EQ(e.cleanup.range, 6.0f);
       }},
      {"intent 1 widens the cleanup range by 85 % of the make-ups",
       [](Settings& s, Controls&) {
         s[idx::kComp1Makeup] = 4.0f;
         s[idx::kComp2Makeup] = 4.0f;
       },
       [](const Engine& e) { EXPECT_FLOAT_EQ(e.cleanup.range, 6.0f + 0.85f * 8.0f); }},
      {"intent 2 lowers comp 1 by the typical reduction over the slope",
       [](Settings& s, Controls& c) {
         c.intentFactor = 2.0f;
         s[idx::kComp1Threshold] = -20.0f;
         s[idx::kComp1TypicalReduction] = 5.0f;
         s[idx::kComp1Ratio] = 4.0f;
         s[idx::kComp1Makeup] = 3.0f;
       },
       [](const Engine& e) {
         // Ratio 4 gives a slope of 1 - 1/4 = 0.75, so the threshold falls by 5 / 0.75 = 6.67 dB
         // to about -26.67. The make-up scales with the intent: 3 dB times 2.
         EXPECT_FLOAT_EQ(e.comp1.threshold, -20.0f - 5.0f / 0.75f);
         EXPECT_FLOAT_EQ(e.comp1.makeup, 6.0f);
       }},
      {"ratio 1 uses the slope floor of 0.1",
       [](Settings& s, Controls& c) {
         c.intentFactor = 0.5f;
         s[idx::kComp1Threshold] = -20.0f;
         s[idx::kComp1Ratio] = 1.0f;
         s[idx::kComp1TypicalReduction] = 3.0f;
       },
       [](const Engine& e) {
         // The slope itself stays 0; the floor applies just to the division. Typical reduction 3 /
         // 0.1 gives 30 dB, and an intent halfway to 0 raises the threshold by half of that, from
         // -20 to -5.
         EXPECT_EQ(e.comp1.slope, 0.0f);
         EXPECT_FLOAT_EQ(e.comp1.threshold, -20.0f + 0.5f * 3.0f * 10.0f);
       }},
      {"8.6 notches round to 9 and clamp to 8", [](Settings& s, Controls&) { s[idx::kHumCount] = 8.6f; },
       [](const Engine& e) { EXPECT_EQ(e.humNotches.count, 8); }},
      {"-0.4 notches are none", [](Settings& s, Controls&) { s[idx::kHumCount] = -0.4f; },
       [](const Engine& e) { EXPECT_EQ(e.humNotches.count, 0); }},
      {"plosive corner 20 Hz: band 60 Hz, detector 40 Hz",
       [](Settings& s, Controls&) { s[idx::kPlosiveFrequency] = 20.0f; },
       [](const Engine& e) { expectCorners(e, 60.0f, 40.0f); }},
      {"plosive detector 1000 Hz holds at 400 Hz",
       [](Settings& s, Controls&) { s[idx::kPlosiveDetectorFrequency] = 1000.0f; },
       [](const Engine& e) { expectCorners(e, 150.0f, 400.0f); }},
      {"repair amount -1: plosive at half, cleanup and hum at 0",
       [](Settings& s, Controls& c) {
         c.repairAmount = -1.0f;
         s[idx::kPlosiveRange] = 8.0f;
         // Asks for one notch, so the zero amount below comes from the repair amount and not from
         // an empty notch list.
         s[idx::kHumCount] = 1.0f;
       },
       [](const Engine& e) {
         EXPECT_FLOAT_EQ(e.plosiveGuard.range, 4.0f);
         EXPECT_EQ(e.cleanup.range, 0.0f);
         EXPECT_EQ(e.humNotches.targetAmount, 0.0f);
       }},
      {"cut gate 0: cuts, EQ bands, low bank and tone hold off; output shifted, at most 12 dB",
       [](Settings& s, Controls& c) {
         c.cutGate = 0;
         // Turns every band on with gain and dynamics, so that a band found off below was switched
         // off by the gate.
         for (int b = 0; b < idx::kEqBandCount; ++b) {
           s.eqBand(b)[idx::kEqOn] = 1.0f;
           s.eqBand(b)[idx::kEqGain] = 3.0f;
           s.eqBand(b)[idx::kEqDynamics] = 4.0f;
         }
         s[idx::kBanksOn] = 1.0f;
         s[idx::kToneHoldRange] = 3.0f;
         s[idx::kGatedEqCompensation] = 20.0f;
       },
       [](const Engine& e) {
         EXPECT_EQ(e.lowCut.targetMix, 0.0f);
         EXPECT_EQ(e.highCut.targetMix, 0.0f);
         for (int k = 0; k < 6; ++k) EXPECT_FALSE(e.correctiveEq.core.target[k].on) << k;
         for (int k = 0; k < 3; ++k) EXPECT_FALSE(e.toneEq.core.target[k].on) << k;
         EXPECT_EQ(e.lowBank.count, 0);
         EXPECT_EQ(e.highBank.count, 8);  // the high bank follows the banks switch alone
         EXPECT_EQ(e.toneHold.range, 0.0f);
         // The compensation of 20 dB is held at 12 dB, a linear gain of about 3.98.
         EXPECT_FLOAT_EQ(e.outputGain.target, static_cast<float>(std::pow(10.0, 12.0 / 20.0)));
       }},
      {"cut gate 1: the same block runs its cuts, bands and low bank",
       [](Settings& s, Controls&) {
         for (int b = 0; b < idx::kEqBandCount; ++b) s.eqBand(b)[idx::kEqOn] = 1.0f;
         s[idx::kBanksOn] = 1.0f;
         // Above the limit on purpose: the range of 9 is held at 6.
         s[idx::kToneHoldRange] = 9.0f;
         s[idx::kGatedEqCompensation] = 20.0f;
       },
       [](const Engine& e) {
         EXPECT_GT(e.lowCut.targetMix, 0.0f);
         EXPECT_EQ(e.lowBank.count, 6);
         EXPECT_EQ(e.toneHold.range, 6.0f);
         // With the gate at 1 the EQ bands run, so the 20 dB of compensation is ignored and the
         // output stays at unity.
         EXPECT_EQ(e.outputGain.target, 1.0f);
       }},
      {"plate send -99 stays off", [](Settings& s, Controls& c) {
         // The factor of 1 leaves the send level as the sole reason for the plate being off.
         s[idx::kPlateSend] = -99.0f;
         c.plateSendFactor = 1.0f;
       },
       [](const Engine& e) { EXPECT_EQ(e.fxSends.plateSendTarget, 0.0f); }},
      {"plate factor 0.0005 turns the send off", [](Settings& s, Controls& c) {
         s[idx::kPlateSend] = -10.0f;
         // The target must be exactly 0, not the tiny gain that a factor of 0.0005, about -66 dB,
         // would give.
         c.plateSendFactor = 0.0005f;
       },
       [](const Engine& e) { EXPECT_EQ(e.fxSends.plateSendTarget, 0.0f); }},
      {"plate factor 2 adds 6 dB", [](Settings& s, Controls& c) {
         s[idx::kPlateSend] = -10.0f;
         c.plateSendFactor = 2.0f;
       },
       [](const Engine& e) {
         // A factor of 2 is 6.02 dB, so -10 dB becomes about -3.98 dB, a linear gain near 0.632.
         EXPECT_NEAR(e.fxSends.plateSendTarget, std::pow(10.0, (-10.0 + 20.0 * std::log10(2.0)) / 20.0), 1e-6);
       }},
      {"saturation type 2.6 is 2", [](Settings& s, Controls&) { s[idx::kSaturationType] = 2.6f; },
       [](const Engine& e) { EXPECT_EQ(e.saturator.type, 2); }},
      {"saturation type -1 is 0",
       [](Settings& s, Controls&) { s[idx::kSaturationType] = -1.0f; },
       [](const Engine& e) { EXPECT_EQ(e.saturator.type, 0); }},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh engine for each case keeps one row's controls and settings out of the next.
    Engine engine;
    engine.prepare(48000.0);
    engine.saturator.type = 1;  // so that a type of 0 shows as written
    Settings block = onBlock();
    // The controls are edited in place and must be set before applySettings, whose update reads
    // them together with the block.
    c.set(block, engine.controls);
    engine.applySettings(block, true);
    c.check(engine);
  }
}

// Unforced updates move targets only; with the inputs unchanged, none of the running values
// the render glides moves either.
TEST(ChainEngineUpdate, RepeatedUnforcedUpdatesChangeNoRunningValue) {
  Engine engine;
  engine.prepare(48000.0);
  engine.controls = activeControls();
  engine.applySettings(activeBlock(), true);
  Stereo s = voice(48000.0, 9600);
  // Rendering first moves the running values on from where the forced update left them, so an
  // update that wrongly reset or snapped them would be noticed.
  render(engine, s);
  // Collects the running values, not their targets, in a fixed order so that two snapshots can be
  // compared as vectors.
  const auto running = [](const Engine& e) {
    return std::vector<float>{e.inputGain.current,      e.outputGain.current,     e.comp1.mix,
                              e.comp2.mix,              e.saturator.mix,          e.saturator.air,
                              e.fxSends.plateSend,      e.fxSends.echoSend,       e.fxSends.adtLevel,
                              e.lowCut.currentMix,      e.lowCut.currentLog2,     e.highCut.currentMix,
                              e.humNotches.currentAmount, e.fxSends.echo.currentTime[0], e.rider.gain,
                              e.correctiveEq.core.current[0].gain, e.toneEq.core.current[2].gain};
  };
  const std::vector<float> before = running(engine);
  // Nothing is rendered between the two snapshots, so any difference must have been written by
  // update itself.
  engine.update(false);
  engine.update(false);
  EXPECT_EQ(running(engine), before);
}

namespace {
// |H|^2 in dB of the cookbook peaking section, worked out here from its formulas.
double cookbookBellDb(double f0, double gainDb, double q, double fs, double f) {
  // The divisor is 40 because A enters both numerator and denominator: at the centre frequency the
  // section's gain is A squared. For 6 dB, A is about 1.413 and its square about 1.995, which is 6
  // dB again.
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w0 = 2.0 * M_PI * f0 / fs;
  const double alpha = std::sin(w0) / (2.0 * q);
  // This is z to the power -1 on the unit circle, hence the negative angle; the polynomials below
  // are in rising powers of the delay.
  const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / fs);
  const std::complex<double> n = (1.0 + alpha * a) - 2.0 * std::cos(w0) * z + (1.0 - alpha * a) * z * z;
  const std::complex<double> d = (1.0 + alpha / a) - 2.0 * std::cos(w0) * z + (1.0 - alpha / a) * z * z;
  // std::norm is the squared magnitude, so the factor is 10 and not 20. The usual division by a0
  // is left out because it scales both polynomials alike and cancels in the ratio.
  return 10.0 * std::log10(std::norm(n) / std::norm(d));
}
}  // namespace

// The high bank's thresholds rise by the planned tone bands' response over the stored ones'.
// The bands sit low enough (w <= 0.1) that both are the plain cookbook bells.
TEST(ChainEngineUpdate, HighBankThresholdsFollowThePlannedToneBands) {
  const double fs = 48000.0;
  Engine engine;
  engine.prepare(fs);
  Settings block = onBlock();
  block[idx::kBanksOn] = 1.0f;
  const int tone[3] = {idx::kBodyBand, idx::kPresenceBand, idx::kAirBand};
  const float hz[3] = {150.0f, 320.0f, 600.0f};
  const float gain[3] = {2.0f, -3.0f, 4.0f};
  for (int k = 0; k < 3; ++k) {
    // Points into the block, so the writes below change the stored band directly.
    float* b = block.eqBand(tone[k]);
    b[idx::kEqOn] = 1.0f;
    b[idx::kEqType] = idx::kTypeBell;
    b[idx::kEqFrequency] = hz[k];
    b[idx::kEqGain] = gain[k];
    b[idx::kEqQ] = 1.2f;
    // Offsets of both signs make the planned bands differ from the stored ones; without them the
    // shift would come from the plan alone and could be zero.
    engine.eqAdjust.gainOffset[tone[k]] = k == 1 ? 2.5f : -1.5f;
  }
  for (int j = 0; j < idx::kHighBankBandCount; ++j) {
    // Places the bank bands at 90, 180, 270 Hz and so on, across the three bells, so each sees a
    // different mix of their responses.
    block.bankBand(idx::kFirstHighBankBand + j)[idx::kBankFrequency] = 90.0f * static_cast<float>(j + 1);
  }
  engine.applySettings(block, true);

  zd::chain::TonePlan plan;
  // Builds the plan from the same settings, controls and adjustments the engine holds, so the
  // expected shift uses the bands as planned and not a guess at stored gain plus offset.
  zd::chain::buildTonePlan(plan, engine.settings, engine.controls, engine.eqAdjust, fs);
  for (int j = 0; j < idx::kHighBankBandCount; ++j) {
    const float* stored = block.bankBand(idx::kFirstHighBankBand + j);
    const double f = stored[idx::kBankFrequency];
    double shift = 0.0;
    for (int k = 0; k < 3; ++k) {
      const float* p = plan.band[tone[k]];
      // Guards the assumption that the cookbook formula applies: at 48 kHz the limit of 0.1 is
      // about 764 Hz, and a band at 600 Hz gives 0.079.
      ASSERT_LE(2.0 * M_PI * p[idx::kEqFrequency] / fs, 0.1);
      ASSERT_EQ(p[idx::kEqType], idx::kTypeBell);
      // Adds the planned bell's response at this bank frequency and takes away the stored one's.
      // Responses in dB add up across bands in series, so the sum over the three is the full
      // change in level there.
      shift += cookbookBellDb(p[idx::kEqFrequency], p[idx::kEqGain], p[idx::kEqQ], fs, f);
      shift -= cookbookBellDb(hz[k], gain[k], 1.2, fs, f);
    }
    // A shift near zero would let the checks below pass even if the thresholds had not moved.
    ASSERT_GT(std::fabs(shift), 0.01) << "the adjustments move every band";
    EXPECT_NEAR(engine.highBank.bands[j].thresholdA - stored[idx::kBankVowelThreshold], shift, 1e-3) << j;
    // thresholdB carries the de-ess offset 5 - 5 d (0 at d = 1) on top.
    EXPECT_NEAR(engine.highBank.bands[j].thresholdB - stored[idx::kBankSibilanceThreshold], shift, 1e-3) << j;
  }
}
