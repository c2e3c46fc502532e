// The tonal balance on its own record: frame rejection, the correction rule, bell stepping,
// limits, and the bells' steady response against the closed-form product of their sections.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "suite/RackTesting.hpp"
#include "dsp/filters/Biquad.hpp"
#include "suite/balance/Balance.hpp"

namespace {

using namespace racktest;
using zd::suite::Balance;
using zd::suite::ParamBlock;
namespace balIdx = zd::suite::balIdx;

constexpr double kFs = 48000.0;
constexpr int kHop = 960;  // 20 ms frames at 48 kHz

ParamBlock balanceRows(bool manual = false) {
  ParamBlock b = allOff();
  b[idx::balOn] = 1.0f;
  b[balIdx::manual] = manual ? 1.0f : 0.0f;
  return b;
}

std::vector<float> whiteNoise(std::size_t n, double amplitude, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, amplitude);
  std::vector<float> x(n);
  for (float& v : x) v = static_cast<float>(dist(gen));
  return x;
}

// Pink noise by Paul Kellet's refined filter on white noise (within 0.05 dB of 1/f above 10 Hz).
std::vector<float> pinkNoise(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, 0.05);
  std::vector<float> x(n);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (float& v : x) {
    const double w = dist(gen);
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    v = static_cast<float>(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
    b6 = w * 0.115926;
  }
  return x;
}

void feedMono(Balance& bal, const std::vector<float>& x) { bal.feed(x.data(), x.data(), static_cast<int>(x.size())); }

void processStereo(Balance& bal, std::vector<float>& l, std::vector<float>& r) {
  for (std::size_t at = 0; at + 256 <= l.size(); at += 256) {
    zd::AudioBlock block = blockAt(l, r, at);
    bal.process(block, 256);
  }
}

// The rule is checked against a flat target here; the Style curve itself is data.
Balance prepared(const ParamBlock& rows, bool enabled = true) {
  Balance bal;
  bal.prepare(kFs);
  std::fill(std::begin(bal.styleCurve), std::end(bal.styleCurve), 0.0f);
  bal.setParameters(rows, enabled);
  return bal;
}

// As if `frames` frames had been analysed at full weight.
void analysedBefore(Balance& bal, int64_t frames) {
  bal.framesAnalysed = frames;
  bal.analysedWeight = static_cast<double>(frames);
}

double sectionGainDb(const zd::BiquadCoeffs& c, double hz) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / kFs);
  const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
  return 20.0 * std::log10(std::abs(h));
}

TEST(Balance, RejectedFramesLeaveTheBalanceWhileTheCorrectionStillGlides) {
  // One band 6 dB over the mean after more than 51 frames: d = 0.5 × (0 − 6) = −3 dB, and each
  // frame moves autoGain 8 % of the way: −0.24 dB after one frame.
  const std::vector<float> bright = sine(9000.0, 0.3, kHop);                  // top bands outweigh 2.5 × body
  const std::vector<float> quiet = whiteNoise(kHop, 0.001, 3);                // about −60 dB
  const std::vector<float> underPeak = whiteNoise(kHop, 0.003, 4);            // −50 dB, more than 30 under 0 dB
  const struct {
    const char* name;
    std::vector<float> frame;
  } cases[] = {{"digital silence", std::vector<float>(kHop, 0.0f)},
               {"under -60 dB", quiet},
               {"30 dB under the peak", underPeak},
               {"sibilant", bright}};
  for (const auto& c : cases) {
    Balance bal = prepared(balanceRows());
    analysedBefore(bal, 100);
    bal.peakLevel = 0.0f;
    bal.shortTerm[5] = 6.0f;
    bal.longTerm[5] = 2.0f;
    feedMono(bal, c.frame);
    EXPECT_EQ(bal.framesAnalysed, 100) << c.name;
    EXPECT_EQ(bal.shortTerm[5], 6.0f) << c.name;
    EXPECT_EQ(bal.longTerm[5], 2.0f) << c.name;
    EXPECT_EQ(bal.shortTerm[0], 0.0f) << c.name;
    EXPECT_NEAR(bal.autoGain[5], -0.24f, 1e-6f) << c.name;
  }
}

