// The tone fit's gain solver and its error, on the weighted centres of the grid.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "dsp/filters/Biquad.hpp"
#include "fit/measure/KWeightingCurve.hpp"
#include "fit/tone/ToneSearch.hpp"

namespace zd::fit {
namespace {

constexpr int kIterations = 10;
constexpr double kProbeStepDb = 0.5;    // the sensitivity is read over this gain step
constexpr double kDiagonalLoad = 1.06;  // damping of the normal equations
constexpr double kPullToZero = 0.06;    // each step also pulls a gain toward 0 dB
constexpr double kPivotFloor = 1e-12;
constexpr double kSilentGainDb = 1e-4;  // a band below this contributes 0 dB

// e^(-jw) and e^(-2jw) of one centre, as the cosines and sines a section reads.
struct Phasor {
  double c1, s1, c2, s2;
};

struct WeightedCentre {
  Phasor phasor;
  double target;
  double weight;
};

unsigned sectionType(std::int32_t type) noexcept {
  if (type == kToneLowShelf) return BiquadType::lowShelf;
  if (type == kToneHighShelf) return BiquadType::highShelf;
  return BiquadType::bell;
}

Phasor phasorAt(double f, double sampleRate) noexcept {
  const double w = 2.0 * std::numbers::pi * f / sampleRate;
  return {std::cos(w), std::sin(w), std::cos(2.0 * w), std::sin(2.0 * w)};
}

// One band designed at one gain. A band that contributes nothing has no section.
struct DesignedBand {
  bool active = false;
  BiquadCoeffs section;
};

DesignedBand designAt(std::int32_t type, double freq, double q, double gainDb, double sampleRate) noexcept {
  DesignedBand d;
  if (!(std::fabs(gainDb) >= kSilentGainDb)) return d;
  d.active = true;
  d.section = designBiquad(sectionType(type), sampleRate, freq, q, gainDb);
  return d;
}

double responseDb(const DesignedBand& d, const Phasor& p) noexcept {
  return d.active ? sectionDb(d.section, p.c1, p.s1, p.c2, p.s2) : 0.0;
}

// The centres the fit counts (weight above 0), each with its phasor worked out once.
std::vector<WeightedCentre> weightedCentres(std::span<const float> grid, std::span<const double> target,
                                            std::span<const double> weights, double sampleRate) {
  const std::size_t n = std::min({grid.size(), target.size(), weights.size()});
  std::vector<WeightedCentre> centres;
  centres.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (!(weights[k] > 0.0)) continue;
    centres.push_back({phasorAt(grid[k], sampleRate), target[k], weights[k]});
  }
  return centres;
}

// Gauss-Jordan elimination with partial pivoting on the n x n system A d = y.
// A column whose pivot is negligible is skipped and its unknown reads 0.
void solveNormalEquations(double (&a)[kMaxToneBands][kMaxToneBands], double (&y)[kMaxToneBands], int n,
                          double (&delta)[kMaxToneBands]) noexcept {
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    double largest = std::fabs(a[col][col]);
    for (int r = col + 1; r < n; ++r) {
      if (std::fabs(a[r][col]) > largest) {
        largest = std::fabs(a[r][col]);
        pivot = r;
      }
    }
    if (largest < kPivotFloor) continue;
    if (pivot != col) {
      for (int c = 0; c < n; ++c) std::swap(a[pivot][c], a[col][c]);
      std::swap(y[pivot], y[col]);
    }
    for (int r = 0; r < n; ++r) {
      if (r == col) continue;
      const double factor = a[r][col] / a[col][col];
      if (factor == 0.0) continue;
      for (int c = 0; c < n; ++c) a[r][c] -= factor * a[col][c];
      y[r] -= factor * y[col];
    }
  }
  for (int b = 0; b < n; ++b) delta[b] = std::fabs(a[b][b]) > kPivotFloor ? y[b] / a[b][b] : 0.0;
}

}  // namespace

double toneBandDb(std::int32_t type, double freq, double q, double gainDb, double f, double sampleRate) noexcept {
  return responseDb(designAt(type, freq, q, gainDb, sampleRate), phasorAt(f, sampleRate));
}

void solveEqBands(std::span<ToneBand> bands, std::span<const float> grid, std::span<const double> target,
                  std::span<const double> weights, double sampleRate) {
  for (ToneBand& b : bands) b.gain = 0.0f;
  const int n = static_cast<int>(std::min<std::size_t>(bands.size(), kMaxToneBands));
  const std::vector<WeightedCentre> centres = weightedCentres(grid, target, weights, sampleRate);
  if (n == 0 || centres.empty()) return;

  double gain[kMaxToneBands] = {};
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    // A section does not depend on where it is read: each band is designed once
    // at its gain and once a probe step above, then read at every centre.
    DesignedBand at[kMaxToneBands];
    DesignedBand probe[kMaxToneBands];
    for (int b = 0; b < n; ++b) {
      const ToneBand& band = bands[b];
      at[b] = designAt(band.type, band.freq, band.q, gain[b], sampleRate);
      probe[b] = designAt(band.type, band.freq, band.q, gain[b] + kProbeStepDb, sampleRate);
    }

    double a[kMaxToneBands][kMaxToneBands] = {};
    double y[kMaxToneBands] = {};
    for (const WeightedCentre& centre : centres) {
      double sensitivity[kMaxToneBands];
      double model = 0.0;
      for (int b = 0; b < n; ++b) {
        const double r = responseDb(at[b], centre.phasor);
        sensitivity[b] = (responseDb(probe[b], centre.phasor) - r) * (1.0 / kProbeStepDb);
        model += r;
      }
      const double residual = centre.target - model;
      for (int b = 0; b < n; ++b) {
        const double wj = centre.weight * sensitivity[b];
        y[b] += wj * residual;
        for (int c = 0; c < n; ++c) a[b][c] += wj * sensitivity[c];
      }
    }
    for (int b = 0; b < n; ++b) {
      y[b] -= kPullToZero * a[b][b] * gain[b];
      a[b][b] *= kDiagonalLoad;
    }

    double delta[kMaxToneBands];
    solveNormalEquations(a, y, n, delta);
    for (int b = 0; b < n; ++b) {
      const double moved = gain[b] + delta[b];
      const double lo = bands[b].minGain;
      const double hi = bands[b].maxGain;
      gain[b] = moved < lo ? lo : (moved > hi ? hi : moved);
    }
  }
  for (int b = 0; b < n; ++b) bands[b].gain = static_cast<float>(gain[b]);
}

double eqFitError(std::span<const ToneBand> bands, std::span<const float> grid, std::span<const double> target,
                  std::span<const double> weights, double sampleRate) {
  const std::vector<WeightedCentre> centres = weightedCentres(grid, target, weights, sampleRate);
  std::vector<DesignedBand> designed;
  designed.reserve(bands.size());
  for (const ToneBand& b : bands) designed.push_back(designAt(b.type, b.freq, b.q, b.gain, sampleRate));

  double error = 0.0;
  for (const WeightedCentre& centre : centres) {
    double model = 0.0;
    for (const DesignedBand& d : designed) model += responseDb(d, centre.phasor);
    const double miss = centre.target - model;
    error += centre.weight * miss * miss;
  }
  return error;
}

}  // namespace zd::fit
