// The tone loop's check on rendered outputs of a synthetic voice: ring notches for resonances the
// output has and the take lacks, and the per-point corrections against a known colouring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/filters/Biquad.hpp"
#include "fit/tone/IntentToneCurve.hpp"
#include "fit/tone/ToneLoopCheck.hpp"
#include "support/VoiceGenerator.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
constexpr double kRate = 48000.0;
constexpr int kGenre = 1;

test::VoiceOptions voiceOptions() {
  test::VoiceOptions o;
  o.seconds = 8.0;
  return o;
}

struct CheckFixture {
  std::vector<float> take;
  std::vector<float> ringing;  // the same voice with a fixed 1 kHz resonance
  analysis::TakeAnalysis plain;
  analysis::TakeAnalysis rung;   // the ringing voice with its own classes
  analysis::TakeAnalysis heard;  // and with the plain take's, as the check hears it
};

const CheckFixture& fixture() {
  static const CheckFixture f = [] {
    CheckFixture x;
    x.take = test::makeVoice(voiceOptions()).samples;
    // The output rings: a narrow lift at 1 kHz the take does not have.
    BiquadCoeffs ring;
    designCookbookBiquad(ring, BiquadType::bell, kRate, 1000.0, 12.0, 18.0);
    std::vector<double> y(x.take.begin(), x.take.end());
    test::runBiquad(ring, y);
    x.ringing.assign(y.begin(), y.end());
    x.plain = analysis::analyzeTake(x.take.data(), static_cast<std::int64_t>(x.take.size()), nullptr, kRate);
    x.rung = analysis::analyzeTake(x.ringing.data(), static_cast<std::int64_t>(x.ringing.size()), nullptr, kRate);
    x.heard = analysis::analyzeTake(x.ringing.data(), static_cast<std::int64_t>(x.ringing.size()),
                                    &x.plain.frameClasses, kRate);
    return x;
  }();
  return f;
}

// The prominence the analyzer gives the planted resonance; 0 when it finds none near 1 kHz.
float ringAt1k(const analysis::TakeAnalysis& a) {
  float best = 0.0f;
  for (const auto& p : a.resonances) {
    if (std::fabs(std::log2(p.frequency / 1000.0f)) < 1.0f / 6.0f) best = std::max(best, p.prominence);
  }
  return best;
}

void setRecord(chain::Settings& s, int slot, float hz, float gain) {
  const int band = idx::kFirstFurtherBand + slot;
  s[idx::eqField(band, idx::kEqOn)] = 1.0f;
  s[idx::eqField(band, idx::kEqType)] = static_cast<float>(idx::kTypeBell);
  s[idx::eqField(band, idx::kEqFrequency)] = hz;
  s[idx::eqField(band, idx::kEqGain)] = gain;
  s[idx::eqField(band, idx::kEqQ)] = 8.0f;
}

TEST(ToneLoopCheck, NotchesARingTheOutputHasAndTheTakeLacks) {
  const CheckFixture& f = fixture();
  ASSERT_TRUE(f.plain.valid && f.rung.valid);
  ASSERT_EQ(ringAt1k(f.plain), 0.0f) << "the plain voice must not ring at 1 kHz";
  const float prominence = ringAt1k(f.heard);
  ASSERT_GE(ringAt1k(f.rung), 4.0f) << "the planted resonance must ring";
  ASSERT_GE(prominence, 4.5f) << "the planted resonance must ring";

  chain::Settings block;
  setRecord(block, 0, 60.0f, -10.0f);  // a hum notch already holds the first further record
  block[idx::kRingNotchCount] = 1.0f;
  float corrections[kThirdOctavePoints];
  fit::checkToneLoop(f.plain, f.ringing, kGenre, nullptr, block, corrections, kRate, nullptr);
  const int band = idx::kFirstFurtherBand + 1;
  EXPECT_EQ(block[idx::eqField(band, idx::kEqOn)], 1.0f);
  EXPECT_EQ(block[idx::eqField(band, idx::kEqType)], static_cast<float>(idx::kTypeBell));
  EXPECT_NEAR(block[idx::eqField(band, idx::kEqFrequency)], 1000.0f, 1000.0f * (std::exp2(1.0f / 12.0f) - 1.0f));
  EXPECT_EQ(block[idx::eqField(band, idx::kEqGain)], -fit::ringNotchDepth(prominence));
  EXPECT_GE(block[idx::eqField(band, idx::kEqQ)], 3.0f);
  EXPECT_EQ(block[idx::eqField(band, idx::kEqSlope)], 24.0f);
  EXPECT_EQ(block[idx::kRingNotchCount], 2.0f);
  EXPECT_EQ(block[idx::eqField(band + 1, idx::kEqOn)], 0.0f);

  // A second check of the same output finds the ring already handled.
  const chain::Settings notched = block;
  fit::checkToneLoop(f.plain, f.ringing, kGenre, nullptr, block, corrections, kRate, nullptr);
  EXPECT_EQ(std::memcmp(block.values, notched.values, sizeof block.values), 0);

  // The same resonance in the take is the voice's own: nothing is added.
  chain::Settings own;
  fit::checkToneLoop(f.rung, f.ringing, kGenre, nullptr, own, corrections, kRate, nullptr);
  EXPECT_EQ(own[idx::kRingNotchCount], 0.0f);
  for (int slot = 0; slot < idx::kFurtherBandCount; ++slot) {
    EXPECT_EQ(own[idx::eqField(idx::kFirstFurtherBand + slot, idx::kEqOn)], 0.0f);
  }
}

