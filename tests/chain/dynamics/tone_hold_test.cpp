// The tone hold on generated vowels: where the correction settles against the balance the
// analysis filters see (worked out from their closed-form responses), the dead band, what does
// not count as a vowel, the hold and decay in silence, the switch-off, and the shelf's pace.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DynamicsTesting.hpp"
#include "chain/dynamics/ToneHold.hpp"

namespace {

using namespace dyntest;
using zd::chain::ToneHold;

constexpr double kRate = 48000.0;

// A steady vowel at 200 Hz: body in the first two harmonics, mids in 600..2000 Hz, two weak
// harmonics above and nothing near 4.5 kHz.
struct Vowel {
  std::vector<double> amplitudes;  // harmonic h + 1
  std::vector<float> samples(std::size_t frames) const {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      double v = 0.0;
      for (std::size_t h = 0; h < amplitudes.size(); ++h) {
        v += amplitudes[h] * std::sin(2.0 * kPi * 200.0 * static_cast<double>(h + 1) * static_cast<double>(i) / kRate);
      }
      x[i] = static_cast<float>(v);
    }
    return x;
  }
  // Body over mids in dB as the stage's analysis filters pass the harmonics.
  double balanceDb() const {
    double body = 0.0, mids = 0.0;
    for (std::size_t h = 0; h < amplitudes.size(); ++h) {
      const double f = 200.0 * static_cast<double>(h + 1), p = amplitudes[h] * amplitudes[h] / 2.0;
      body += p * std::pow(magnitude(highPass(kRate, 100, 0.7071), kRate, f) * magnitude(lowPass(kRate, 400, 0.7071), kRate, f), 2);
      mids += p * std::pow(magnitude(highPass(kRate, 500, 0.7071), kRate, f) * magnitude(lowPass(kRate, 2000, 0.7071), kRate, f), 2);
    }
    return 10.0 * std::log10(body / mids);
  }
};

const Vowel kVowel{{0.2, 0.15, 0.08, 0.07, 0.06, 0.05, 0.04, 0.035, 0.03, 0.02, 0.01, 0.008}};

void run(ToneHold& hold, std::vector<float>& l, std::vector<float>& r, int block = 256) {
  for (std::size_t done = 0; done < l.size(); done += block) {
    const int n = static_cast<int>(std::min<std::size_t>(block, l.size() - done));
    hold.process(zd::AudioBlock{{l.data() + done, r.data() + done}}, n);
  }
}

void feed(ToneHold& hold, std::vector<float> x) {
  std::vector<float> r = x;
  run(hold, x, r);
}

std::vector<float> sibilant(std::size_t frames) {
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    x[i] = static_cast<float>(0.1 * std::sin(2 * kPi * 6300 * t) + 0.1 * std::sin(2 * kPi * 7700 * t) +
                              0.1 * std::sin(2 * kPi * 9100 * t));
  }
  return x;
}

float balance(const ToneHold& h) {
  return static_cast<float>(10.0 * std::log10(static_cast<double>(h.smoothedBody) / h.smoothedMids));
}

ToneHold prepared(float target, float range) {
  ToneHold hold;
  hold.prepare(2, kRate);
  hold.setTarget(target);
  hold.setRange(range);
  return hold;
}

TEST(ToneHold, PrepareSetsCoefficientsAndStartState) {
  ToneHold hold;
  hold.prepare(1, 44100.0);
  EXPECT_EQ(hold.channels, 1);
  EXPECT_EQ(hold.hold, 88200);
  EXPECT_EQ(hold.silenceCounter, 88200);
  EXPECT_EQ(hold.range, 0.0f);
  EXPECT_EQ(hold.gate, -45.0f);
  EXPECT_NEAR(hold.balanceCoef, 1.0 - std::exp(-1.0 / (0.6 * 44100.0)), 1e-9);
  EXPECT_NEAR(hold.powerCoef, 1.0 - std::exp(-1.0 / (0.02 * 44100.0)), 1e-9);
  EXPECT_NEAR(hold.gainCoef, 1.0 - std::exp(-1.0 / (0.25 * 44100.0)), 1e-9);
  EXPECT_NEAR(hold.decayCoef, 1.0 - std::exp(-1.0 / (3.0 * 44100.0)), 1e-9);
  expectCoeffsNear(hold.bodyHighPass.coeffs, highPass(44100.0, 100, 0.7071));
  expectCoeffsNear(hold.midsLowPass.coeffs, lowPass(44100.0, 2000, 0.7071));
  expectCoeffsNear(hold.airHighPass.coeffs, highPass(44100.0, 4500, 0.7071));
  EXPECT_TRUE(sameCoeffs(hold.shelf[0].coeffs, zd::BiquadCoeffs{}));
  // Corners are held below Nyquist at low rates.
  hold.prepare(2, 8000.0);
  expectCoeffsNear(hold.airHighPass.coeffs, highPass(8000.0, 0.4995 * 8000.0, 0.7071));
}

