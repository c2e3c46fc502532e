// The tone band search's tools: candidate lists, the band response, the fit
// error and the gain solver.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fit/presets/GenreProfiles.hpp"
#include "fit/presets/GenreToneTables.hpp"
#include "fit/tone/ToneCorrection.hpp"
#include "fit/tone/ToneFitPlan.hpp"
#include "fit/tone/ToneSearch.hpp"
#include "tests/fit/tone/ToneFitTesting.hpp"

namespace {

using zd::fit::BandCandidate;
using zd::fit::kToneBell;
using zd::fit::kToneHighShelf;
using zd::fit::kToneLowShelf;
using zd::fit::ToneBand;
using zd::fit::ToneSearchContext;

// The tone fit's set at typical start positions.
std::vector<ToneBand> sixBands() {
  return {
      {1, kToneLowShelf, 135.0f, 0.7f, -12.0f, 12.0f, 0.0f}, {2, kToneBell, 240.0f, 1.0f, -12.0f, 12.0f, 0.0f},
      {3, kToneBell, 420.0f, 1.4f, -12.0f, 12.0f, 0.0f},     {4, kToneBell, 1000.0f, 1.5f, -12.0f, 12.0f, 0.0f},
      {5, kToneBell, 3500.0f, 0.9f, -12.0f, 12.0f, 0.0f},    {6, kToneHighShelf, 11000.0f, 0.7f, -12.0f, 12.0f, 0.0f},
  };
}

ToneSearchContext contextFor(const std::vector<ToneBand>& bands, int row) {
  ToneSearchContext c{};
  c.bands = bands;
  c.limits = zd::fit::kGenreToneLimits[row];
  c.lowAnchor = 123.0;
  c.bodyLow = 150.0;
  c.bodyHigh = 300.0;
  c.mudLow = 285.0;
  c.mudHigh = 510.0;
  c.presCutTop = 6000.0;
  c.topCut = false;
  c.topLift = false;
  c.airLow = 10000.0;
  return c;
}

// lo (hi/lo)^(i/(n-1)), the log-spaced points the lists are built on.
std::vector<double> logSpaced(double lo, double hi, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(lo * std::pow(hi / lo, double(i) / (n - 1)));
  return out;
}

// The distinct centres of a list, in order.
std::vector<double> centresOf(const std::vector<BandCandidate>& list) {
  std::vector<double> out;
  for (const BandCandidate& c : list) {
    if (out.empty() || out.back() != c.freq) out.push_back(c.freq);
  }
  return out;
}

void expectCentres(const std::vector<BandCandidate>& list, const std::vector<double>& want, const std::string& what) {
  const std::vector<double> got = centresOf(list);
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3 * want[i]) << what << " centre " << i;
}

// Every centre of a bell list carries these three Qs, in this order.
void expectBellQs(const std::vector<BandCandidate>& list, float q0, float q1, float q2, const std::string& what) {
  ASSERT_EQ(list.size() % 3, 0u) << what;
  for (std::size_t i = 0; i < list.size(); i += 3) {
    EXPECT_EQ(list[i].type, kToneBell) << what;
    EXPECT_FLOAT_EQ(list[i].q, q0) << what;
    EXPECT_FLOAT_EQ(list[i + 1].q, q1) << what;
    EXPECT_FLOAT_EQ(list[i + 2].q, q2) << what;
  }
}

