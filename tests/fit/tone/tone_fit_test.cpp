// The tone fit: anchors, the correction it fits, regions and bounds, the band
// set, and what it writes into the settings block.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "dsp/Xorshift.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/presets/GenreToneTables.hpp"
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
using zd::fit::ToneCorrection;
using zd::test::gridIndexNear;
using zd::test::takeWanting;

// The expected refLow when no reference is given: no frequency reaches infinity, so the reference
// curve takes over at no centre and the genre's curve stays the target.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Returns a reference into the block's flat array, so the same helper sets a field before a fit
// and reads it back afterwards.
float& field(Settings& s, int band, int f) { return s[idx::eqField(band, f)]; }

// The fit takes the genre profile and the block as separate arguments, so a test has to use the
// same row for both; otherwise the curve and the row's own rules would come from different genres.
Settings blockForRow(int row) {
  Settings s;
  s[idx::kGenre] = static_cast<float>(row);
  return s;
}

// Hands the same reference to both steps, because the anchors carry refLow, the frequency from
// which toneCorrection may follow the reference's curve. The row likewise picks the curve and is
// passed on for the rules that differ by genre.
zd::fit::ToneCorrection correctionOf(const TakeAnalysis& take, int row, const zd::fit::ReferenceProfile* ref = nullptr,
                                     const float* offsets = nullptr) {
  const auto anchors = zd::fit::toneAnchors(take, ref);
  return zd::fit::toneCorrection(take, anchors, kGenreProfiles[row].toneCurve, ref, offsets, row);
}

// A correction given directly: every centre of the 48 kHz grid weighted 1, with these values.
ToneCorrection givenCorrection(const std::function<double(double)>& e) {
  // Skips toneCorrection, so its limits, smoothing and dead band don't blur the values a test asks
  // for. The weight is 1 even below the fit and above the take's top, so code that reads this
  // correction has to apply those limits itself; the case of a cut above the top in
  // RegionsAndTopFlags depends on that.
  ToneCorrection c;
  c.grid = zd::test::semitoneGrid(48000.0);
  for (float f : c.grid) {
    c.weights.push_back(1.0);
    c.target.push_back(0.0);
    c.raw.push_back(e(f));
    c.correction.push_back(e(f));
  }
  return c;
}

TEST(ToneFit, AnchorsComeFromThePitchAndTheBandLimit) {
  struct Case {
    float f0Median, f0P10, upperLimit;
    double f0, c, fitLow, top;
  };
  // The expected fitLow is 0.85 c with a floor of 70 Hz. For 200 and 130 Hz, c = max(120, 130) =
  // 130 and fitLow = 110.5. For 80 and 60 Hz, c = max(48, 60) = 60, and 0.85 x 60 = 51 is raised
  // to 70. An f0P10 of 40 Hz under a median of 200 Hz isn't used: c falls back to 0.82 x 200 =
  // 164.
  const Case cases[] = {
      {40, 30, 8000, 150, 123, 104.55, 8000},     // no usable pitch: 150 Hz, c = 0.82 f0
      {200, 130, 20000, 200, 130, 110.5, 16000},  // c = max(0.6 f0, f0P10); top at most 16 kHz
      {200, 100, 9000, 200, 120, 102, 9000},     {200, 40, 12000, 200, 164, 139.4, 12000},
      {80, 60, 5000, 80, 60, 70, 5000},  // fitLow at least 70 Hz
  };
  for (const Case& c : cases) {
    TakeAnalysis take;
    take.f0Median = c.f0Median;
    take.f0P10 = c.f0P10;
    take.upperLimit = c.upperLimit;
    const auto a = zd::fit::toneAnchors(take, nullptr);
    const std::string what = "f0 " + std::to_string(c.f0Median) + " f0P10 " + std::to_string(c.f0P10);
    EXPECT_NEAR(a.f0, c.f0, 1e-9) << what;
    EXPECT_NEAR(a.lowAnchor, c.c, 1e-4) << what;
    EXPECT_NEAR(a.fitLow, c.fitLow, 1e-4) << what;
    EXPECT_NEAR(a.top, c.top, 1e-9) << what;
    EXPECT_EQ(a.refLow, kInf) << what;

    // This take has no band centres, so the check also shows that fitTone stores the top of the
    // fit in the block when there is no spectrum to correct.
    Settings s = blockForRow(1);
    take.sampleRate = 48000.0;
    zd::fit::fitTone(take, kGenreProfiles[1], nullptr, s, nullptr);
    EXPECT_EQ(s[idx::kToneFitTop], static_cast<float>(c.top)) << what;
  }

  // The tests use these places of the profile: 0 marks it valid, 1 to 24 hold the curve, 25 to 48
  // the trust in each curve point, and 51 the reference's f0.
  zd::fit::ReferenceProfile ref;
  ref[0] = 1.0f;
  TakeAnalysis take;
  take.f0Median = 200.0f;
  ref[51] = 250.0f;
  EXPECT_NEAR(zd::fit::toneAnchors(take, &ref).refLow, 300.0, 1e-4);  // 1.2 x the higher f0
  // With the take now the higher voice, 1.2 x 120 = 144 Hz would be the limit, but refLow doesn't
  // go below 160 Hz.
  ref[51] = 100.0f;
  take.f0Median = 120.0f;
  EXPECT_NEAR(zd::fit::toneAnchors(take, &ref).refLow, 160.0, 1e-9);
}

