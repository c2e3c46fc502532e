// The tone fit's writes into the settings block, and whole fits on takes with
// known tone deviations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/Xorshift.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/tone/ToneFit.hpp"
#include "fit/tone/ToneFitPlan.hpp"
#include "fit/tone/TonePlanWriter.hpp"
#include "tests/fit/tone/ToneFitTesting.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::analysis::ResonancePeak;
using zd::analysis::TakeAnalysis;
using zd::chain::Settings;
using zd::fit::kGenreProfiles;
using zd::fit::kToneBell;
using zd::fit::kToneHighShelf;
using zd::fit::kToneLowShelf;
using zd::fit::ToneBand;
using zd::fit::ToneFitPlan;

// Gives access by band and field to the flat block, for presetting values that the writer reads or
// has to overwrite.
float& field(Settings& s, int band, int f) { return s[idx::eqField(band, f)]; }

// planWith stores its own row, so a test passes the same one to both helpers to keep the block and
// the plan on one genre.
Settings blockForRow(int row) {
  Settings s;
  s[idx::kGenre] = static_cast<float>(row);
  return s;
}

// A plan as the search would leave it: the given bands over a correction given
// directly (every centre of the 48 kHz grid weighted 1).
ToneFitPlan planWith(int row, std::vector<ToneBand> bands, const std::function<double(double)>& e, bool airInSet = true,
                     double rate = 48000.0) {
  // Bypasses the analysis and the search, so each writer rule can be tested on chosen gains and a
  // chosen correction. The tone amount comes from the row's real profile, and the expected gains
  // depend on it: 0.8 for row 1 and 0.85 for row 0. Changing those profiles changes the numbers in
  // these tests.
  ToneFitPlan p;
  p.row = row;
  p.toneAmount = kGenreProfiles[row].style.toneAmount;
  p.sampleRate = rate;
  // The 123 is the c that the low-cut rule is measured against: 0.8 x 123 = 98.4 Hz.
  p.anchors = {200.0, 123.0, 104.55, 16000.0, 1e300};
  p.correction.grid = zd::test::semitoneGrid(48000.0);
  for (float f : p.correction.grid) {
    p.correction.weights.push_back(1.0);
    p.correction.target.push_back(0.0);
    p.correction.raw.push_back(e(f));
    p.correction.correction.push_back(e(f));
  }
  // The bands arrive by value, so moving them empties only this parameter; a caller that passes a
  // named vector, as the parked air band test does in its loop, keeps its own copy.
  p.bands = std::move(bands);
  p.airInSet = airInSet;
  return p;
}

std::vector<ToneBand> fittedSet(float low, float body, float mud, float box, float presence, float air) {
  return {{1, kToneLowShelf, 150.0f, 0.7f, -12, 12, low},   {2, kToneBell, 280.0f, 1.0f, -12, 12, body},
          {3, kToneBell, 420.0f, 1.4f, -12, 12, mud},       {4, kToneBell, 1000.0f, 1.2f, -12, 12, box},
          {5, kToneBell, 3500.0f, 0.9f, -12, 12, presence}, {6, kToneBell, 6300.0f, 1.1f, -12, 12, air}};
}