TEST(ToneBandSearch, BellListsSpanTheirRegionsWithThreeQsPerCentre) {
  std::vector<ToneBand> bands = sixBands();
  ToneSearchContext ctx = contextFor(bands, 1);

  const auto body = zd::fit::bandCandidates(ctx, 1);
  expectCentres(body, logSpaced(150, 300, 6), "body");
  expectBellQs(body, 0.8f, 1.0f, 1.45f, "body");

  // Mud starts at 1.55 x the current Body centre when that lies above its region's low edge.
  bands[1].freq = 150.0f;
  const auto mud = zd::fit::bandCandidates(ctx, 2);
  expectCentres(mud, logSpaced(285, 510, 7), "mud");
  expectBellQs(mud, 1.0f, 1.4f, 1.8f, "mud");
  bands[1].freq = 300.0f;
  expectCentres(zd::fit::bandCandidates(ctx, 2), logSpaced(465, 510, 7), "mud above a high body");
  bands[1].freq = 330.0f;  // 1.55 x 330 = 511.5 passes the top: the one centre lo
  const auto mudSingle = zd::fit::bandCandidates(ctx, 2);
  expectCentres(mudSingle, {511.5}, "mud single");
  EXPECT_EQ(mudSingle.size(), 3u);

  bands[2].freq = 400.0f;
  const auto box = zd::fit::bandCandidates(ctx, 3);
  expectCentres(box, logSpaced(600, 1700, 7), "box");
  expectBellQs(box, 0.84f, 1.2f, 1.5f, "box");
  bands[2].freq = 1200.0f;  // 1.02 x 1800 >= 1700
  expectCentres(zd::fit::bandCandidates(ctx, 3), {1800}, "box single");

  bands[3].freq = 1000.0f;
  const auto presence = zd::fit::bandCandidates(ctx, 4);
  expectCentres(presence, logSpaced(1800, 6000, 9), "presence");
  expectBellQs(presence, 0.7f, 0.9f, 1.305f, "presence");
  ctx.topCut = true;
  expectCentres(zd::fit::bandCandidates(ctx, 4), logSpaced(1800, 6000, 11), "presence with a top cut");
  bands[3].freq = 1700.0f;  // 1.5 x 1700 = 2550
  ctx.presCutTop = 2700.0;  // lo = min(2550, 2700 / 1.1)
  expectCentres(zd::fit::bandCandidates(ctx, 4), logSpaced(2700 / 1.1, 2700, 11), "presence near its top");
}

TEST(ToneBandSearch, LowShelfListFollowsTheGenresShelfTop) {
  std::vector<ToneBand> bands = sixBands();
  struct Case {
    int row;
    double lowAnchor, lo, hi;
    int centres;
  };
  const Case cases[] = {
      {0, 123.0, 98.4, 160.0, 5},  // shelf top 160: max(90, 0.8 c) .. max(1.1 c, 160)
      {0, 200.0, 160.0, 220.0, 5},
      {1, 123.0, 92.25, 153.75, 5},  // no shelf top: max(55, 0.75 c) .. max(85, 1.25 c)
      {1, 60.0, 55.0, 85.0, 5},
  };
  for (const Case& c : cases) {
    ToneSearchContext ctx = contextFor(bands, c.row);
    ctx.lowAnchor = c.lowAnchor;
    const auto list = zd::fit::bandCandidates(ctx, 0);
    const std::string what = "row " + std::to_string(c.row) + " c " + std::to_string(c.lowAnchor);
    expectCentres(list, logSpaced(c.lo, c.hi, c.centres), what);
    for (const BandCandidate& b : list) {
      EXPECT_EQ(b.type, kToneLowShelf) << what;
      EXPECT_FLOAT_EQ(b.q, 0.7f) << what;
    }
  }
}