TEST(ToneFit, CorrectionIsAnchoredLimitedAndKeepsOnlyCutsBelowTheFundamental) {
  // The spikes have to sit exactly on grid centres, since `only` matches within 0.001 Hz. The
  // centre nearest to 3000 Hz, for instance, is 50 x 2^(71/12), about 3020.4 Hz; a spike at 3000
  // Hz itself would match no centre and the take would want nothing.
  const std::vector<float> grid = zd::test::semitoneGrid(48000.0);
  const double at3k = grid[gridIndexNear(grid, 3000)];
  const double at180 = grid[gridIndexNear(grid, 180)];  // f0 200: below 1.15 f0
  const double at12k = grid[gridIndexNear(grid, 12500)];
  auto only = [](double where, double value) {
    // Captures by copy because the returned function outlives this call's parameters.
    return [=](double f) { return std::fabs(f - where) < 1e-3 ? value : 0.0; };
  };
  // The 6.3 .. 10 kHz range at h, everything from 11 kHz at v.
  auto highEnd = [](double h, double v) {
    return [=](double f) { return f >= 11000.0 ? v : (f >= 6300.0 && f <= 10000.0 ? h : 0.0); };
  };
  struct Case {
    const char* name;
    int row;
    std::function<double(double)> wanted;
    double at, raw;
  };
  // Apart from the anchor case, the wanted values are 0 from 500 Hz to 2 kHz, so the mean taken
  // off there is 0 and the limits act on the stated numbers. In the anchor case 5 - 2 leaves 3 dB
  // at 3 kHz.
  const Case cases[] = {
      {"+14 dB is limited to 9", 1, only(at3k, 14), at3k, 9},
      {"-20 dB is limited to -12", 1, only(at3k, -20), at3k, -12},
      {"a lift below 1.15 f0 is dropped", 1, only(at180, 5), at180, 0},
      {"a cut below 1.15 f0 is kept", 1, only(at180, -5), at180, -5},
      {"the anchor is the mean over 500 Hz .. 2 kHz", 1, [](double f) { return f >= 500.0 && f <= 2000.0 ? 2.0 : 5.0; },
       at3k, 3},
      {"above 11 kHz a lift stops at the genre's cap (row 0)", 0, highEnd(0, 8), at12k, 4},
      {"above 11 kHz a lift stops at the genre's cap (row 1)", 1, highEnd(0, 8), at12k, 3},
      {"a dull 6.3 .. 10 kHz range raises the cap", 1, highEnd(-5, 8), at12k, 5},
      {"below the raised cap the lift stays", 1, highEnd(-5, 4), at12k, 4},
      {"cuts above 11 kHz stay", 1, highEnd(0, -6), at12k, -6},
  };
  for (const Case& c : cases) {
    const TakeAnalysis take = takeWanting(kGenreProfiles[c.row], c.wanted);
    const ToneCorrection corr = correctionOf(take, c.row);
    const int k = gridIndexNear(corr.grid, c.at);
    // Reads raw rather than correction, because smoothing would spread a spike of one centre over
    // its neighbours and hide the value the limit left.
    EXPECT_NEAR(corr.raw[k], c.raw, 1e-4) << c.name;
  }
}