TEST(ToneHold, SettlesAtTheWantedCorrectionOutsideTheDeadBand) {
  const double b = kVowel.balanceDb();
  struct Case {
    double targetOverBalance;
    float range;
    double wantGain;
  };
  const Case cases[] = {{4, 6, 3.25}, {4, 2, 2.0}, {-4, 6, -3.25}, {0.5, 6, 0.0}, {-0.7, 6, 0.0}, {10, 6, 6.0}};
  for (const Case& c : cases) {
    ToneHold hold = prepared(static_cast<float>(b + c.targetOverBalance), c.range);
    std::vector<float> l = kVowel.samples(5 * 48000), r = l;
    run(hold, l, r);
    EXPECT_TRUE(hold.seeded);
    EXPECT_NEAR(balance(hold), b, 0.01);
    EXPECT_NEAR(hold.currentGain(), c.wantGain, 0.03) << c.targetOverBalance << " " << c.range;
    // The shelves follow within 0.1 dB and are the 300 Hz low shelf for that gain.
    EXPECT_LE(std::fabs(hold.gainInUse - hold.gain), 0.1f);
    if (c.wantGain != 0.0) {
      const zd::BiquadCoeffs shelf = zd::designBiquad(zd::BiquadType::lowShelf, kRate, 300.0, 0.7071, hold.gainInUse);
      EXPECT_TRUE(sameCoeffs(hold.shelf[0].coeffs, shelf));
      EXPECT_TRUE(sameCoeffs(hold.shelf[1].coeffs, shelf));
      EXPECT_NEAR(magnitudeDb(shelf, kRate, 30.0), hold.gainInUse, 0.05);
    }
  }

  // From a correction, a target moved within the dead band pulls the gain back to 0 dB.
  ToneHold hold = prepared(static_cast<float>(b + 4), 6);
  feed(hold, kVowel.samples(4 * 48000));
  ASSERT_NEAR(hold.gain, 3.25f, 0.05f);
  hold.setTarget(static_cast<float>(b + 0.5));
  feed(hold, kVowel.samples(4 * 48000));
  EXPECT_NEAR(hold.gain, 0.0f, 0.01f);
}

TEST(ToneHold, SibilantsAndSilenceNeitherSeedNorMoveTheBalance) {
  const double b = kVowel.balanceDb();
  ToneHold hold = prepared(static_cast<float>(b + 4), 6);
  feed(hold, std::vector<float>(48000, 0.0f));
  feed(hold, sibilant(24000));
  EXPECT_FALSE(hold.seeded);
  EXPECT_EQ(hold.smoothedBody, 0.0f);
  EXPECT_EQ(hold.smoothedMids, 0.0f);
  EXPECT_EQ(hold.gain, 0.0f);
  EXPECT_EQ(hold.silenceCounter, 0);  // the sibilant is voice

  feed(hold, kVowel.samples(3 * 48000));
  const float bal = balance(hold), gain = hold.gain;
  ASSERT_GT(gain, 3.0f);
  feed(hold, sibilant(24000));
  // Only the few milliseconds where the vowel's powers fade under the sibilant's still pass
  // as vowel-like.
  EXPECT_NEAR(balance(hold), bal, 0.05f);
  EXPECT_NEAR(hold.gain, gain, 0.02f);

  // Silence: held for 2 s, then relaxing with a 3 s time constant.
  const float held = hold.gain, body = hold.smoothedBody, mids = hold.smoothedMids;
  feed(hold, std::vector<float>(2 * 48000, 0.0f));
  EXPECT_EQ(hold.gain, held);
  EXPECT_EQ(hold.smoothedBody, body);
  EXPECT_EQ(hold.smoothedMids, mids);
  feed(hold, std::vector<float>(24000, 0.0f));
  const float relaxing = hold.gain;
  ASSERT_LT(relaxing, held);
  feed(hold, std::vector<float>(3 * 48000, 0.0f));
  EXPECT_NEAR(hold.gain / relaxing, std::exp(-1.0), 1e-3);
}

TEST(ToneHold, RangeZeroLeavesBlockAndStateUntouched) {
  ToneHold hold = prepared(static_cast<float>(kVowel.balanceDb() + 4), 6);
  feed(hold, kVowel.samples(48000));
  hold.setRange(0.0f);
  const ToneHold before = hold;
  const std::vector<float> src = kVowel.samples(4800);
  std::vector<float> l = src, r = src;
  run(hold, l, r);
  EXPECT_EQ(l, src);
  EXPECT_EQ(r, src);
  EXPECT_EQ(hold.bodyHighPass.z1, before.bodyHighPass.z1);
  EXPECT_EQ(hold.airHighPass.z2, before.airHighPass.z2);
  EXPECT_EQ(hold.shelf[1].z1, before.shelf[1].z1);
  EXPECT_EQ(hold.monoPower, before.monoPower);
  EXPECT_EQ(hold.bodyPower, before.bodyPower);
  EXPECT_EQ(hold.smoothedBody, before.smoothedBody);
  EXPECT_EQ(hold.gain, before.gain);
  EXPECT_EQ(hold.silenceCounter, before.silenceCounter);
  EXPECT_EQ(hold.updateCounter, before.updateCounter);
}

TEST(ToneHold, ShelfIsRedesignedAtMostEvery32SamplesForMovesOver0p1Db) {
  ToneHold hold = prepared(static_cast<float>(kVowel.balanceDb() + 4), 6);
  std::vector<float> l = kVowel.samples(48000), r = l;
  int redesigns = 0;
  for (int i = 0; i < 48000; ++i) {
    const zd::BiquadCoeffs was = hold.shelf[0].coeffs;
    const float inUse = hold.gainInUse;
    hold.process(zd::AudioBlock{{l.data() + i, r.data() + i}}, 1);
    if (!sameCoeffs(was, hold.shelf[0].coeffs)) {
      ++redesigns;
      EXPECT_EQ((i + 1) % 32, 0) << i;
      EXPECT_GT(std::fabs(hold.gainInUse - inUse), 0.1f) << i;
    }
  }
  EXPECT_GT(redesigns, 10);
  EXPECT_LE(redesigns, 48000 / 32);
}

}  // namespace