TEST(ToneBandSearch, AirListTakesShelvesFromTheLowestAirCentreThenBellsForTheTop) {
  struct Entry {
    double freq;
    int type;
    float q;
  };
  struct Case {
    const char* name;
    double airLow;
    bool topCut, topLift;
    std::vector<Entry> want;
  };
  const std::vector<Entry> bells = {{5000, kToneBell, 0.7f}, {5000, kToneBell, 1.1f}, {6300, kToneBell, 0.7f},
                                    {6300, kToneBell, 1.1f}, {8000, kToneBell, 0.7f}, {8000, kToneBell, 1.1f}};
  auto shelvesThenBells = [&](std::vector<Entry> shelves) {
    shelves.insert(shelves.end(), bells.begin(), bells.end());
    return shelves;
  };
  const Entry hs10{10000, kToneHighShelf, 0.7f}, hs12{12000, kToneHighShelf, 0.7f}, hs14{14000, kToneHighShelf, 0.7f};
  const Entry hs5{5000, kToneHighShelf, 0.7f}, hs63{6300, kToneHighShelf, 0.7f}, hs8{8000, kToneHighShelf, 0.7f};
  const Case cases[] = {
      {"air low 9000", 9000, false, false, {hs10, hs12, hs14}},
      {"air low 15000", 15000, false, false, {hs14}},
      {"air low 8000", 8000, false, false, {hs8, hs10, hs12, hs14}},
      {"top cut, air low 9000", 9000, true, false, shelvesThenBells({hs5, hs63, hs8, hs10, hs12, hs14})},
      {"top cut, air low 8000", 8000, true, false, shelvesThenBells({hs5, hs63, hs8, hs10, hs12, hs14})},
      {"top cut, air low 15000", 15000, true, false, shelvesThenBells({hs5, hs63, hs8})},
      {"top lift, air low 12000", 12000, false, true, shelvesThenBells({hs63, hs8, hs12, hs14})},
  };
  const std::vector<ToneBand> bands = sixBands();
  for (const Case& c : cases) {
    ToneSearchContext ctx = contextFor(bands, 1);
    ctx.airLow = c.airLow;
    ctx.topCut = c.topCut;
    ctx.topLift = c.topLift;
    const auto list = zd::fit::bandCandidates(ctx, 5);
    ASSERT_EQ(list.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].freq, c.want[i].freq) << c.name << " entry " << i;
      EXPECT_EQ(list[i].type, c.want[i].type) << c.name << " entry " << i;
      EXPECT_FLOAT_EQ(list[i].q, c.want[i].q) << c.name << " entry " << i;
    }
  }
}

TEST(ToneBandSearch, QCandidatesClampEachOfTheThreeQs) {
  const float centres[] = {200.0f, 300.0f};
  const auto list = zd::fit::qCandidates(centres, 2.0f, 1.5f, 2.5f);
  ASSERT_EQ(list.size(), 6u);
  const float want[] = {1.5f, 2.0f, 2.5f};  // 1.4 and 2.9 held to 1.5 .. 2.5
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(list[i].freq, centres[i / 3]);
    EXPECT_FLOAT_EQ(list[i].q, want[i % 3]);
  }
}

// The band designs follow the analogue prototypes closely below a quarter of the rate.
TEST(ToneBandSearch, BandResponseFollowsTheAnaloguePrototypes) {
  struct Case {
    int type;
    double freq, q, gain;
  };
  const Case cases[] = {{kToneBell, 1000, 1.4, 4.0},      {kToneBell, 250, 1.0, -6.0},
                        {kToneBell, 3500, 0.9, 6.0},      {kToneLowShelf, 150, 0.7, -5.0},
                        {kToneHighShelf, 8000, 0.7, 4.0}, {7, 2000, 1.5, 3.0}};  // any other type: a bell
  const double rate = 48000.0;
  for (const Case& c : cases) {
    const int prototype = c.type == 7 ? kToneBell : c.type;
    for (double f : {60.0, 150.0, 400.0, 1000.0, 2500.0, 6000.0, 10000.0}) {
      // 0.05 dB: the matched sections follow the analogue magnitude to a few hundredths of a
      // dB up to 10 kHz at 48 kHz.
      EXPECT_NEAR(zd::fit::toneBandDb(c.type, c.freq, c.q, c.gain, f, rate),
                  zd::test::analogueDb(prototype, c.freq, c.q, c.gain, f), 0.05)
          << "type " << c.type << " at " << c.freq << " Hz, read at " << f;
    }
  }
  EXPECT_EQ(zd::fit::toneBandDb(kToneBell, 1000, 1.4, 0.99e-4, 1000, rate), 0.0);
}

TEST(ToneBandSearch, FitErrorSumsTheWeightedSquaredMissOfTheSummedBands) {
  const double rate = 48000.0;
  const std::vector<ToneBand> bands = {{1, kToneLowShelf, 150.0f, 0.7f, 0, 0, -4.0f},
                                       {5, kToneBell, 3000.0f, 1.0f, 0, 0, 5.0f}};
  const std::vector<float> grid = {100.0f, 1000.0f, 3000.0f, 5000.0f};
  const std::vector<double> target = {1.0, 0.5, 2.0, -1.0};
  const std::vector<double> weights = {0.6, 0.0, 1.0, -1.0};  // weights of 0 or below do not count
  double want = 0.0;
  for (int k : {0, 2}) {
    const double model =
        zd::test::analogueDb(1, 150, 0.7, -4.0, grid[k]) + zd::test::analogueDb(0, 3000, 1.0, 5.0, grid[k]);
    want += weights[k] * (target[k] - model) * (target[k] - model);
  }
  EXPECT_NEAR(zd::fit::eqFitError(bands, grid, target, weights, rate), want, 0.02 * want);
  EXPECT_EQ(zd::fit::eqFitError(bands, {}, {}, {}, rate), 0.0);
}