TEST(ToneFit, SmoothingSpansThreeCentresInTheLowRegisterAndTwoAbove) {
  const std::vector<float> grid = zd::test::semitoneGrid(48000.0);
  // f0 100: the wide window reaches up to 400 Hz.
  for (const auto& [where, reach] : {std::pair{3000.0, 2}, std::pair{300.0, 3}}) {
    // Both places lie outside the 500 Hz to 2 kHz anchor range, so the spike doesn't shift the
    // mean. Both are also above 1.15 f0 = 115 Hz, so the 6 dB lift isn't dropped before it is
    // smoothed.
    const int spike = gridIndexNear(grid, where);
    const TakeAnalysis take = takeWanting(
        kGenreProfiles[1], [&](double f) { return std::fabs(f - grid[spike]) < 1e-3 ? 6.0 : 0.0; }, 48000.0, 100.0f,
        90.0f);
    const ToneCorrection c = correctionOf(take, 1);
    // Goes one centre past the reach on both sides, so a window that is too wide fails as well as
    // one that is too narrow. A reach of 2 averages five centres and gives 6 / 5 = 1.2 dB; a reach
    // of 3 averages seven and gives about 0.86 dB.
    for (int d = -reach - 1; d <= reach + 1; ++d) {
      const double want = std::abs(d) <= reach ? 6.0 / (2 * reach + 1) : 0.0;
      EXPECT_NEAR(c.correction[spike + d], want, 1e-5) << "spike at " << where << ", offset " << d;
    }
  }

  // Centres outside the fit do not count: at the lowest fitted centre (fitLow 76.5 Hz)
  // the window holds that centre and the three above it.
  const int lowest = gridIndexNear(grid, 79.37);
  ASSERT_LT(grid[lowest - 1], 76.5f);
  // The spike is a cut here because 79.37 Hz lies below 1.15 f0 = 115 Hz, where a lift would be
  // dropped and leave nothing to smooth.
  const TakeAnalysis take = takeWanting(
      kGenreProfiles[1], [&](double f) { return std::fabs(f - grid[lowest]) < 1e-3 ? -6.0 : 0.0; }, 48000.0, 100.0f,
      90.0f);
  const ToneCorrection c = correctionOf(take, 1);
  EXPECT_EQ(c.weights[lowest - 1], 0.0);
  EXPECT_EQ(c.correction[lowest - 1], 0.0);
  // The divisor is the number of fitted centres in the window, not its full width. Four count at
  // the lowest centre, giving -1.5 dB; three centres higher the window is complete and the same
  // spike gives -6 / 7.
  EXPECT_NEAR(c.correction[lowest], -6.0 / 4, 1e-5);
  EXPECT_NEAR(c.correction[lowest + 3], -6.0 / 7, 1e-5);
}

TEST(ToneFit, DeadBandOfRowZeroShrinksTheCorrectionTowardZero) {
  // f0 100: 1.25 f0 = 125 Hz. The 450 Hz .. 2.2 kHz range holds the anchor at 0.
  struct Case {
    int row;
    double value, at, want;
  };
  // The shrink stops at zero and doesn't change the sign: a lift of 1 dB at 5 kHz is less than the
  // 2.5 dB taken off, so it ends at 0 and not at -1.5.
  const Case cases[] = {
      {0, -4, 105, -1.0},                       // below 1.25 f0: -4 + 1.5 x 2
      {0, -4, 300, -2.8},                       // 150 .. 500 Hz: -4 + 0.6 x 2
      {0, -4, 5000, -2.5},                      // elsewhere: -4 + 0.75 x 2
      {0, 4, 5000, 1.5},                        // lifts: 4 - 1.25 x 2
      {0, 1, 5000, 0.0},   {1, -4, 300, -4.0},  // rows 1..4 have no dead band
      {2, -4, 5000, -4.0}, {3, 4, 5000, 4.0},  {4, -4, 105, -4.0},
  };
  const std::vector<float> grid = zd::test::semitoneGrid(48000.0);
  for (const Case& c : cases) {
    // Away from the flat middle the wanted value is constant, and the tested centres are far
    // enough from its edges for the smoothing window to see equal values. Smoothing then changes
    // nothing, and the difference between value and want is the dead band alone.
    const TakeAnalysis take = takeWanting(
        kGenreProfiles[c.row], [&](double f) { return f >= 450.0 && f <= 2200.0 ? 0.0 : c.value; }, 48000.0, 100.0f,
        90.0f);
    const ToneCorrection corr = correctionOf(take, c.row);
    EXPECT_NEAR(corr.correction[gridIndexNear(grid, c.at)], c.want, 1e-5)
        << "row " << c.row << ", " << c.value << " dB at " << c.at << " Hz";
  }
}

