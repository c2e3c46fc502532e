#pragma once
// Per-thread cache of the 32-point log frequency grids that the matched
// biquad design fits over and its error probe checks.

namespace zd::detail {

inline constexpr int kMatchGridPoints = 32;

// One grid point: digital radians squared and the phi basis
// phi0 = cos^2(w/2), phi1 = sin^2(w/2), phi2 = 4 phi0 phi1.
struct MatchGridPoint {
  double w2;
  double phi0;
  double phi1;
  double phi2;
};

// The grid for sampleRate: looked up in the calling thread's four slots in
// order, or built in the slot at the replacement index (which then advances).
const MatchGridPoint* matchGridFor(double sampleRate) noexcept;

}  // namespace zd::detail