// The tone fit's weights on the 104-centre grid at 48 kHz, from a take at 200 Hz.
std::vector<double> toneFitWeights(std::vector<float>& grid) {
  const zd::analysis::TakeAnalysis take = zd::test::takeWanting(zd::fit::kGenreProfiles[1], [](double) { return 0.0; });
  const auto anchors = zd::fit::toneAnchors(take, nullptr);
  const auto c = zd::fit::toneCorrection(take, anchors, zd::fit::kGenreProfiles[1].toneCurve, nullptr, nullptr, 1);
  grid = c.grid;
  return c.weights;
}

// A lone bell solved against its own response settles where the residual pull
// equals the damping's: for a response linear in the gain, g (1 + 0.06) = 4, so 4 / 1.06.
TEST(ToneBandSearch, LoneBellSettlesAtItsGainOverTheDamping) {
  std::vector<float> grid;
  const std::vector<double> weights = toneFitWeights(grid);
  ASSERT_EQ(grid.size(), 104u);
  std::vector<double> target;
  for (float f : grid) target.push_back(zd::test::analogueDb(kToneBell, 1000, 1.4, 4.0, f));

  std::vector<ToneBand> bell = {{4, kToneBell, 1000.0f, 1.4f, -12.0f, 12.0f, 7.0f}};
  zd::fit::solveEqBands(bell, grid, target, weights, 48000.0);
  EXPECT_NEAR(bell[0].gain, 4.0 / 1.06, 0.01);
  EXPECT_EQ(bell[0].freq, 1000.0f);  // only the gain moves
  EXPECT_EQ(bell[0].q, 1.4f);
}

TEST(ToneBandSearch, SolverKeepsEveryGainWithinItsBounds) {
  std::vector<float> grid;
  const std::vector<double> weights = toneFitWeights(grid);
  std::vector<double> target;
  for (float f : grid) {
    target.push_back(zd::test::analogueDb(kToneBell, 1000, 1.4, 4.0, f) +
                     zd::test::analogueDb(kToneBell, 3500, 0.9, -6.0, f));
  }
  std::vector<ToneBand> bands = {{4, kToneBell, 1000.0f, 1.4f, 0.0f, 0.0f, 0.0f},
                                 {5, kToneBell, 3500.0f, 0.9f, -2.0f, 2.0f, 0.0f}};
  zd::fit::solveEqBands(bands, grid, target, weights, 48000.0);
  EXPECT_EQ(bands[0].gain, 0.0f);   // bounds 0..0 keep 0 whatever the target
  EXPECT_EQ(bands[1].gain, -2.0f);  // the -6 dB it wants stops at its bound
}

TEST(ToneBandSearch, WithoutAWeightedCentreEveryGainIsZero) {
  const std::vector<float> grid = {200.0f, 1000.0f, 4000.0f};
  const std::vector<double> target = {3.0, 3.0, 3.0};
  std::vector<ToneBand> bands = sixBands();
  for (ToneBand& b : bands) b.gain = 5.0f;
  for (const std::vector<double>& weights :
       {std::vector<double>{0.0, 0.0, 0.0}, std::vector<double>{-1.0, 0.0, -0.5}, std::vector<double>{}}) {
    zd::fit::solveEqBands(bands, grid, target, weights, 48000.0);
    for (const ToneBand& b : bands) EXPECT_EQ(b.gain, 0.0f) << "band " << b.id;
  }
}