TEST(ToneFit, ReferenceCurveIsTheTargetOnlyAboveRefLowWhereItsPointIsTrusted) {
  const zd::fit::GenreProfile& genre = kGenreProfiles[1];
  zd::fit::ReferenceProfile ref;
  ref[0] = 1.0f;
  ref[51] = 250.0f;  // refLow = 1.2 x 250 = 300 Hz
  // Raising the whole reference curve by 5 dB lets the target tell which curve it came from. The
  // offsets of 1 dB apply to the genre's curve only, so a centre that follows the reference
  // expects 5 and not 6.
  for (int i = 0; i < 24; ++i) {
    ref[1 + i] = genre.toneCurve[i] + 5.0f;
    ref[25 + i] = i == 16 ? 0.0f : 1.0f;  // the 4 kHz point is not trusted
  }
  float offsets[24];
  for (float& o : offsets) o = 1.0f;

  const TakeAnalysis take = takeWanting(genre, [](double) { return 0.0; });
  const ToneCorrection c = correctionOf(take, 1, &ref, offsets);
  const ToneCorrection none = correctionOf(take, 1, nullptr, offsets);
  // Nearest to 4 kHz (of 3150, 4000, 5000): between the geometric means.
  const double lo4k = std::sqrt(3150.0 * 4000.0), hi4k = std::sqrt(4000.0 * 5000.0);
  int fromReference = 0;
  for (std::size_t k = 0; k < c.grid.size(); ++k) {
    // Centres of weight 0 are outside the fit, and their target is not checked.
    if (!(c.weights[k] > 0.0)) continue;
    const double f = c.grid[k];
    const bool trusted = f >= 300.0 && !(f > lo4k && f < hi4k);
    const double genreAt = zd::thirdOctaveCurveAt(genre.toneCurve, c.grid[k]);
    EXPECT_NEAR(c.target[k], genreAt + (trusted ? 5.0 : 1.0), 1e-5) << f << " Hz";
    EXPECT_NEAR(none.target[k], genreAt + 1.0, 1e-5) << f << " Hz";
    fromReference += trusted;
  }
  // Guards against an empty loop: if hardly any centre had weight, the comparisons above would
  // pass without having tested the reference.
  EXPECT_GT(fromReference, 50);
}

TEST(ToneFit, NearestThirdOctavePointTakesTheLowerOneOnATie) {
  const float centres[] = {100.0f, 400.0f, 1600.0f};
  // Distance is measured as a ratio. The ties lie at the geometric means, sqrt(100 x 400) = 200
  // and sqrt(400 x 1600) = 800. At 201 Hz the 400 Hz point wins although 100 Hz is closer in
  // hertz. Frequencies beyond either end take the end point.
  const std::pair<double, int> cases[] = {{200, 0}, {199, 0}, {201, 1}, {800, 1}, {3000, 2}, {50, 0}, {30000, 2}};
  for (const auto& [f, want] : cases) EXPECT_EQ(zd::fit::nearestCentre(centres, f), want) << f << " Hz";
}

TEST(ToneFit, ReferenceThatIsNotValidCountsAsNone) {
  const TakeAnalysis take = takeWanting(kGenreProfiles[1], [](double f) { return zd::test::bump(f, 3000, 5, 0.5); });
  // The curve and its trust are filled in but the valid mark at 0 isn't set, so the second and
  // third fits differ by that mark alone.
  zd::fit::ReferenceProfile ref;
  for (int i = 0; i < 24; ++i) {
    ref[1 + i] = 10.0f;
    ref[25 + i] = 1.0f;
  }
  Settings withNone = blockForRow(1), withInvalid = blockForRow(1), withValid = blockForRow(1);
  zd::fit::fitTone(take, kGenreProfiles[1], nullptr, withNone, nullptr);
  zd::fit::fitTone(take, kGenreProfiles[1], &ref, withInvalid, nullptr);
  ref[0] = 1.0f;
  zd::fit::fitTone(take, kGenreProfiles[1], &ref, withValid, nullptr);
  for (int i = 0; i < Settings::kSize; ++i) EXPECT_EQ(withInvalid[i], withNone[i]) << "index " << i;
  // Shows that this reference does alter the block once it is marked valid; without this the
  // equality above could hold for a reference that has no effect at all.
  bool changed = false;
  for (int i = 0; i < Settings::kSize; ++i) changed |= withValid[i] != withNone[i];
  EXPECT_TRUE(changed);
}

