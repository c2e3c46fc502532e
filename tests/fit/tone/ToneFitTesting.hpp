#pragma once
// Helpers of the tone fit tests: take analyses built on the analyzer's band grid
// whose tone spectrum is a genre's curve with a chosen deviation, and the
// closed-form analogue responses of the bell and shelf prototypes the band
// designs follow.
#include <cmath>
#include <functional>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "fit/presets/GenreProfiles.hpp"

namespace zd::test {

// The analyzer's grid: 50 2^(k/12) Hz up to min(0.46 rate, 20 kHz).
inline std::vector<float> semitoneGrid(double sampleRate) {
  std::vector<float> grid;
  const double top = std::fmin(0.46 * sampleRate, 20000.0);
  for (int k = 0;; ++k) {
    const double f = 50.0 * std::exp2(k / 12.0);
    if (f > top) break;
    grid.push_back(static_cast<float>(f));
  }
  return grid;
}

// A take whose tone spectrum lies `wanted(f)` dB below the genre's curve, so that
// the fit's raw difference (curve minus take) at each centre is wanted(f).
inline analysis::TakeAnalysis takeWanting(const fit::GenreProfile& genre, const std::function<double(double)>& wanted,
                                          double sampleRate = 48000.0, float f0 = 200.0f, float f0P10 = 150.0f,
                                          float upperLimit = 16000.0f) {
  analysis::TakeAnalysis take;
  take.valid = true;
  take.sampleRate = sampleRate;
  take.f0Median = f0;
  take.f0P10 = f0P10;
  take.upperLimit = upperLimit;
  take.sibilantFrames = 0;
  take.bandCentres = semitoneGrid(sampleRate);
  for (float f : take.bandCentres) {
    take.toneSpectrum.push_back(static_cast<float>(thirdOctaveCurveAt(genre.toneCurve, f) - wanted(f)));
  }
  return take;
}

// Index of the grid centre nearest to f (in log frequency).
inline int gridIndexNear(const std::vector<float>& grid, double f) {
  int best = 0;
  for (int k = 1; k < static_cast<int>(grid.size()); ++k) {
    if (std::fabs(std::log(grid[k] / f)) < std::fabs(std::log(grid[best] / f))) best = k;
  }
  return best;
}

// dB of the analogue prototypes at f for a design at f0 (s = j f / f0), A = 10^(gain/40):
// bell (s^2 + (A/Q) s + 1) / (s^2 + s/(A Q) + 1),
// low shelf (A s^2 + (A^1.5/Q) s + A^2) / (A s^2 + (sqrt A / Q) s + 1),
// high shelf (A^2 s^2 + (A^1.5/Q) s + A) / (s^2 + (sqrt A / Q) s + A).
inline double analogueDb(int type, double f0, double q, double gainDb, double f) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double x = f / f0;
  const double x2 = x * x;
  double nr, ni, dr, di;
  if (type == 1) {
    nr = a * a - a * x2, ni = std::pow(a, 1.5) * x / q;
    dr = 1.0 - a * x2, di = std::sqrt(a) * x / q;
  } else if (type == 2) {
    nr = a - a * a * x2, ni = std::pow(a, 1.5) * x / q;
    dr = a - x2, di = std::sqrt(a) * x / q;
  } else {
    nr = 1.0 - x2, ni = a * x / q;
    dr = 1.0 - x2, di = x / (a * q);
  }
  return 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
}

// A smooth bump: height dB at centre Hz, falling off as a Gaussian in octaves.
inline double bump(double f, double centre, double height, double widthOctaves) {
  const double z = std::log2(f / centre) / widthOctaves;
  return height * std::exp(-0.5 * z * z);
}

}  // namespace zd::test