TEST(ToneLoopCheck, AFullSetReplacesItsWeakestOnlyForAtLeast2DbMoreCut) {
  struct Case {
    const char* name;
    float prominence;
    float weakestGain;
    int slot;
  };
  // A 10 dB peak gets a 4 dB notch, not 6: the cap decides the last two cases.
  const Case cases[] = {{"1.5 dB notch, 4 dB new: 2.5 deeper", 10.0f, -1.5f, 1},
                        {"2 dB notch, 4 dB new: 2 deeper", 10.0f, -2.0f, 1},
                        {"2.5 dB notch, 4 dB new: 1.5 deeper", 10.0f, -2.5f, -1},
                        {"3 dB notch, 4 dB new despite 0.6 x 10 = 6", 10.0f, -3.0f, -1},
                        {"1 dB notch, 3 dB new", 5.0f, -1.0f, 1},
                        {"1.2 dB notch, 3 dB new", 5.0f, -1.2f, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chain::Settings block;
    setRecord(block, 0, 3000.0f, -5.0f);
    setRecord(block, 1, 4000.0f, c.weakestGain);
    setRecord(block, 2, 200.0f, c.weakestGain);  // as weak, but later: the earlier one goes
    EXPECT_EQ(fit::ringNotchSlot(block, c.prominence), c.slot);
  }
  chain::Settings free;
  setRecord(free, 1, 4000.0f, -1.0f);
  EXPECT_EQ(fit::ringNotchSlot(free, 4.5f), 0);

  // The rendered ring replaces the weakest of a full set, or leaves the set alone.
  const CheckFixture& f = fixture();
  const float depth = fit::ringNotchDepth(ringAt1k(f.heard));
  ASSERT_GE(ringAt1k(f.heard), 4.5f);
  for (const bool deepEnough : {true, false}) {
    SCOPED_TRACE(deepEnough);
    chain::Settings block;
    setRecord(block, 0, 3000.0f, -5.0f);
    setRecord(block, 1, 4000.0f, deepEnough ? 2.3f - depth : 1.7f - depth);
    setRecord(block, 2, 200.0f, -5.0f);
    block[idx::kRingNotchCount] = 3.0f;
    const chain::Settings before = block;
    float corrections[kThirdOctavePoints];
    fit::checkToneLoop(f.plain, f.ringing, kGenre, nullptr, block, corrections, kRate, nullptr);
    const int slot1 = idx::kFirstFurtherBand + 1;
    if (deepEnough) {
      EXPECT_NEAR(block[idx::eqField(slot1, idx::kEqFrequency)], 1000.0f, 60.0f);
      EXPECT_EQ(block[idx::eqField(slot1, idx::kEqGain)], -depth);
    } else {
      EXPECT_EQ(std::memcmp(block.values, before.values, sizeof block.values), 0);
    }
    EXPECT_EQ(block[idx::kRingNotchCount], 3.0f);
  }
}

// The mean of the analog bell's dB response over the semitone band centres within
// [c / 1.122, c x 1.122], as the check averages the output's spectrum.
double bellAverage(double c, double fc, double gainDb, double q) {
  double sum = 0.0;
  int n = 0;
  for (int k = 0; k < 120; ++k) {
    const double f = 50.0 * std::exp2(k / 12.0);
    if (f >= c / 1.122 && f <= c * 1.122) {
      sum += 20.0 * std::log10(test::bell(f, fc, gainDb, q));
      ++n;
    }
  }
  return sum / n;
}

TEST(ToneLoopCheck, CorrectionsAskBackWhatAColouringTookAway) {
  const CheckFixture& f = fixture();
  constexpr double kCutHz = 3150.0, kCutDb = -4.0, kCutQ = 1.0;
  BiquadCoeffs c;
  designCookbookBiquad(c, BiquadType::bell, kRate, kCutHz, kCutQ, kCutDb);
  std::vector<double> x(f.take.begin(), f.take.end());
  test::runBiquad(c, x);
  const std::vector<float> coloured(x.begin(), x.end());

  float plain[kThirdOctavePoints], cut[kThirdOctavePoints];
  chain::Settings a, b;
  const float plainMiss = fit::checkToneLoop(f.plain, f.take, kGenre, nullptr, a, plain, kRate, nullptr);
  const float cutMiss = fit::checkToneLoop(f.plain, coloured, kGenre, nullptr, b, cut, kRate, nullptr);

  // After the 500..2000 Hz alignment, the cut shows at each centre as its own average there.
  double align = 0.0;
  int n = 0;
  for (int k = 0; k < 120; ++k) {
    const double fk = 50.0 * std::exp2(k / 12.0);
    if (fk >= 500.0 && fk <= 2000.0) {
      align += 20.0 * std::log10(test::bell(fk, kCutHz, kCutDb, kCutQ));
      ++n;
    }
  }
  align /= n;
  for (const int k : {14, 15, 16}) {  // 2.5, 3.15, 4 kHz
    SCOPED_TRACE(kThirdOctaveCentres[k]);
    const double expected = -(bellAverage(kThirdOctaveCentres[k], kCutHz, kCutDb, kCutQ) - align);
    ASSERT_LT(std::fabs(plain[k] + expected), 6.0) << "the step limit would hide the difference";
    EXPECT_NEAR(cut[k] - plain[k], expected, 0.75);
  }
  EXPECT_GT(plainMiss, 0.0f);
  EXPECT_GT(cutMiss, 0.0f);
}

// The output is held to the target with the intent in it: the same output checked against an
// intent asks for the intent's points on top, so a pass that left the intent out is seen.
TEST(ToneLoopCheck, AnIntentTheOutputLacksIsAskedFor) {
  const CheckFixture& f = fixture();
  const fit::IntentOffsets brighter{1.0f, 0.0f, 0.0f};
  float curve[kThirdOctavePoints];
  ASSERT_TRUE(fit::intentToneCurve(&brighter, curve));
  float plain[kThirdOctavePoints], intended[kThirdOctavePoints];
  chain::Settings a, b;
  fit::checkToneLoop(f.plain, f.take, kGenre, nullptr, a, plain, kRate, nullptr);
  fit::checkToneLoop(f.plain, f.take, kGenre, nullptr, b, intended, kRate, curve);
  for (const int k : {13, 14, 15, 16}) {  // 2 .. 4 kHz
    SCOPED_TRACE(kThirdOctaveCentres[k]);
    ASSERT_LT(std::fabs(plain[k] + curve[k]), 6.0f) << "the step limit would hide the difference";
    // The 500 Hz .. 2 kHz alignment moves with the intent's mean there.
    EXPECT_NEAR(intended[k] - plain[k], curve[k], 0.5f);
  }
}

TEST(ToneLoopCheck, OutputUnder4SecondsMeasuresNothing) {
  const CheckFixture& f = fixture();
  float corrections[kThirdOctavePoints];
  std::fill(std::begin(corrections), std::end(corrections), 3.0f);
  chain::Settings block;
  const std::vector<float> short4s(f.ringing.begin(), f.ringing.begin() + static_cast<std::ptrdiff_t>(4 * kRate) - 1);
  EXPECT_EQ(fit::checkToneLoop(f.plain, short4s, kGenre, nullptr, block, corrections, kRate, nullptr), 0.0f);
  for (float v : corrections) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(block[idx::kRingNotchCount], 0.0f);
}

}  // namespace
}  // namespace zd