TEST(ToneFit, RegionsAndTopFlags) {
  struct Case {
    const char* name;
    int row;
    std::int32_t sibilantFrames;
    float sibilanceHz;
    float upperLimit;
    std::function<double(double)> e;
    double presTop, presCutTop, airLow;
    bool topCut, topLift;
  };
  auto at = [](double lo, double hi, double v) { return [=](double f) { return f >= lo && f <= hi ? v : 0.0; }; };
  auto flat = [](double) { return 0.0; };
  // Sibilance counts from three frames on and puts the presence top at 0.75 of its frequency: 0.75
  // x 5000 = 3750 Hz. The air region then starts at 1.5 times it, but not below 8 kHz: 7 kHz gives
  // 10.5 kHz, while 5 kHz would give 7.5 and stays at 8. Values of exactly -1 dB and 2 dB don't
  // set the flags. The lift cases cover one grid centre, about 6041 Hz, so one is enough.
  const Case cases[] = {
      {"no sibilance", 1, 0, 7000, 16000, flat, 6000, 6000, 8000, false, false},
      {"sibilance at 5 kHz", 1, 3, 5000, 16000, flat, 3750, 3750, 8000, false, false},
      {"sibilance at 7 kHz", 1, 3, 7000, 16000, flat, 5250, 5250, 10500, false, false},
      {"too few sibilant frames", 1, 2, 7000, 16000, flat, 6000, 6000, 8000, false, false},
      {"row 0 caps the presence top", 0, 3, 7000, 16000, flat, 4000, 4000, 10500, false, false},
      {"sibilance at 3 kHz does not count", 0, 3, 3000, 16000, flat, 4000, 4000, 10000, false, false},
      {"a cut at 7 kHz", 1, 3, 5000, 16000, at(6500, 7500, -1.5), 3750, 6000, 8000, true, false},
      {"a cut above 10 kHz is not a top cut", 1, 0, 7000, 16000, at(10500, 12000, -1.5), 6000, 6000, 8000, false,
       false},
      {"a cut above the top is not a top cut", 1, 3, 5000, 8000, at(8500, 9500, -1.5), 3750, 3750, 8000, false, false},
      {"a 1 dB cut is not a top cut", 1, 0, 7000, 16000, at(6500, 7500, -1.0), 6000, 6000, 8000, false, false},
      {"presence cut top stops at the top", 1, 3, 5000, 5500, at(4500, 5000, -3.0), 3750, 5500, 8000, true, false},
      {"a lift at 6 kHz", 1, 0, 7000, 16000, at(5900, 6100, 2.5), 6000, 6000, 8000, false, true},
      {"a 2 dB lift is not a top lift", 1, 0, 7000, 16000, at(5900, 6100, 2.0), 6000, 6000, 8000, false, false},
  };
  for (const Case& c : cases) {
    TakeAnalysis take;
    take.f0Median = 200.0f;
    take.f0P10 = 150.0f;
    take.sibilantFrames = c.sibilantFrames;
    take.sibilanceFrequency = c.sibilanceHz;
    take.upperLimit = c.upperLimit;
    const auto anchors = zd::fit::toneAnchors(take, nullptr);
    const auto r = zd::fit::toneRegions(take, anchors, givenCorrection(c.e), c.row);
    EXPECT_NEAR(r.presTop, c.presTop, 1e-6) << c.name;
    EXPECT_NEAR(r.presCutTop, c.presCutTop, 1e-6) << c.name;
    EXPECT_NEAR(r.airLow, c.airLow, 1e-6) << c.name;
    EXPECT_EQ(r.topCut, c.topCut) << c.name;
    EXPECT_EQ(r.topLift, c.topLift) << c.name;
  }

  TakeAnalysis take;
  take.f0Median = 200.0f;
  take.f0P10 = 150.0f;
  const auto r = zd::fit::toneRegions(take, zd::fit::toneAnchors(take, nullptr), givenCorrection(flat), 1);
  // With f0 200 the expected edges are 1.2, 1, 2, 1.9 and 3.4 times f0. Body and mud overlap
  // between 380 and 400 Hz.
  EXPECT_DOUBLE_EQ(r.lowTop, 240.0);
  EXPECT_DOUBLE_EQ(r.bodyLow, 200.0);
  EXPECT_DOUBLE_EQ(r.bodyHigh, 400.0);
  EXPECT_DOUBLE_EQ(r.mudLow, 380.0);
  EXPECT_DOUBLE_EQ(r.mudHigh, 680.0);
}