namespace search {

using zd::fit::ToneCorrection;

// A correction over the 48 kHz grid, every centre weighted 1, with the summed
// analogue response of the given bands as what the search fits.
ToneCorrection correctionOfBands(const std::vector<ToneBand>& shape) {
  ToneCorrection c;
  c.grid = zd::test::semitoneGrid(48000.0);
  for (float f : c.grid) {
    double e = 0.0;
    for (const ToneBand& b : shape) e += zd::test::analogueDb(b.type, b.freq, b.q, b.gain, f);
    c.weights.push_back(1.0);
    c.target.push_back(0.0);
    c.raw.push_back(e);
    c.correction.push_back(e);
  }
  return c;
}

TEST(ToneBandSearch, CandidatesAboveTheRateLimitAreNeverTried) {
  const double rate = 30000.0;  // candidates above 12.6 kHz are out
  // What the search fits wants a shelf at 14 kHz.
  const ToneCorrection c = correctionOfBands({{6, kToneHighShelf, 14000.0f, 0.7f, 0, 0, 5.0f}});

  std::vector<ToneBand> air = {{6, kToneHighShelf, 11111.0f, 0.65f, -8.0f, 8.0f, 0.0f}};
  ToneSearchContext ctx = contextFor(air, 1);
  ctx.bands = air;
  ctx.airLow = 9000.0;  // 10, 12 and 14 kHz; 14 kHz is out
  zd::fit::searchToneBands(air, ctx, c, rate);
  EXPECT_EQ(air[0].freq, 12000.0f);
  EXPECT_GT(air[0].gain, 2.0f);

  // With every candidate out the band keeps its start settings, and its gain is solved.
  air = {{6, kToneBell, 11111.0f, 0.65f, -8.0f, 8.0f, 0.0f}};
  ctx.bands = air;
  ctx.airLow = 15000.0;  // the one shelf at 14 kHz
  zd::fit::searchToneBands(air, ctx, c, rate);
  EXPECT_EQ(air[0].type, kToneBell);
  EXPECT_EQ(air[0].freq, 11111.0f);
  EXPECT_EQ(air[0].q, 0.65f);
  EXPECT_GT(air[0].gain, 1.0f);
}

// The search keeps, for a lone band, the candidate whose solved set costs least,
// a narrow bell being charged 0.15 g^2 (Q - 0.9) on top of its error.
TEST(ToneBandSearch, SearchKeepsTheCheapestCandidateWithNarrowBellsCharged) {
  const double rate = 48000.0;
  const ToneCorrection c = correctionOfBands({{2, kToneBell, 230.0f, 1.25f, 0, 0, -8.0f}});
  std::vector<ToneBand> body = {{2, kToneBell, 200.0f, 1.0f, -12.0f, 12.0f, 0.0f}};
  ToneSearchContext ctx = contextFor(body, 1);
  ctx.bands = body;

  int cheapest = -1, leastError = -1;
  double bestCost = 1e300, bestError = 1e300;
  const std::vector<BandCandidate> list = zd::fit::bandCandidates(ctx, 0);
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    std::vector<ToneBand> trial = {{2, list[i].type, list[i].freq, list[i].q, -12.0f, 12.0f, 0.0f}};
    zd::fit::solveEqBands(trial, c.grid, c.correction, c.weights, rate);
    const double error = zd::fit::eqFitError(trial, c.grid, c.correction, c.weights, rate);
    const double g = trial[0].gain;
    const double cost = error + 0.15 * g * g * std::max(0.0, double{trial[0].q} - 0.9);
    if (cost < bestCost) bestCost = cost, cheapest = i;
    if (error < bestError) bestError = error, leastError = i;
  }
  ASSERT_NE(list[cheapest].q, list[leastError].q) << "the case must be one the charge decides";

  zd::fit::searchToneBands(body, ctx, c, rate);
  EXPECT_EQ(body[0].freq, list[cheapest].freq);
  EXPECT_EQ(body[0].q, list[cheapest].q);
  // The gains are those of the kept settings, not of the last candidate tried.
  std::vector<ToneBand> resolved = body;
  zd::fit::solveEqBands(resolved, c.grid, c.correction, c.weights, rate);
  EXPECT_EQ(body[0].gain, resolved[0].gain);
}

}  // namespace search

}  // namespace
