// The band banks: timing tables and what prepare derives from them, band requests and their
// clamps, the knee and slope of a cut, the two rule sets and the sibilance weight, and the
// release of a bank whose ranges went to zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DynamicsTesting.hpp"
#include "chain/dynamics/BandBank.hpp"

namespace {

using namespace dyntest;
using zd::chain::BandBank;
using zd::chain::BankTiming;
using zd::chain::kHighBankTiming;
using zd::chain::kLowBankTiming;

constexpr double kRate = 48000.0;

// One band in the order the bank reads it: frequency, Q, then threshold, range and slope for rule
// set A and the same three for set B.
struct Row {
  float v[8];
};

// By default set B has a range of 0 and a threshold of 40 dB, so a test that names only set A sees
// cuts from set A alone.
Row band(float hz, float q, float thrA, float rangeA, float slopeA = 0.6f, float thrB = 40, float rangeB = 0,
         float slopeB = 0.8f) {
  return Row{{hz, q, thrA, rangeA, slopeA, thrB, rangeB, slopeB}};
}

// Lays the rows end to end, eight floats each. An empty list gives a count of 0, which the
// clamping test relies on.
void setBands(BandBank& bank, const std::vector<Row>& rows, float scaleA = 1, float scaleB = 1, float offsetB = 0) {
  std::vector<float> flat;
  for (const Row& r : rows) flat.insert(flat.end(), r.v, r.v + 8);
  bank.setBands(flat.data(), static_cast<int>(rows.size()), scaleA, scaleB, offsetB);
}

// Works in place, in blocks of 256 with a shorter last one. Both channels must have the same
// length, because only the left one is measured.
void run(BandBank& bank, std::vector<float>& l, std::vector<float>& r) {
  for (std::size_t done = 0; done < l.size(); done += 256) {
    const int n = static_cast<int>(std::min<std::size_t>(256, l.size() - done));
    bank.process(zd::AudioBlock{{l.data() + done, r.data() + done}}, n);
  }
}

// The start must lie before the end of the signal, or the division has no samples to work with.
double rmsDb(const std::vector<float>& x, std::size_t from) {
  double s = 0.0;
  for (std::size_t i = from; i < x.size(); ++i) s += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(s / static_cast<double>(x.size() - from));
}

TEST(BandBank, TimingTablesAndPrepare) {
  const BandBank fresh;
  EXPECT_EQ(fresh.count, 0);
  EXPECT_EQ(fresh.timing.mode, 1);
  EXPECT_EQ(fresh.timing.bandRise, 0.5f);
  EXPECT_FALSE(fresh.anyActive);
  for (int j = 0; j < 8; ++j) {
    const zd::chain::BankBand& b = fresh.bands[j];
    EXPECT_TRUE(b.frequency == 1000 && b.q == 2 && b.thresholdA == 40 && b.rangeA == 0 && b.slopeA == 0.6f &&
                b.thresholdB == 40 && b.rangeB == 0 && b.slopeB == 0.8f);
    EXPECT_FALSE(fresh.designed[j]);
  }

  struct Case {
    BankTiming timing;
    double rate;
  };
  // Times of zero and below reach the edge branches of the two formulas. The 8 kHz rate it runs at
  // brings 0.4 of the rate down to 3200 Hz, so the 4200 Hz sibilance high-pass is held there while
  // the 2500 Hz key low-pass is not.
  const BankTiming instant{0.0f, 25.0f, 0.5f, 150.0f, 0.0f, -1.0f, 6.0f, 3.78f, 1};
  const Case cases[] = {{kLowBankTiming, 48000.0}, {kHighBankTiming, 44100.0}, {instant, 8000.0}};
  for (const Case& c : cases) {
    BandBank bank;
    bank.prepare(1, c.timing, c.rate);
    const double ms = 0.001 * c.rate;
    // The share of the old value a follower keeps per sample, with the time floored at 0.01 ms.
    // For 0.5 ms at 48 kHz that is exp(-1/24), about 0.959.
    auto follower = [&](double t) { return std::exp(-1.0 / (ms * std::max(0.01, t))); };
    // The opposite form: the share of the remaining distance covered per sample. A time of 0 or
    // less gives 1, a jump in one sample.
    auto reduction = [&](double t) { return t <= 0.0 ? 1.0 : 1.0 - std::exp(-1.0 / (ms * t)); };
    EXPECT_NEAR(bank.bandRise, follower(c.timing.bandRise), 1e-6);
    EXPECT_NEAR(bank.bandFall, follower(c.timing.bandFall), 1e-6);
    EXPECT_NEAR(bank.keyRise, follower(c.timing.keyRise), 1e-6);
    EXPECT_NEAR(bank.keyFall, follower(c.timing.keyFall), 1e-6);
    EXPECT_NEAR(bank.reductionAttack, reduction(c.timing.attack), 1e-6);
    EXPECT_NEAR(bank.reductionRelease, reduction(c.timing.release), 1e-6);
    // The sibilance followers use fixed times, 0.3 ms up and 12 ms down, whatever the timing table
    // says.
    EXPECT_NEAR(bank.sibilanceRise, std::exp(-1.0 / (0.0003 * c.rate)), 1e-6);
    EXPECT_NEAR(bank.sibilanceFall, std::exp(-1.0 / (0.012 * c.rate)), 1e-6);
    expectCoeffsNear(bank.keyHighPass.c, highPass(c.rate, 150, 0.7071));
    expectCoeffsNear(bank.keyLowPass.c, lowPass(c.rate, std::min(0.4 * c.rate, 2500.0), 0.7071));
    expectCoeffsNear(bank.sibilanceHighPass.c, highPass(c.rate, std::min(0.4 * c.rate, 4200.0), 0.7071));
    expectCoeffsNear(bank.sibilanceLowPass.c, lowPass(c.rate, 2500, 0.7071));
  }
}

TEST(BandBank, BandRequestsAreClampedAndScaled) {
  BandBank bank;
  bank.prepare(2, kHighBankTiming, kRate);
  // Set A's range of 4 times 1.5 gives 6, set B's range of 2 times -1 would be negative, and
  // threshold B moves from -5 by 3 to -2.
  setBands(bank, {band(10, 0.1f, -10, 4, 0.6f, -5, 2), band(30000, 3, -10, 4, 0.6f, -5, 2)}, 1.5f, -1.0f, 3.0f);
  EXPECT_EQ(bank.count, 2);
  expectCoeffsNear(bank.bandFilters[0].c, bandPass(kRate, 20, 0.3));
  // The detector is narrower than the band filter: Q 0.6 against the floored 0.3.
  expectCoeffsNear(bank.detectors[0].c, bandPass(kRate, 20, 0.6));
  // 30 kHz is held to 0.45 of the rate, which is 21600 Hz at 48 kHz.
  expectCoeffsNear(bank.bandFilters[1].c, bandPass(kRate, 21600, 3));
  EXPECT_EQ(bank.bands[0].rangeA, 6.0f);
  EXPECT_EQ(bank.bands[0].rangeB, 0.0f);  // a negative scale floors at 0
  EXPECT_EQ(bank.bands[0].thresholdB, -2.0f);
  EXPECT_EQ(bank.bands[0].frequency, 10.0f);  // stored as asked, designed clamped
  EXPECT_TRUE(bank.anyActive);

  // Moves of 0.01 Hz or less keep the filters; a larger one redesigns them.
  const zd::BiquadCoeffs before = bank.bandFilters[0].c;
  setBands(bank, {band(10.005f, 0.1f, -10, 4)});
  EXPECT_TRUE(sameCoeffs(bank.bandFilters[0].c, before));
  // With both ranges at 0 the band still gets its filters, but the bank no longer counts as
  // active.
  setBands(bank, {band(25, 1, -10, 0)});
  expectCoeffsNear(bank.bandFilters[0].c, bandPass(kRate, 25, 1));
  EXPECT_EQ(bank.count, 1);
  EXPECT_FALSE(bank.anyActive);

  // Nine bands are cut to eight; none at all leaves the bands as they were.
  std::vector<Row> nine(9, band(3000, 2, -10, 3));
  setBands(bank, nine);
  EXPECT_EQ(bank.count, 8);
  setBands(bank, {});
  EXPECT_EQ(bank.count, 0);
  EXPECT_FALSE(bank.anyActive);
  EXPECT_EQ(bank.bands[7].frequency, 3000.0f);

  // A new rate designs the same bands again for that rate.
  bank.prepare(2, kHighBankTiming, 44100.0);
  setBands(bank, {band(25, 1, -10, 0)});
  expectCoeffsNear(bank.bandFilters[0].c, bandPass(44100.0, 25, 1));
}

// The steady level of a 2 kHz tone in a 2 kHz band against the voice key, as the bank's own
// detector reads it over the last half second.
float toneLevel(const BankTiming& timing, const std::vector<float>& tone) {
  BandBank probe;
  probe.prepare(1, timing, kRate);
  setBands(probe, {band(2000, 2, 0, 0)});
  double sum = 0.0;
  int n = 0;
  for (std::size_t i = 0; i < tone.size(); ++i) {
    float level[8], weight;
    // Calls the detector alone, one sample at a time, so nothing is cut and the level is the one
    // the bank itself would compare with a threshold.
    probe.detect(level, weight, nullptr, tone[i]);
    // Averages the last 24000 samples, after the followers have settled. The tone must be at least
    // that long, or the unsigned subtraction wraps.
    if (i >= tone.size() - 24000) {
      sum += level[0];
      ++n;
    }
  }
  return static_cast<float>(sum / n);
}

TEST(BandBank, CutFollowsTheKneeAndSlope) {
  const std::vector<float> tone = sine(2000, 0.2, 96000);
  const float level = toneLevel(kLowBankTiming, tone);
  struct Case {
    float over;
    double wantCut;
  };
  // The values fit a knee reaching 3 dB to each side of the threshold, where the cut is 0.6 *
  // (over + 3)^2 / 12: 1 dB over gives 0.8, 3 dB over gives 1.8 and 3 dB under gives 0. At 20 dB
  // over the slope alone would ask for 12, so the range of 5 decides.
  const Case cases[] = {{3, 1.8}, {1, 0.8}, {-3, 0.0}, {20, 5.0} /* range 5 */};
  for (const Case& c : cases) {
    BandBank bank;
    bank.prepare(2, kLowBankTiming, kRate);
    // The threshold is placed below the measured level, so the tone stands exactly the wanted
    // amount over it.
    setBands(bank, {band(2000, 2, level - c.over, 5, 0.6f)});
    std::vector<float> l = tone, r = tone;
    run(bank, l, r);
    EXPECT_NEAR(bank.reductions[0], c.wantCut, 0.03) << c.over;
    EXPECT_NEAR(bank.meanReduction, c.wantCut, 0.03) << c.over;
    EXPECT_GE(bank.reductionMeter, bank.reductions[0]);
    // At the band's centre the cut takes the tone down by the reduction.
    EXPECT_NEAR(rmsDb(l, 72000) - rmsDb(tone, 72000), -c.wantCut, 0.05) << c.over;
  }
}

TEST(BandBank, RuleSetsBySibilanceWeight) {
  const std::vector<float> voiced = sine(2000, 0.2, 96000), hiss = sine(8000, 0.2, 96000);
  struct Case {
    const char* what;
    BankTiming timing;
    const std::vector<float>* signal;
    float hz;
    float thrA, rangeA, thrB, rangeB;
    bool wantCut;
  };
  // A threshold of -40 is far below these tones and one of 40 far above, so the cut shows which
  // rule set was in use. Where no cut is wanted, the idle set would have cut by up to 10 dB.
  const Case cases[] = {
      {"low bank: set B never cuts", kLowBankTiming, &hiss, 8000, 40, 0, -40, 10, false},
      {"low bank: set A cuts sibilants too", kLowBankTiming, &hiss, 8000, -40, 4, 40, 0, true},
      {"high bank voiced: set A cuts", kHighBankTiming, &voiced, 2000, -40, 4, 40, 10, true},
      {"high bank voiced: set B is not used", kHighBankTiming, &voiced, 2000, 40, 4, -40, 10, false},
      {"high bank sibilant: set B cuts", kHighBankTiming, &hiss, 8000, 40, 4, -40, 4, true},
      {"high bank sibilant: set A is not used", kHighBankTiming, &hiss, 8000, -40, 10, 40, 4, false},
  };
  for (const Case& c : cases) {
    BandBank bank;
    bank.prepare(2, c.timing, kRate);
    setBands(bank, {band(c.hz, 2, c.thrA, c.rangeA, 0.6f, c.thrB, c.rangeB)});
    // The bank must be active even in the cases without a cut; otherwise a zero would only show
    // that it was idle.
    ASSERT_TRUE(bank.anyActive);
    std::vector<float> l = *c.signal, r = l;
    run(bank, l, r);
    if (c.wantCut) {
      EXPECT_NEAR(bank.reductions[0], 4.0f, 0.01f) << c.what;
    } else {
      // The onset's click reads as sibilant for a moment; once that cut has released, a zero
      // cut leaves every sample as it was.
      EXPECT_EQ(bank.reductions[0], 0.0f) << c.what;
      EXPECT_TRUE(std::equal(l.begin() + 72000, l.end(), c.signal->begin() + 72000)) << c.what;
    }
  }

  // The weight: 1 + (dB of the high envelope over the low one) / 9, held to 0..1.
  BandBank bank;
  bank.prepare(1, kHighBankTiming, kRate);
  std::vector<float> mix = voiced;
  for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = 0.5f * mix[i] + 0.5f * hiss[i] * 0.6f;
  for (const std::vector<float>* signal : {&voiced, &hiss, static_cast<const std::vector<float>*>(&mix)}) {
    float weight = 0.0f, level[8];
    // The bank is not prepared again between signals. The weight from the last sample is compared
    // with the envelopes it left: a high envelope 4.5 dB under the low one gives 0.5, and 9 dB or
    // more under gives 0.
    for (float x : *signal) bank.detect(level, weight, nullptr, x);
    const double db = 20.0 * std::log10(static_cast<double>(bank.highEnvelope) / bank.lowEnvelope);
    EXPECT_NEAR(weight, std::clamp(1.0 + db / 9.0, 0.0, 1.0), 0.002);
  }
  bank.prepare(1, kLowBankTiming, kRate);
  // Starts at 0.5 so that a weight the detector failed to write would show.
  float weight = 0.5f, level[8];
  bank.detect(level, weight, nullptr, 0.3f);
  EXPECT_EQ(weight, 0.0f);
}

TEST(BandBank, ZeroRangesReleaseBeforeTheBankStopsTouchingAudio) {
  BandBank bank;
  bank.prepare(2, kHighBankTiming, kRate);
  setBands(bank, {band(2000, 2, -40, 6), band(5000, 2, -40, 6)});
  const std::vector<float> tone = sine(2000, 0.2, 256 * 400);
  std::vector<float> l = tone, r = tone;
  run(bank, l, r);
  ASSERT_NEAR(bank.reductions[0], 6.0f, 0.01f);
  setBands(bank, {band(2000, 2, -40, 0), band(5000, 2, -40, 0)});
  // No range is left, yet the reductions still stand near 6 dB. Stopping here would make the level
  // jump, so the bank must go on until they have run out.
  ASSERT_FALSE(bank.anyActive);
  int changedBlocks = 0;
  bool stopped = false;
  for (std::size_t k = 0; k < 400; ++k) {
    // Read before the block is processed, because the state on entry decides whether the bank may
    // touch it.
    const bool releasing = bank.reductions[0] > 0.0001f || bank.reductions[1] > 0.0001f;
    std::vector<float> bl(tone.begin() + 256 * k, tone.begin() + 256 * (k + 1)), br = bl;
    bank.process(zd::AudioBlock{{bl.data(), br.data()}}, 256);
    const bool untouched = bl == std::vector<float>(tone.begin() + 256 * k, tone.begin() + 256 * (k + 1));
    if (!releasing) {
      EXPECT_TRUE(untouched) << k;
      EXPECT_EQ(bank.meanReduction, 0.0f);
      stopped = true;
    } else {
      EXPECT_FALSE(stopped) << "started again at block " << k;
      changedBlocks += untouched ? 0 : 1;
    }
  }
  EXPECT_TRUE(stopped);
  // Falling from 6 to 0.0001 dB takes about 11 time constants, or some 124 blocks of 256, so the
  // bound of 10 leaves plenty of room.
  EXPECT_GT(changedBlocks, 10);  // about 0.7 s of release from 6 dB with 60 ms
}

}  // namespace