TEST(ToneFit, BoundsWidenToWhatTheirRegionWantsUpToEachCap) {
  struct Want {
    std::int32_t id;
    float minGain, maxGain;
  };
  struct Case {
    const char* name;
    std::function<double(double)> e;
    std::vector<Want> want;  // bands not listed keep the row's base bounds
  };
  auto at = [](double lo, double hi, double v) { return [=](double f) { return f >= lo && f <= hi ? v : 0.0; }; };
  // Row 1 base bounds, in set order.
  const std::vector<Want> base = {{1, -8, 1.5}, {2, -3, 4.5}, {3, -8, 1.5}, {4, -6, 2}, {5, -5, 6}, {6, -4, 7}};
  // A bound that has to widen goes half a dB past the want: a 5 dB body lift gives a maximum of
  // 5.5, and a -7 dB presence cut a minimum of -7.5. The 8 dB body lift would give 8.5 and is held
  // at 6. The 500 to 600 Hz lift belongs to both the mud and the box regions, so it moves two
  // bands.
  const Case cases[] = {
      {"nothing wanted", [](double) { return 0.0; }, {}},
      {"a small want keeps the base", at(130, 1700, -0.1), {}},
      {"a deep box cut stops at its cap", at(1000, 1200, -10), {{4, -9, 2}}},
      {"a body lift", at(250, 300, 5), {{2, -3, 5.5}}},
      {"a body lift stops at its cap", at(250, 300, 8), {{2, -3, 6}}},
      {"a mud lift stops at 3 dB, the box's goes on", at(500, 600, 4), {{3, -8, 3}, {4, -6, 4.5}}},
      {"a cut within the base keeps it", at(130, 200, -2), {}},
      {"an air lift", at(9000, 12000, 7), {{6, -4, 7.5}}},
      {"a deep presence cut", at(2500, 3000, -7), {{5, -7.5, 6}}},
  };
  TakeAnalysis take;
  take.f0Median = 200.0f;
  take.f0P10 = 150.0f;
  take.upperLimit = 16000.0f;
  const auto anchors = zd::fit::toneAnchors(take, nullptr);
  for (const Case& c : cases) {
    const ToneCorrection corr = givenCorrection(c.e);
    const auto regions = zd::fit::toneRegions(take, anchors, corr, 1);
    const auto bands = zd::fit::toneBandSet(anchors, regions, corr, 1, 48000.0);
    // Has to stop the test on a mismatch, because the loop below indexes base by the position of
    // the band.
    ASSERT_EQ(bands.size(), base.size()) << c.name;
    for (std::size_t i = 0; i < bands.size(); ++i) {
      Want w = base[i];
      for (const Want& changed : c.want) {
        if (changed.id == w.id) w = changed;
      }
      EXPECT_EQ(bands[i].id, w.id) << c.name;
      EXPECT_FLOAT_EQ(bands[i].minGain, w.minGain) << c.name << ", band " << w.id;
      EXPECT_FLOAT_EQ(bands[i].maxGain, w.maxGain) << c.name << ", band " << w.id;
    }
  }
}

