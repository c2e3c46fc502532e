#pragma once
// Per-genre limits of the spectral repair the fit may set: one row per genre, in the order of
// the genre table (kGenreProfiles). breathMaxDb is read by the breath stage of the fit.
#include <cstdint>

namespace zd::fit {

struct SpectralGenreLimits {
  float resonanceScale;     // dB of resonance cut at a map peak twice the threshold
  float resonanceMarginDb;  // dB a peak must stand over its background before it is cut
  float noiseMaxDb;         // deepest noise reduction
  float breathMaxDb;        // deepest breath reduction
  float roomMaxDb;          // deepest room-tail reduction
};

inline constexpr int kSpectralGenreRows = 5;

inline constexpr SpectralGenreLimits kSpectralGenreLimits[kSpectralGenreRows] = {
    {6.0f, 3.0f, 12.0f, 18.0f, 12.0f},
    {8.0f, 2.5f, 15.0f, 22.0f, 14.0f},
    {7.0f, 2.5f, 15.0f, 22.0f, 14.0f},
    {6.0f, 3.0f, 15.0f, 24.0f, 12.0f},
    {7.0f, 2.5f, 16.0f, 26.0f, 14.0f},
};

// A genre index clamped into the table: below 0 reads row 0, above the last row the last.
inline constexpr int spectralGenreRow(int genre) noexcept {
  return genre < 0 ? 0 : (genre >= kSpectralGenreRows ? kSpectralGenreRows - 1 : genre);
}

}  // namespace zd::fit
