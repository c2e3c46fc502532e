#pragma once
// Per-genre floors and limits of the tone fit: base cuts and lifts of the EQ
// bands, the dead band, the air shelf, frequency bounds, and the de-esser fit's
// columns. Rows in genre order (as zd::fit::kGenreProfiles), indexed by the
// genre clamped to 0..4. Constant data, any thread.
#include "fit/presets/GenreProfiles.hpp"

namespace zd::fit {

// Columns of kGenreToneFloors (dB).
namespace floors {
inline constexpr int kLowCut = 0;
inline constexpr int kBodyCut = 1;
inline constexpr int kMudCut = 2;
inline constexpr int kBoxCut = 3;
inline constexpr int kBoxLift = 4;
inline constexpr int kPresenceCut = 5;
inline constexpr int kAirCut = 6;
inline constexpr int kDeadBand = 7;
inline constexpr int kAirShelfLift = 8;
inline constexpr int kColumns = 9;
}  // namespace floors

// Columns of kGenreToneLimits (dB unless Hz).
namespace limits {
inline constexpr int kLowLift = 0;
inline constexpr int kBodyLift = 1;
inline constexpr int kMudLift = 2;
inline constexpr int kPresenceLift = 3;
inline constexpr int kPresenceTopHz = 4;
inline constexpr int kAirLift = 5;
inline constexpr int kAirLowestHz = 6;
inline constexpr int kDeEssFirst = 7;      // 7, 8, 9: read by the de-esser fit
inline constexpr int kLowShelfTopHz = 10;  // 0: no low shelf top
inline constexpr int kHighLiftCap = 11;    // lift cap above 11 kHz
inline constexpr int kColumns = 12;
}  // namespace limits

// clang-format off
inline constexpr float kGenreToneFloors[kGenreCount][floors::kColumns] = {
    // low   body   mud   box cut  box lift  presence  air   dead band  air shelf
    {-3.0f, -1.5f, -3.0f, -3.0f,    0.0f,    -2.0f,   -1.5f,   2.0f,     1.5f},
    {-8.0f, -3.0f, -8.0f, -6.0f,    2.0f,    -5.0f,   -4.0f,   0.0f,     0.0f},
    {-8.0f, -3.0f, -8.0f, -6.0f,    2.0f,    -5.0f,   -4.0f,   0.0f,     0.0f},
    {-8.0f, -3.0f, -8.0f, -6.0f,    2.0f,    -5.0f,   -4.0f,   0.0f,     0.0f},
    {-8.0f, -3.0f, -8.0f, -6.0f,    2.0f,    -5.0f,   -4.0f,   0.0f,     0.0f},
};

inline constexpr float kGenreToneLimits[kGenreCount][limits::kColumns] = {
    // low  body  mud  pres  pres top  air  air lowest  de-esser fit columns   low shelf top  cap >11k
    {0.0f, 2.5f, 0.0f, 2.0f, 4000.0f, 4.0f, 10000.0f,  -8.0f, 5000.0f, 4500.0f,   160.0f,       4.0f},
    {1.5f, 4.5f, 1.5f, 6.0f, 6000.0f, 7.0f,  8000.0f,  -7.0f,    0.0f, 3000.0f,     0.0f,       3.0f},
    {1.5f, 4.5f, 1.5f, 6.0f, 6000.0f, 7.0f,  8000.0f,  -7.0f,    0.0f, 3000.0f,     0.0f,       3.0f},
    {1.5f, 4.5f, 1.5f, 6.0f, 6000.0f, 7.0f,  8000.0f,  -7.0f,    0.0f, 3000.0f,     0.0f,       3.0f},
    {1.5f, 4.5f, 1.5f, 6.0f, 6000.0f, 7.0f,  8000.0f,  -7.0f,    0.0f, 3000.0f,     0.0f,       3.0f},
};
// clang-format on

// The row of a genre index stored as a float (its integer part), clamped to 0..4.
inline int genreToneRow(float genre) noexcept {
  if (!(genre >= 1.0f)) return 0;  // below 1, and not a number
  if (genre >= static_cast<float>(kGenreCount - 1)) return kGenreCount - 1;
  return static_cast<int>(genre);
}

}  // namespace zd::fit