TEST(ToneFit, BandSetStartsWhereItsRegionsSayAndTakesAirOnlyWithRoomAtTheTop) {
  TakeAnalysis take;
  take.f0Median = 200.0f;
  take.f0P10 = 150.0f;
  take.upperLimit = 16000.0f;
  const auto anchors = zd::fit::toneAnchors(take, nullptr);
  const ToneCorrection flat = givenCorrection([](double) { return 0.0; });
  const auto regions = zd::fit::toneRegions(take, anchors, flat, 1);
  const auto bands = zd::fit::toneBandSet(anchors, regions, flat, 1, 48000.0);
  // Body and mud start at the geometric mean of their region's edges, about 282.8 and 508.3 Hz.
  // The three zeros stand for the bounds, which this test leaves unchecked, and the starting gain.
  const ToneBand want[] = {{1, kToneLowShelf, 165, 0.7f, 0, 0, 0},
                           {2, kToneBell, std::sqrt(200.0f * 400.0f), 1.0f, 0, 0, 0},
                           {3, kToneBell, std::sqrt(380.0f * 680.0f), 1.4f, 0, 0, 0},
                           {4, kToneBell, 1000, 1.5f, 0, 0, 0},
                           {5, kToneBell, 3500, 0.9f, 0, 0, 0},
                           {6, kToneHighShelf, 10000, 0.7f, 0, 0, 0}};
  ASSERT_EQ(bands.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(bands[i].id, want[i].id);
    EXPECT_EQ(bands[i].type, want[i].type) << "band " << want[i].id;
    EXPECT_NEAR(bands[i].freq, want[i].freq, 1e-3) << "band " << want[i].id;
    EXPECT_FLOAT_EQ(bands[i].q, want[i].q) << "band " << want[i].id;
    EXPECT_EQ(bands[i].gain, 0.0f);
  }

  struct Case {
    double rate;
    float upperLimit;
    std::size_t bands;
  };
  // Either limit can remove the Air band on its own. At 48 kHz an upper limit of 10.5 kHz keeps it
  // and 9 kHz loses it; with the take's limit at 16 kHz, a rate of 30 kHz is too low. The regions
  // from the first take are reused, so only the top and the rate vary.
  const Case cases[] = {{48000, 16000, 6}, {24000, 16000, 5}, {48000, 9000, 5},
                        {32000, 11000, 6}, {30000, 16000, 5}, {48000, 10500, 6}};
  for (const Case& c : cases) {
    take.upperLimit = c.upperLimit;
    const auto a = zd::fit::toneAnchors(take, nullptr);
    EXPECT_EQ(zd::fit::toneBandSet(a, regions, flat, 1, c.rate).size(), c.bands)
        << c.rate << " Hz, upper limit " << c.upperLimit;
  }
}

TEST(ToneFit, WithoutRoomForAirThePlansAirBandEndsOff) {
  struct Case {
    double rate;
    float upperLimit;
    float airHz;
  };
  for (const Case& c : {Case{24000, 16000, 9600}, Case{48000, 9000, 10000}}) {
    // The take wants 6 dB at 9 kHz, so the band isn't off for lack of demand. Row 0 is the strict
    // case, since with Air in the set its unused air band would be turned into a shelf.
    const TakeAnalysis take = takeWanting(
        kGenreProfiles[0], [](double f) { return zd::test::bump(f, 9000, 6, 0.5); }, c.rate, 200.0f, 150.0f,
        c.upperLimit);
    EXPECT_EQ(zd::fit::planToneFit(take, kGenreProfiles[0], nullptr, blockForRow(0), nullptr).bands.size(), 5u);
    Settings s = blockForRow(0);
    zd::fit::fitTone(take, kGenreProfiles[0], nullptr, s, nullptr);
    // The band is parked at 0.4 of the rate but not above 10 kHz: 9600 Hz at 24 kHz, and 10000
    // rather than 19200 Hz at 48 kHz.
    EXPECT_EQ(field(s, idx::kAirBand, idx::kEqFrequency), c.airHz) << c.rate;
    EXPECT_EQ(field(s, idx::kAirBand, idx::kEqGain), 0.0f) << c.rate;
    EXPECT_EQ(field(s, idx::kAirBand, idx::kEqOn), 0.0f) << c.rate;
    EXPECT_EQ(field(s, idx::kAirBand, idx::kEqType), 2.0f) << c.rate;  // as the reset left it
    EXPECT_FLOAT_EQ(field(s, idx::kAirBand, idx::kEqQ), 0.7f) << c.rate;
  }
}

}  // namespace
