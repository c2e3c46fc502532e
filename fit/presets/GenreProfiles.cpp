/*
 * Builds the constant genre targets at compile time from two tables that list one tone point or
 * style field per line with the genres side by side. makeProfile picks the same genre column from
 * both tables and gathers it into one record, finding the style fields through member pointers. A
 * compile-time check ties the style table to the field count in the header, so a missing or
 * doubled row stops the build. The finished profiles and the separate voice level histogram are
 * read-only data that need neither a lock nor a start-up step.
 */
#include "fit/presets/GenreProfiles.hpp"

#include <iterator>

namespace zd::fit {
namespace {

// Target tone curves (dB), one third-octave point per line; columns are the genres 0..4.
constexpr float kToneCurveByPoint[kToneCurvePoints][kGenreCount] = {
    /*  0   100 Hz */ {-4.0f, 0.5f, 0.5f, 2.0f, 2.0f},
    /*  1   125 Hz */ {-1.0f, 2.0f, 2.5f, 4.0f, 4.0f},
    /*  2   160 Hz */ {1.5f, 3.0f, 3.5f, 5.0f, 5.0f},
    /*  3   200 Hz */ {2.5f, 3.5f, 4.0f, 5.5f, 5.0f},
    /*  4   250 Hz */ {1.5f, 3.0f, 3.5f, 5.0f, 4.5f},
    /*  5   315 Hz */ {1.0f, 2.0f, 2.5f, 4.0f, 3.5f},
    /*  6   400 Hz */ {0.8f, 1.5f, 2.0f, 3.0f, 2.5f},
    /*  7   500 Hz */ {0.7f, 1.0f, 1.5f, 2.0f, 1.5f},
    /*  8   630 Hz */ {0.5f, 0.5f, 1.5f, 1.5f, 1.0f},
    /*  9   800 Hz */ {0.3f, 0.5f, 1.0f, 0.5f, 0.5f},
    /* 10  1000 Hz */ {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    /* 11  1250 Hz */ {-0.5f, -0.5f, 0.0f, -0.5f, 0.0f},
    /* 12  1600 Hz */ {-1.0f, -1.5f, -0.5f, -1.5f, -0.5f},
    /* 13  2000 Hz */ {-1.7f, -2.5f, -1.0f, -2.5f, -1.5f},
    /* 14  2500 Hz */ {-3.0f, -3.5f, -2.0f, -3.5f, -2.5f},
    /* 15  3150 Hz */ {-4.0f, -4.0f, -3.0f, -4.5f, -3.5f},
    /* 16  4000 Hz */ {-5.5f, -5.0f, -5.0f, -6.0f, -5.5f},
    /* 17  5000 Hz */ {-7.0f, -6.5f, -7.0f, -8.0f, -7.5f},
    /* 18  6300 Hz */ {-8.8f, -8.0f, -9.5f, -10.0f, -10.0f},
    /* 19  8000 Hz */ {-10.5f, -9.5f, -12.0f, -12.0f, -12.5f},
    /* 20 10000 Hz */ {-12.5f, -11.0f, -14.5f, -14.0f, -15.0f},
    /* 21 12500 Hz */ {-14.5f, -12.5f, -17.0f, -16.0f, -17.5f},
    /* 22 16000 Hz */ {-19.0f, -16.5f, -22.0f, -21.0f, -23.0f},
    /* 23 20000 Hz */ {-26.0f, -24.0f, -30.0f, -28.0f, -30.0f},
};

// Style values, one field per line; columns are the genres 0..4.
struct StyleColumn {
  // The row names its target by member pointer, so the order of the rows may differ from the order
  // of the fields in GenreStyle.
  float GenreStyle::*field;
  float byGenre[kGenreCount];
};

// clang-format off
constexpr StyleColumn kStyleColumns[] = {
    {&GenreStyle::toneAmount,                 {0.85f, 0.8f, 0.8f, 0.6f, 0.8f}},
    {&GenreStyle::lowCutFactor,               {0.9f, 0.8f, 0.85f, 0.7f, 0.75f}},
    {&GenreStyle::lowCutLowerBound,           {90.0f, 70.0f, 65.0f, 60.0f, 70.0f}},
    {&GenreStyle::lowCutUpperBound,           {180.0f, 180.0f, 175.0f, 160.0f, 160.0f}},
    {&GenreStyle::cleanupThresholdBelowVoice, {20.0f, 22.0f, 22.0f, 24.0f, 20.0f}},
    {&GenreStyle::cleanupRange,               {10.0f, 6.0f, 6.0f, 4.0f, 10.0f}},
    {&GenreStyle::riderRangeScale,            {6.0f, 5.0f, 5.0f, 4.0f, 6.0f}},
    {&GenreStyle::riderSpeed,                 {260.0f, 320.0f, 300.0f, 400.0f, 280.0f}},
    {&GenreStyle::comp1Ratio,                 {4.0f, 4.0f, 5.0f, 3.0f, 4.0f}},
    {&GenreStyle::comp1Knee,                  {4.0f, 6.0f, 5.0f, 8.0f, 6.0f}},
    {&GenreStyle::comp1Attack,                {0.8f, 1.5f, 1.0f, 3.0f, 1.5f}},
    {&GenreStyle::comp1Release,               {60.0f, 80.0f, 70.0f, 100.0f, 80.0f}},
    {&GenreStyle::comp1ReductionBase,         {4.0f, 5.0f, 5.5f, 3.0f, 5.0f}},
    {&GenreStyle::comp1ReductionLowerBound,   {2.0f, 2.5f, 3.0f, 1.5f, 2.0f}},
    {&GenreStyle::comp1ReductionUpperBound,   {7.0f, 8.0f, 9.0f, 6.0f, 8.0f}},
    {&GenreStyle::comp2Ratio,                 {3.0f, 3.0f, 2.5f, 2.0f, 3.0f}},
    {&GenreStyle::comp2Knee,                  {8.0f, 8.0f, 8.0f, 10.0f, 8.0f}},
    {&GenreStyle::comp2Attack,                {10.0f, 15.0f, 12.0f, 20.0f, 10.0f}},
    {&GenreStyle::comp2Release,               {70.0f, 80.0f, 80.0f, 100.0f, 70.0f}},
    {&GenreStyle::comp2SlowRelease,           {800.0f, 900.0f, 900.0f, 1000.0f, 800.0f}},
    {&GenreStyle::comp2LoudnessSpreadTarget,  {4.2f, 4.5f, 4.5f, 6.0f, 3.5f}},
    {&GenreStyle::comp2ReductionLowerBound,   {1.0f, 1.5f, 1.5f, 1.0f, 2.0f}},
    {&GenreStyle::comp2ReductionUpperBound,   {4.5f, 5.0f, 5.0f, 4.0f, 6.0f}},
    {&GenreStyle::deEsserTarget,              {10.0f, 13.0f, 14.0f, 15.0f, 12.0f}},
    {&GenreStyle::deEsserRange,               {12.0f, 10.0f, 10.0f, 8.0f, 12.0f}},
    {&GenreStyle::saturationDrive,            {1.15f, 1.0f, 1.35f, 0.8f, 0.8f}},
    {&GenreStyle::saturationMix,              {0.35f, 0.25f, 0.4f, 0.15f, 0.15f}},
    {&GenreStyle::plateDecay,                 {0.8f, 1.9f, 1.5f, 2.2f, 1.0f}},
    {&GenreStyle::platePreDelay,              {22.0f, 35.0f, 30.0f, 40.0f, 10.0f}},
    {&GenreStyle::plateLowCut,                {450.0f, 300.0f, 300.0f, 250.0f, 300.0f}},
    {&GenreStyle::plateHighCut,               {6500.0f, 9000.0f, 7000.0f, 8000.0f, 7000.0f}},
    {&GenreStyle::plateDamping,               {0.45f, 0.3f, 0.4f, 0.35f, 0.4f}},
    {&GenreStyle::plateSendLevel,             {-36.0f, -19.0f, -21.0f, -18.0f, -100.0f}},
    {&GenreStyle::plateDuckDepth,             {9.0f, 4.0f, 3.0f, 2.0f, 0.0f}},
    {&GenreStyle::echoTimeLeft,               {1.0f, 0.75f, 0.0f, 1.0f, 1.0f}},
    {&GenreStyle::echoTimeRight,              {1.0f, 0.75f, 0.0f, 1.0f, 1.0f}},
    {&GenreStyle::freeEchoTime,               {0.0f, 0.0f, 105.0f, 0.0f, 0.0f}},
    {&GenreStyle::echoFeedback,               {0.18f, 0.25f, 0.08f, 0.18f, 0.1f}},
    {&GenreStyle::echoCrossFeed,              {0.35f, 1.0f, 0.0f, 0.5f, 0.0f}},
    {&GenreStyle::echoInputBalance,           {0.5f, 0.75f, 0.5f, 0.5f, 0.5f}},
    {&GenreStyle::echoLowCut,                 {450.0f, 350.0f, 200.0f, 300.0f, 300.0f}},
    {&GenreStyle::echoHighCut,                {3800.0f, 5500.0f, 5000.0f, 4500.0f, 4000.0f}},
    {&GenreStyle::echoSendLevel,              {-35.0f, -21.0f, -18.0f, -26.0f, -100.0f}},
    {&GenreStyle::echoDuckDepth,              {12.0f, 8.0f, 2.0f, 6.0f, 0.0f}},
    {&GenreStyle::lowCutSlope,                {48.0f, 24.0f, 24.0f, 12.0f, 24.0f}},
    {&GenreStyle::bandDynamicsScale,          {1.0f, 1.0f, 0.8f, 0.7f, 1.2f}},
    {&GenreStyle::saturationAir,              {0.0f, 0.08f, 0.0f, 0.0f, 0.0f}},
    {&GenreStyle::plateSize,                  {1.0f, 1.0f, 0.85f, 1.1f, 1.0f}},
};
// clang-format on

// Each field has exactly one column, so no style value is left at 0 unseen.
constexpr bool eachFieldOnce() {
  // The count alone would let a doubled row hide a forgotten field, and the pair check alone would
  // miss a forgotten row. Together they prove full coverage: 48 rows, no two alike, over a struct
  // whose size the header fixes at 48 floats. A new field therefore needs a higher kStyleValues
  // and a row here.
  if (std::size(kStyleColumns) != static_cast<std::size_t>(kStyleValues)) return false;
  for (std::size_t i = 0; i < std::size(kStyleColumns); ++i)
    for (std::size_t j = i + 1; j < std::size(kStyleColumns); ++j)
      if (kStyleColumns[i].field == kStyleColumns[j].field) return false;
  return true;
}
static_assert(eachFieldOnce(), "every style field needs exactly one column");

// The genre is a direct index with no clamp, unlike in genreProfileFor. An index outside 0..4 is
// not a constant expression, so in the constinit array below it stops the build. Only the name's
// pointer is kept, so it must point to static storage such as a string literal.
constexpr GenreProfile makeProfile(int genre, const char* name) {
  GenreProfile p{name, {}, {}};
  // Reads down one genre column: genre 0 at point 3 (200 Hz) gets 2.5 dB.
  for (int i = 0; i < kToneCurvePoints; ++i) p.toneCurve[i] = kToneCurveByPoint[i][genre];
  // For genre 2 the lowCutFactor row writes 0.85 into that field of the style.
  for (const StyleColumn& column : kStyleColumns) p.style.*column.field = column.byGenre[genre];
  return p;
}

}  // namespace

// Position n must hold makeProfile(n), because genreProfileFor finds a genre by its index alone.
// With constinit the compiler rejects any initialiser that would have to run at start-up, so
// static initialisers in other source files already find these values in place.
constinit const GenreProfile kGenreProfiles[kGenreCount] = {
    makeProfile(0, "Hip-Hop / Rap"),
    makeProfile(1, "Pop / R&B"),
    makeProfile(2, "Rock / Worship / Country"),
    makeProfile(3, "Acoustic / Singer-Songwriter"),
    makeProfile(4, "Spoken Word / Podcast"),
};

// The bins hold shares of the voice that add up to about 1 (0.9998 as rounded). They peak at bin
// 28 with 0.1055 and fall off faster above the peak than below it; bins 37..39 are empty.
constinit const float kFixedVoiceLevelHistogram[kVoiceLevelBins] = {
    0.0003f, 0.0004f, 0.0005f, 0.0007f, 0.0009f, 0.0012f, 0.0017f, 0.0022f, 0.0028f, 0.0036f,
    0.0048f, 0.0061f, 0.0077f, 0.01f,   0.0123f, 0.0149f, 0.0181f, 0.0213f, 0.0244f, 0.0282f,
    0.0322f, 0.0383f, 0.0456f, 0.0543f, 0.0653f, 0.079f,  0.093f,  0.1032f, 0.1055f, 0.0889f,
    0.058f,  0.0367f, 0.0233f, 0.0109f, 0.003f,  0.0004f, 0.0001f, 0.0f,    0.0f,    0.0f,
};

}  // namespace zd::fit