TEST(Balance, CorrectionRuleWeightsLimitsAndClamp) {
  const struct {
    const char* name;
    int band;
    float shortTerm, autoGain, offset;
    bool manual;
    float maxDb, autoAfter, targetAfter;
  } cases[] = {
      {"6 dB excess: d = -3 dB", 5, 6.0f, 0.0f, 0.0f, false, 4.0f, -0.24f, -0.24f},
      {"band 0 weighs half: d = -1.5 dB", 0, 6.0f, 0.0f, 0.0f, false, 4.0f, -0.12f, -0.12f},
      {"band 15 weighs half", 15, -6.0f, 0.0f, 0.0f, false, 4.0f, 0.12f, 0.12f},
      {"d limited to bal_max 4 dB", 7, 12.0f, 0.0f, 0.0f, false, 4.0f, -0.32f, -0.32f},
      {"offset +12 over auto +8 clamps to +18", 3, 0.0f, 8.0f, 12.0f, true, 12.0f, 8.0f, 18.0f},
      {"offset -12 under auto -8 clamps to -18", 3, 0.0f, -8.0f, -12.0f, true, 12.0f, -8.0f, -18.0f},
      {"Manual freezes the automatic gain, the offset applies", 9, 6.0f, 1.5f, -2.0f, true, 4.0f, 1.5f, -0.5f},
      {"an automatic +8 over a 4 dB limit is designed at +4", 3, 0.0f, 8.0f, 0.0f, true, 4.0f, 8.0f, 4.0f},
  };
  for (const auto& c : cases) {
    ParamBlock rows = balanceRows(c.manual);
    rows[balIdx::offset1 + static_cast<std::size_t>(c.band)] = c.offset;
    rows[balIdx::max] = c.maxDb;
    Balance bal = prepared(rows);
    analysedBefore(bal, 100);
    bal.shortTerm[c.band] = c.shortTerm;
    bal.autoGain[c.band] = c.autoGain;
    feedMono(bal, std::vector<float>(kHop, 0.0f));
    EXPECT_NEAR(bal.autoGain[c.band], c.autoAfter, 1e-5f) << c.name;
    EXPECT_NEAR(bal.targetGain[c.band], c.targetAfter, 1e-5f) << c.name;
  }
}

TEST(Balance, NoCorrectionBefore51AnalysedFrames) {
  Balance bal = prepared(balanceRows());
  analysedBefore(bal, 49);
  bal.shortTerm[4] = 6.0f;
  const std::vector<float> voice = pinkNoise(kHop, 9);
  feedMono(bal, voice);  // frame 50: analysed, still no correction
  EXPECT_EQ(bal.framesAnalysed, 50);
  EXPECT_EQ(bal.autoGain[4], 0.0f);
  feedMono(bal, voice);  // frame 51
  EXPECT_EQ(bal.framesAnalysed, 51);
  EXPECT_NE(bal.autoGain[4], 0.0f);
}