TEST(ToneFit, FittedGainsAreScaledByTheToneAmountAndSmallOnesDropped) {
  struct Case {
    float gain, amount, want;
  };
  // The first 3 dB of a gain are scaled by the amount and the rest is kept whole: 5 dB at 0.8
  // gives 3 x 0.8 + 2 = 4.4, and 10 dB at 0.6 gives 1.8 + 7 = 8.8. Small gains are judged after
  // scaling: 0.6 dB is dropped at an amount of 0.6 (0.36) but kept at 0.85 (0.51).
  const Case cases[] = {{0.45f, 0.8f, 0.0f},    {5, 0.8f, 4.4f},  {-5, 0.8f, -4.4f},
                        {3, 0.8f, 2.4f},        {2, 0.6f, 1.2f},  {0.6f, 0.6f, 0.0f},
                        {-0.6f, 0.85f, -0.51f}, {10, 0.6f, 8.8f}, {0, 0.8f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(zd::fit::scaledToneGain(c.gain, c.amount), c.want, 1e-6) << c.gain << " dB at " << c.amount;
  }

  Settings s = blockForRow(1);
  zd::fit::writeToneBands(s, planWith(1, fittedSet(0.45f, 0, 0, 5, -5, 0), [](double) { return 3.0; }));
  EXPECT_EQ(field(s, idx::kLowBand, idx::kEqOn), 0.0f);
  EXPECT_EQ(field(s, idx::kLowBand, idx::kEqGain), 0.0f);
  EXPECT_EQ(field(s, idx::kLowBand, idx::kEqFrequency), 150.0f);  // placed even when off
  // In the block, type 0 is a bell, 1 a low shelf and 2 a high shelf.
  EXPECT_EQ(field(s, idx::kLowBand, idx::kEqType), 1.0f);
  EXPECT_EQ(field(s, idx::kBoxBand, idx::kEqOn), 1.0f);
  EXPECT_FLOAT_EQ(field(s, idx::kBoxBand, idx::kEqGain), 4.4f);
  EXPECT_FLOAT_EQ(field(s, idx::kBoxBand, idx::kEqQ), 1.2f);
  EXPECT_FLOAT_EQ(field(s, idx::kPresenceBand, idx::kEqGain), -4.4f);
  EXPECT_EQ(field(s, idx::kAirBand, idx::kEqType), 0.0f);
  EXPECT_EQ(field(s, idx::kAirBand, idx::kEqFrequency), 6300.0f);
}

TEST(ToneFit, BodyLiftBringsAMudCutUnlessTheMudsAreLean) {
  struct Case {
    const char* name;
    int row;
    float body, mud;
    double lean;  // correction around the mud band's centre
    float mudGain, mudOn;
  };
  // The rules work on scaled gains. A body of 2.5 becomes 2.0 and asks for a mud cut of half that,
  // -1.0; a body of 5 becomes 4.4 and asks for -2.2. A fitted mud of -2 becomes -1.6, already
  // deeper than -1.0, so it stays. In the last case the gain is brought to 0 but the band remains
  // on.
  const Case cases[] = {
      {"body +2 forces mud to -1", 1, 2.5f, 0, 0.5, -1.0f, 1},
      {"lean mids keep mud as it is", 1, 2.5f, 0, 2.0, 0.0f, 0},
      {"a small body lift leaves mud", 1, 0.6f, 0, 0.5, 0.0f, 0},
      {"a big body lift cuts half its size", 1, 5, 0, 0.5, -2.2f, 1},
      {"a mud cut deep enough stays", 1, 2.5f, -2, 0.5, -1.6f, 1},
      {"a mud lift is held to 1 dB", 1, 0, 2, 0.5, 1.0f, 1},
      {"row 0 allows no mud lift", 0, 0, 2, 0.5, 0.0f, 1},
  };
  for (const Case& c : cases) {
    // The 10 dB outside the mud range would count as very lean mids. If the writer averaged over
    // more centres than it should, the first case would lose its forced cut and fail.
    Settings s = blockForRow(c.row);
    // Only the centres within 420 / 1.3 .. 420 x 1.3 Hz count for the mud test.
    const auto e = [&](double f) { return f >= 420.0 / 1.3 && f <= 420.0 * 1.3 ? c.lean : 10.0; };
    zd::fit::writeToneBands(s, planWith(c.row, fittedSet(0, c.body, c.mud, 0, 0, 0), e));
    EXPECT_NEAR(field(s, idx::kMudBand, idx::kEqGain), c.mudGain, 1e-6) << c.name;
    EXPECT_EQ(field(s, idx::kMudBand, idx::kEqOn), c.mudOn) << c.name;
    // The copies have to be taken after the mud rules have run, since they must equal the gains
    // finally written and not the fitted ones.
    EXPECT_EQ(s[idx::kBodyGainCopy], field(s, idx::kBodyBand, idx::kEqGain)) << c.name;
    EXPECT_EQ(s[idx::kMudGainCopy], field(s, idx::kMudBand, idx::kEqGain)) << c.name;
    EXPECT_EQ(s[idx::kBoxGainCopy], field(s, idx::kBoxBand, idx::kEqGain)) << c.name;
  }
}

TEST(ToneFit, LowLiftAboveANearLowCutIsHeldToOneDb) {
  struct Case {
    float low, lowCutHz, want;
  };
  // c = 123: the rule holds for a low cut above 98.4 Hz.
  const Case cases[] = {{3, 150, 1.0f}, {3, 90, 2.4f}, {1, 150, 0.8f}, {-3, 150, -2.4f}};
  for (const Case& c : cases) {
    Settings s = blockForRow(1);
    // Must be set before the bands are written, because the writer reads the low cut's frequency
    // from the block and not from the plan.
    field(s, idx::kLowCutBand, idx::kEqFrequency) = c.lowCutHz;
    zd::fit::writeToneBands(s, planWith(1, fittedSet(c.low, 0, 0, 0, 0, 0), [](double) { return 3.0; }));
    EXPECT_NEAR(field(s, idx::kLowBand, idx::kEqGain), c.want, 1e-6) << c.low << " dB, cut at " << c.lowCutHz;
  }
}

TEST(ToneFit, AirShelfLiftOfRowZero) {
  struct Case {
    const char* name;
    int row;
    float air;
    double high;  // correction over 11 .. 14 kHz
    float type, hz, q, gain, on;
  };
  // The floor is compared with the scaled gain: 1.0 x 0.85 = 0.85 is raised to 1.5, while 3.0 x
  // 0.85 = 2.55 already exceeds it. A raised band keeps its fitted bell; only a band with no gain
  // takes on the shelf's type, frequency and Q. A correction of -4 dB over 11 to 14 kHz prevents
  // the shelf.
  const Case cases[] = {
      {"unused air band becomes the shelf", 0, 0, 0, 2, 12000, 0.7f, 1.5f, 1},
      {"a small air lift is raised to the shelf's", 0, 1.0f, 0, 0, 6300, 1.1f, 1.5f, 1},
      {"a larger air lift stays", 0, 3.0f, 0, 0, 6300, 1.1f, 2.55f, 1},
      {"an air cut stays", 0, -2.0f, 0, 0, 6300, 1.1f, -1.7f, 1},
      {"a dull top gets no shelf", 0, 0, -4, 0, 6300, 1.1f, 0, 0},
      {"other rows have no shelf lift", 1, 0, 0, 0, 6300, 1.1f, 0, 0},
  };
  for (const Case& c : cases) {
    Settings s = blockForRow(c.row);
    const auto e = [&](double f) { return f >= 11000.0 && f <= 14000.0 ? c.high : 0.0; };
    zd::fit::writeToneBands(s, planWith(c.row, fittedSet(0, 0, 0, 0, 0, c.air), e));
    EXPECT_EQ(field(s, idx::kAirBand, idx::kEqType), c.type) << c.name;
    EXPECT_EQ(field(s, idx::kAirBand, idx::kEqFrequency), c.hz) << c.name;
    EXPECT_FLOAT_EQ(field(s, idx::kAirBand, idx::kEqQ), c.q) << c.name;
    EXPECT_NEAR(field(s, idx::kAirBand, idx::kEqGain), c.gain, 1e-6) << c.name;
    EXPECT_EQ(field(s, idx::kAirBand, idx::kEqOn), c.on) << c.name;
  }

  // Without the Air band in the set the plan's air band is parked off.
  std::vector<ToneBand> five = fittedSet(0, 0, 0, 0, 0, 0);
  // Air is the last entry, so this removes it. The plan's airInSet has to be passed as false along
  // with it, since the flag and the list are set separately.
  five.pop_back();
  for (const auto& [rate, hz] : {std::pair{24000.0, 9600.0f}, std::pair{48000.0, 10000.0f}}) {
    Settings s = blockForRow(0);
    // Starts with the band on and lifted, so the zeros expected below have to come from the writer
    // and can't be values the block already held.
    field(s, idx::kAirBand, idx::kEqOn) = 1.0f;
    field(s, idx::kAirBand, idx::kEqGain) = 2.0f;
    zd::fit::writeToneBands(s, planWith(
                                   0, five, [](double) { return 0.0; }, false, rate));
    EXPECT_EQ(field(s, idx::kAirBand, idx::kEqFrequency), hz);
    EXPECT_EQ(field(s, idx::kAirBand, idx::kEqGain), 0.0f);
    EXPECT_EQ(field(s, idx::kAirBand, idx::kEqOn), 0.0f);
  }
}

// The notch written as band n of the further bands, or none.
struct Notch {
  float hz, gain, q;
};

// Checks the count and the notches in use, but not the further bands after them. Frequency and Q
// must match exactly; the gain gets 0.05 dB of room because it can include the plan's response at
// the peak, which isn't exactly the bell's nominal gain.
void expectNotches(const Settings& s, const std::vector<Notch>& want, const std::string& what) {
  EXPECT_EQ(s[idx::kRingNotchCount], static_cast<float>(want.size())) << what;
  for (std::size_t n = 0; n < want.size(); ++n) {
    const float* b = s.eqBand(idx::kFirstFurtherBand + static_cast<int>(n));
    EXPECT_EQ(b[idx::kEqOn], 1.0f) << what << ", notch " << n;
    EXPECT_EQ(b[idx::kEqType], 0.0f) << what << ", notch " << n;
    EXPECT_EQ(b[idx::kEqFrequency], want[n].hz) << what << ", notch " << n;
    EXPECT_NEAR(b[idx::kEqGain], want[n].gain, 0.05) << what << ", notch " << n;
    EXPECT_EQ(b[idx::kEqQ], want[n].q) << what << ", notch " << n;
    EXPECT_EQ(b[idx::kEqSlope], 24.0f) << what << ", notch " << n;
    EXPECT_EQ(b[idx::kEqDynamics], 0.0f) << what << ", notch " << n;
    EXPECT_EQ(b[idx::kEqExtra], 0.0f) << what << ", notch " << n;
  }
}

TEST(ToneFit, RingNotchesFromTheTakesResonances) {
  struct Case {
    const char* name;
    int row;
    float amount;
    std::vector<ResonancePeak> peaks;
    std::vector<Notch> want;
  };
  // Tone amount 0.8: k = 0.8 / 0.85 and the factor -k.
  const float k08 = 0.8f / 0.85f;
  // The factor is the amount over 0.85, held between 0.6 and 1, so an amount of 0.4 gives 0.6 and
  // not 0.47. Peaks are taken in the order listed, not by depth: the first case keeps 2500 Hz with
  // 4 dB and leaves out 3300 Hz with 6. For genre 0 the fourth value decides above 1.5 kHz: 8
  // passes at 3 kHz and 5 fails at 2 kHz, while 7 kHz is refused even with 10.
  const Case cases[] = {
      {"at most three",
       1,
       0.8f,
       {{700, 6, 4, 9}, {1100, 5, 5, 9}, {2500, 4, 6, 9}, {3300, 6, 7, 9}, {4100, 6, 8, 9}},
       {{700, -6 * k08, 4}, {1100, -5 * k08, 5}, {2500, -4 * k08, 6}}},
      {"-0.8 dB writes none", 1, 0.8f, {{700, 0.85f, 4, 9}}, {}},
      {"shallow peaks are passed over", 1, 0.8f, {{700, 1.0f, 4, 9}, {900, 3, 5, 9}}, {{900, -3 * k08, 5}}},
      {"a small amount still cuts 0.6 of the depth", 1, 0.4f, {{700, 5, 4, 9}}, {{700, -3, 4}}},
      {"a large amount cuts the full depth", 1, 1.0f, {{700, 5, 4, 9}}, {{700, -5, 4}}},
      {"genre 0 notches above 1.5 kHz only strong rings up to 6 kHz",
       0,
       0.85f,
       {{2000, 4, 4, 5}, {7000, 4, 5, 10}, {1200, 4, 6, 2}, {3000, 4, 7, 8}},
       {{1200, -4, 6}, {3000, -4, 7}}},
      {"other genres keep them", 1, 0.85f, {{2000, 4, 4, 5}, {7000, 4, 5, 10}}, {{2000, -4, 4}, {7000, -4, 5}}},
      {"no peaks", 1, 0.8f, {}, {}},
  };
  for (const Case& c : cases) {
    Settings s = blockForRow(c.row);
    zd::fit::writeRingNotches(s, c.peaks, c.amount, c.row, 48000.0);
    expectNotches(s, c.want, c.name);
  }
}

TEST(ToneFit, RingNotchIsShallowerWhereThePlanAlreadyLifts) {
  // A bell's matched section reaches its gain at its centre (to a few hundredths of a dB).
  struct Case {
    float on, planGain, want;
  };
  // A plan lift at the peak is added to the notch's depth: -4 with a lift of 3 gives -7. The added
  // part has a limit, so a lift of 6 gives -8 and not -10. A plan cut, a band that is off and a
  // gain of nearly zero leave the notch at -4.
  const Case cases[] = {{1, 3, -7}, {1, 6, -8}, {1, -3, -4}, {0, 3, -4}, {1, 0.0005f, -4}};
  for (const Case& c : cases) {
    Settings s = blockForRow(1);
    field(s, idx::kPresenceBand, idx::kEqOn) = c.on;
    field(s, idx::kPresenceBand, idx::kEqType) = 0.0f;
    field(s, idx::kPresenceBand, idx::kEqFrequency) = 3000.0f;
    field(s, idx::kPresenceBand, idx::kEqQ) = 0.9f;
    field(s, idx::kPresenceBand, idx::kEqGain) = c.planGain;
    // The amount of 0.85 makes the scale factor 1, and the peak sits on the bell's centre, so the
    // wanted numbers are plain sums of depth and plan gain.
    zd::fit::writeRingNotches(s, {{3000, 4, 6, 9}}, 0.85f, 1, 48000.0);
    expectNotches(s, {{3000, c.want, 6}}, "plan " + std::to_string(c.planGain) + " dB, on " + std::to_string(c.on));
  }
}

TEST(ToneFit, TakeWithoutBandCentresLeavesEveryPlanBandOff) {
  TakeAnalysis take;
  take.resonances = {{900, 4, 5, 9}};
  Settings s = blockForRow(1);
  // Fills the further bands with a value that none of their reset fields has, so a field the fit
  // fails to reset is noticed.
  for (int i = idx::eqBand(idx::kFirstFurtherBand); i < idx::eqBand(idx::kEqBandCount); ++i) s[i] = 7.0f;
  zd::fit::fitTone(take, kGenreProfiles[1], nullptr, s, nullptr);
  for (int band = idx::kLowBand; band <= idx::kAirBand; ++band) {
    EXPECT_EQ(field(s, band, idx::kEqOn), 0.0f) << "band " << band;
    EXPECT_EQ(field(s, band, idx::kEqGain), 0.0f) << "band " << band;
  }
  // Notches come from the take's resonances and not from its band spectrum, so one is still
  // written here. Row 1's amount of 0.8 scales its 4 dB to about -3.76.
  expectNotches(s, {{900, -4 * 0.8f / 0.85f, 5}}, "notch");
  for (int n = 1; n < idx::kFurtherBandCount; ++n) {
    const float* b = s.eqBand(idx::kFirstFurtherBand + n);
    // Holds one value per field of a record, so it must grow with kRecordStride, or the loop below
    // would read past its end.
    const float reset[] = {0, 0, 1000, 0, 0.7f, 24, 0, 0};
    for (int f = 0; f < idx::kRecordStride; ++f) EXPECT_EQ(b[f], reset[f]) << "further band " << n << " field " << f;
  }
}

TEST(ToneFit, PlanResetLeavesTheEighthValuesAndSetsSlopeAndDynamics) {
  const TakeAnalysis take =
      zd::test::takeWanting(kGenreProfiles[1], [](double f) { return zd::test::bump(f, 2500, 4, 0.5); });
  Settings s = blockForRow(1);
  for (int band = idx::kLowBand; band <= idx::kAirBand; ++band) {
    // A different value for each band also exposes a write that lands in the wrong band. The
    // plan's bands keep this field, unlike the further bands, where the reset sets it to 0.
    field(s, band, idx::kEqExtra) = 100.0f + band;
    field(s, band, idx::kEqSlope) = 12.0f;
    field(s, band, idx::kEqDynamics) = 3.0f;
  }
  zd::fit::fitTone(take, kGenreProfiles[1], nullptr, s, nullptr);
  for (int band = idx::kLowBand; band <= idx::kAirBand; ++band) {
    EXPECT_EQ(field(s, band, idx::kEqExtra), 100.0f + band) << "band " << band;
    EXPECT_EQ(field(s, band, idx::kEqSlope), 24.0f) << "band " << band;
    EXPECT_EQ(field(s, band, idx::kEqDynamics), 0.0f) << "band " << band;
  }
}

TEST(ToneFit, MudBumpInTheTakeGetsAMudCutAtIt) {
  for (int row : {1, 3}) {
    // f0 150: the Body region ends at 300 Hz, the Mud region spans 285 .. 510 Hz.
    // The take is 6 dB too loud around 400 Hz.
    const TakeAnalysis take = zd::test::takeWanting(
        kGenreProfiles[row], [](double f) { return -zd::test::bump(f, 400, 6, 0.25); }, 48000.0, 150.0f, 130.0f);
    Settings s = blockForRow(row);
    zd::fit::fitTone(take, kGenreProfiles[row], nullptr, s, nullptr);
    EXPECT_EQ(field(s, idx::kMudBand, idx::kEqOn), 1.0f) << "row " << row;
    EXPECT_LT(field(s, idx::kMudBand, idx::kEqGain), -2.0f) << "row " << row;
    // A third of an octave either way allows about 317 to 504 Hz, so the band has to move to the
    // bump but needn't hit its centre.
    EXPECT_NEAR(std::log2(field(s, idx::kMudBand, idx::kEqFrequency) / 400.0), 0.0, 1.0 / 3.0) << "row " << row;
    EXPECT_EQ(s[idx::kMudGainCopy], field(s, idx::kMudBand, idx::kEqGain));
  }
}

// Random smooth deviations in the Body, Mud and Presence regions: the searched
// and solved set takes out most of what the unfitted set leaves.
TEST(ToneFit, SearchedSetRemovesMostOfSmoothDeviations) {
  for (int row : {1, 3}) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      // Gives each pair of row and seed its own repeatable sequence. An xorshift generator must
      // not start at 0, because it would stay there; seed 1 with row 1 starts at 9.
      std::uint32_t state = 0x9e3779b9u ^ (seed * 2654435761u) ^ static_cast<std::uint32_t>(row);
      // Each call advances the shared state, so adding or moving a draw changes the later values
      // for the same seed, and with them the takes being tested.
      auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (zd::xorshift32(state) / 4294967296.0); };
      auto height = [&] { return (uniform(0, 1) < 0.5 ? -1.0 : 1.0) * uniform(2.0, 6.0); };
      const float f0 = static_cast<float>(uniform(110.0, 260.0));
      // Keeps the bumps where the body and mud bands can reach them as the pitch changes. For f0
      // 110 the body bump falls in 110 to 220 Hz and the mud bump in 209 to 480; for f0 260 the
      // ranges are 260 to 420 and 494 to 760.
      const double bodyHz = uniform(std::max(90.0, double{f0}), std::clamp(2.0 * f0, 160.0, 420.0));
      const double mudHz = uniform(std::max(170.0, 1.9 * f0), std::clamp(3.4 * f0, 480.0, 760.0));
      const double presenceHz = uniform(1800.0, 5500.0);
      const double hb = height(), hm = height(), hp = height();
      const double wb = uniform(0.3, 0.6), wm = uniform(0.3, 0.6), wp = uniform(0.3, 0.6);
      const auto deviation = [&](double f) {
        return zd::test::bump(f, bodyHz, hb, wb) + zd::test::bump(f, mudHz, hm, wm) +
               zd::test::bump(f, presenceHz, hp, wp);
      };
      // The deviation is what the take has too much of, so the wanted correction is its negative.
      const TakeAnalysis take = zd::test::takeWanting(
          kGenreProfiles[row], [&](double f) { return -deviation(f); }, 48000.0, f0, 0.85f * f0);
      const ToneFitPlan plan = zd::fit::planToneFit(take, kGenreProfiles[row], nullptr, blockForRow(row), nullptr);
      const auto& c = plan.correction;
      double unfitted = 0.0;
      for (std::size_t k = 0; k < c.grid.size(); ++k) {
        if (c.weights[k] > 0.0) unfitted += c.weights[k] * c.correction[k] * c.correction[k];
      }
      // Uses the plan's bands before the writer scales or drops gains, so the result judges the
      // search and solve alone. The ratio has meaning only while eqFitError is the same weighted
      // sum of squares as unfitted, without division by the weights.
      const double fitted = zd::fit::eqFitError(plan.bands, c.grid, c.correction, c.weights, plan.sampleRate);
      EXPECT_LE(fitted, 0.4 * unfitted) << "row " << row << " seed " << seed << ": f0 " << f0 << ", body " << hb
                                        << " dB at " << bodyHz << ", mud " << hm << " at " << mudHz << ", presence "
                                        << hp << " at " << presenceHz;
    }
  }
}

