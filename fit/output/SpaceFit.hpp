#pragma once
// The space shaped to the take's pace: a busy, clipped delivery gets a smaller, shorter,
// brighter plate, a slap or a short echo and quieter sends; long sustained lines a bigger,
// longer space. The fit pipeline fills the plate and echo values from the genre first and
// then calls fitSpace.
//
// Threads: pure functions of their arguments; the caller owns the block and the take.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/presets/GenreProfiles.hpp"

namespace zd::fit {

// Index of the p-th fraction (0..1) of n >= 1 ascending values taken as trunc(p n), held to
// n - 1: this rule rounds up where the fitting's usual selection, floor(p (n - 1)), rounds
// down.
inline std::size_t percentileTruncatedIndex(std::size_t n, float p) noexcept {
  const auto k = static_cast<std::size_t>(p * static_cast<float>(n));
  return k < n - 1 ? k : n - 1;
}

struct Pace {
  float runsPerSecond = 0.0f;  // runs over the sounding seconds; 0 with 1 s or less sounding
  float sustain = 0.0f;        // s: the run duration at the 75 % truncated index
  std::int32_t runs = 0;
};

// Runs of 2 or more consecutive Voiced or Sibilant frames of the take's own classes.
Pace measurePace(const analysis::TakeAnalysis& take);

// Shapes the plate and echo values of settings (and the wanted send levels relative to the
// voice, plateLevel and echoLevel, in dB, -99 or below for none) to the take's pace.
// Leaves everything as it is when the genre has neither send, or with fewer than 6 runs.
// The echo is only touched for 40 < tempo < 240 BPM.
void fitSpace(const analysis::TakeAnalysis& take, const GenreProfile& genre, chain::Settings& settings,
              float& plateLevel, float& echoLevel, double tempo);

}  // namespace zd::fit