TEST(Balance, PinkNoiseWithABoostedBandIsCorrectedByHalfItsExcess) {
  // The same pink noise, once plain and once through a +6 dB bell at a band's own centre and Q;
  // the difference of shortTerm is that band's excess over the mean, and with the defaults the
  // correction settles at −0.5 × shortTerm (band 0: −0.25 ×). The excess itself is checked
  // against the closed-form band powers of 1/f noise through the analysis band-pass.
  const std::size_t n = static_cast<std::size_t>(8.0 * kFs);
  const std::vector<float> pink = pinkNoise(n, 11);
  for (int band : {0, 6}) {
    Balance plain = prepared(balanceRows());
    Balance boosted = prepared(balanceRows());
    const zd::BiquadCoeffs bell = zd::designBiquad(zd::BiquadType::bell, kFs, plain.centre(band), 1.4, 6.0);
    std::vector<float> shaped(n);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = pink[i];
      const double y = bell.b0 * x + s1;
      s1 = bell.b1 * x - bell.a1 * y + s2;
      s2 = bell.b2 * x - bell.a2 * y;
      shaped[i] = static_cast<float>(y);
    }
    feedMono(plain, pink);
    feedMono(boosted, shaped);

    // Expected excess: band powers of 1/f noise through the analysis band-pass (the bilinear
    // image of k s / (s² + k s + 1)), with and without the bell, relative to the band mean.
    double excess[16], meanExcess = 0.0;
    for (int k = 0; k < 16; ++k) {
      const double g = std::tan(M_PI * plain.centre(k) / kFs);
      double withBell = 0.0, without = 0.0;
      for (int j = 1; j < 20000; ++j) {
        const double hz = j * 1.2;  // 1.2 Hz steps up to 24 kHz
        const double w = 2.0 * M_PI * hz / kFs;
        const std::complex<double> s = std::complex<double>(0.0, std::tan(w / 2.0)) / g;
        const double bp = std::norm(0.71428573 * s / (s * s + 0.71428573 * s + 1.0)) / hz;
        without += bp;
        withBell += bp * std::pow(10.0, sectionGainDb(bell, hz) / 10.0);
      }
      excess[k] = 10.0 * std::log10(withBell / without);
      meanExcess += excess[k] / 16.0;
    }
    const double expected = excess[band] - meanExcess;
    const float measured = boosted.shortTerm[band] - plain.shortTerm[band];
    EXPECT_NEAR(measured, expected, 0.3) << "band " << band;  // 3 s windows of noise
    const float weight = band == 0 ? 0.5f : 1.0f;
    const float d = std::clamp(-0.5f * weight * boosted.shortTerm[band], -4.0f, 4.0f);
    EXPECT_NEAR(boosted.autoGain[band], d, 0.25f) << "band " << band;  // the 0.08 glide trails d
  }
}

TEST(Balance, SpeedBelowThreeTenthsActsAsThreeTenths) {
  const std::vector<float> voice = pinkNoise(kHop, 5);
  float shortAfter[3];
  const float speeds[3] = {0.1f, 0.3f, 1.0f};
  for (int s = 0; s < 3; ++s) {
    ParamBlock rows = balanceRows();
    rows[balIdx::speed] = speeds[s];
    Balance bal = prepared(rows);
    analysedBefore(bal, 1000);
    feedMono(bal, voice);
    shortAfter[s] = bal.shortTerm[0];
  }
  EXPECT_EQ(shortAfter[0], shortAfter[1]);
  EXPECT_NE(shortAfter[1], shortAfter[2]);
  EXPECT_NE(shortAfter[1], 0.0f);
}

TEST(Balance, BellsStepQuarterDecibelsAndAFullyOffModuleJumps) {
  ParamBlock rows = balanceRows(true);
  rows[balIdx::offset1 + 5] = 6.0f;
  Balance on = prepared(rows);
  on.fade.current = 1.0f;
  feedMono(on, std::vector<float>(kHop, 0.0f));  // the frame sets the target and takes one step
  EXPECT_EQ(on.targetGain[5], 6.0f);
  int steps = 1;
  while (on.moving && steps < 100) {
    on.designBells();
    ++steps;
  }
  EXPECT_EQ(steps, 24);
  EXPECT_EQ(on.appliedGain[5], 6.0f);
  // In time: one step every max(16, trunc(0.00133 fs)) samples while moving.
  EXPECT_NEAR(24 * on.redesignInterval / kFs, 0.031, 0.001);

  Balance off = prepared(rows, false);
  std::vector<float> l(kHop, 0.0f), r(kHop, 0.0f);
  zd::AudioBlock block = blockAt(l, r, 0);
  for (int at = 0; at < kHop; at += 240) off.process(block, 240);
  EXPECT_EQ(off.appliedGain[5], 6.0f);
  EXPECT_FALSE(off.moving);
}