// The intent's tilt is a move of the gains of the bands the fit placed: on takes with random
// smooth deviations, the fitted bands with tone at +1 or -1 differ from the neutral fit's, by
// their analogue responses, the curve's way at every third-octave point from 1.25 to 8 kHz (no
// sag between Box and Presence), by at least two thirds of the curve over 2 .. 8 kHz and by no
// more than one and a half times it at any point there.
TEST(ToneFit, TheIntentsTiltMovesEveryPointOfTheFittedBandsItsWay) {
  // Adds the decibels of the bands, since filters in series multiply their responses.
  const auto response = [](const ToneFitPlan& plan, double f) {
    double db = 0.0;
    for (const ToneBand& b : plan.bands) db += zd::test::analogueDb(b.type, b.freq, b.q, b.gain, f);
    return db;
  };
  // Starts above 1 kHz because the tilt curve log2(f / 1000) is 0 there and the checks divide by
  // it.
  constexpr double kCentres[] = {1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000};
  for (int row : {1, 3}) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      std::uint32_t state = 0x85ebca6bu ^ (seed * 2654435761u) ^ static_cast<std::uint32_t>(row);
      auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (zd::xorshift32(state) / 4294967296.0); };
      const float f0 = static_cast<float>(uniform(90.0, 260.0));
      const double dip = uniform(1500.0, 3000.0), air = uniform(5000.0, 9000.0);
      const double hDip = uniform(2.0, 5.0), hAir = uniform(3.0, 8.0);
      const auto deviation = [&](double f) {
        return zd::test::bump(f, dip, hDip, 0.5) + zd::test::bump(f, air, hAir, 0.6);
      };
      const TakeAnalysis take = zd::test::takeWanting(kGenreProfiles[row], deviation, 48000.0, f0, 0.85f * f0);
      Settings block = blockForRow(row);
      // Must be planned before the loop writes the tone intent into the same block, or the
      // baseline would already contain a tilt.
      const ToneFitPlan neutral = zd::fit::planToneFit(take, kGenreProfiles[row], nullptr, block, nullptr);
      for (const float tone : {1.0f, -1.0f}) {
        SCOPED_TRACE(testing::Message() << "row " << row << " seed " << seed << " tone " << tone);
        block[idx::kIntentTone] = tone;
        const ToneFitPlan moved = zd::fit::planToneFit(take, kGenreProfiles[row], nullptr, block, nullptr);
        double got = 0.0, wanted = 0.0;
        for (const double c : kCentres) {
          // One dB per octave from 1 kHz: tone +1 wants 1 dB at 2 kHz, 2 at 4 kHz and 3 at 8 kHz,
          // and tone -1 the same downwards. Dividing the move by it gives a positive ratio in both
          // directions when the move goes the right way.
          const double want = tone * std::log2(c / 1000.0);
          const double move = response(moved, c) - response(neutral, c);
          EXPECT_GT(move / want, 0.0) << c << " Hz: " << move << " dB for " << want;
          // Below 2 kHz only the direction is checked: at 1250 Hz the curve asks for just 0.32 dB,
          // so a small absolute error would be a large ratio.
          if (c < 2000.0) continue;
          EXPECT_LE(move / want, 1.5) << c << " Hz: " << move << " dB for " << want;
          got += move;
          wanted += want;
        }
        // Compares sums over the seven points from 2 to 8 kHz, so one point may fall short if
        // others make up for it. The curve adds up to about 13.95 dB there, so the bands must move
        // by at least 9.3 dB in total.
        EXPECT_GE(got / wanted, 2.0 / 3.0);
      }
    }
  }
}

}  // namespace