TEST(Balance, StepsLandOnTimeThroughProcess) {
  // Driven by process: the target is set at the end of the first frame; the bell steps every
  // 63 samples and at every frame end, so 6 dB is reached within 24 × 63 samples of it.
  ParamBlock rows = balanceRows(true);
  rows[balIdx::offset1 + 2] = 6.0f;
  Balance bal = prepared(rows);
  std::vector<float> l(4 * kHop, 0.0f), r(4 * kHop, 0.0f);
  int reached = -1;
  for (int at = 0; at < 4 * kHop && reached < 0; at += 16) {
    zd::AudioBlock block = blockAt(l, r, static_cast<std::size_t>(at));
    bal.process(block, 16);
    if (bal.appliedGain[2] == 6.0f) reached = at + 16;
  }
  ASSERT_GT(reached, kHop);
  EXPECT_LE(reached - kHop, 24 * 63 + 16);
  EXPECT_GE(reached - kHop, 16 * 63);  // at most eight steps come from frame ends
}

TEST(Balance, BellsAtZeroLeaveTheAudioBitForBit) {
  Balance bal = prepared(balanceRows(true));
  std::vector<float> l = whiteNoise(48000, 0.1, 1), r = whiteNoise(48000, 0.1, 2);
  const std::vector<float> l0 = l, r0 = r;
  processStereo(bal, l, r);
  EXPECT_TRUE(sameBits(l.data(), l0.data(), l.size()));
  EXPECT_TRUE(sameBits(r.data(), r0.data(), r.size()));
}

TEST(Balance, SteadyResponseIsTheProductOfTheDesignedSections) {
  ParamBlock rows = balanceRows(true);
  const float offsets[16] = {3, -2, 0, 5, -6, 1.5f, 0, -4, 2, 0, 6, -3, 0, 4, -5, 2};
  for (int k = 0; k < 16; ++k) rows[balIdx::offset1 + static_cast<std::size_t>(k)] = offsets[k];
  Balance bal = prepared(rows);
  // Let the bells reach their targets and the fade reach 1.
  std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
  processStereo(bal, l, r);
  ASSERT_FALSE(bal.moving);
  ASSERT_EQ(bal.fade.current, 1.0f);
  for (double hz : {60.0, 100.0, 226.0, 700.0, 1300.0, 3000.0, 7200.0, 12000.0}) {
    double expected = 0.0;
    for (int k = 0; k < 16; ++k) {
      if (offsets[k] != 0.0f) {
        expected += sectionGainDb(zd::designBiquad(zd::BiquadType::bell, kFs, bal.centre(k), 1.4, offsets[k]), hz);
      }
    }
    const std::vector<float> dry = sine(hz, 0.1, 48000);
    std::vector<float> x = dry, y = dry;
    processStereo(bal, x, y);
    const double measured = rmsDb(x.data() + 24000, 24000) - rmsDb(dry.data() + 24000, 24000);
    EXPECT_NEAR(measured, expected, 0.05) << hz << " Hz";
  }
}

TEST(Balance, LearnedBalanceSurvivesPrepareAndResetAndLearnsWhileOff) {
  Balance bal = prepared(balanceRows(), false);
  std::vector<float> l = pinkNoise(96000, 7), r = l;
  processStereo(bal, l, r);  // fully off: analysis only
  ASSERT_GT(bal.framesAnalysed, 90);
  const Balance before = bal;
  bal.prepare(kFs);
  bal.reset();
  EXPECT_EQ(bal.framesAnalysed, before.framesAnalysed);
  EXPECT_EQ(bal.peakLevel, before.peakLevel);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(bal.shortTerm[k], before.shortTerm[k]);
    EXPECT_EQ(bal.longTerm[k], before.longTerm[k]);
  }
}

TEST(Balance, EvenSteersTowardTheLongTermAndReferenceWithoutCurveActsAsStyle) {
  const struct {
    const char* name;
    float mode;
    float expected;  // autoGain after one frame: 0.08 × 0.5 × (curve − 6)
  } cases[] = {{"Style", 0, -0.24f}, {"Even", 1, -0.16f}, {"Reference without a curve", 2, -0.24f}};
  for (const auto& c : cases) {
    ParamBlock rows = balanceRows();
    rows[balIdx::target] = c.mode;
    Balance bal = prepared(rows);
    analysedBefore(bal, 100);
    bal.shortTerm[5] = 6.0f;
    bal.longTerm[5] = 2.0f;
    feedMono(bal, std::vector<float>(kHop, 0.0f));
    EXPECT_NEAR(bal.autoGain[5], c.expected, 1e-6f) << c.name;
  }
}

}  // namespace
