/*
 * Splits a stereo sample into bands by peeling off the lowest band at one crossover after another.
 * design sets the frequencies and coefficients from sampleRate and must run before split or
 * bandCentre gives useful results. split advances the filter states, which clearStates zeroes.
 */
#include "suite/comp/CrossoverBank.hpp"

#include <algorithm>
#include <cmath>

#include "suite/common/ButterworthSections.hpp"

namespace zd::suite {

namespace {
constexpr double kButterworthAlpha = 0.707106781173095;  // 1 / (2 Q), Q = 1 / sqrt 2
}  // namespace

void CrossoverBank::design(int count, float lowHz, float highHz) noexcept {
  const int n = std::clamp(count, 2, kMaxBands);
  bandCount = n;
  const float lo = lowHz < 40.0f ? 40.0f : std::min(lowHz, static_cast<float>(0.3 * sampleRate));
  // With lo at most 0.3 fs, 1.2 lo is at most 0.36 fs, so hi stays above lo and below 0.42 fs.
  const float hi = highHz < 1.2f * lo ? 1.2f * lo : std::min(highHz, static_cast<float>(0.42 * sampleRate));
  for (int k = 0; k < n - 1; ++k) {
    float f;
    // Two bands share one crossover at the geometric mean, which also avoids dividing by n - 2 = 0
    // below.
    if (count < 3) {
      f = std::sqrt(lo * hi);
    } else {
      // Equal ratios between crossovers: four bands from 100 to 6400 Hz give 100, 800 and 6400 Hz.
      f = lo * std::pow(hi / lo, static_cast<float>(k) / static_cast<float>(n - 2));
    }
    crossoverHz[k] = f;
    const double w = sectionOmega(f, sampleRate);
    const BiquadCoeffs lp = butterworthLowPass(w, kButterworthAlpha);
    const BiquadCoeffs hp = butterworthHighPass(w, kButterworthAlpha);
    const BiquadCoeffs ap = allPassOf(lp);
    Crossover& x = crossovers[k];
    x.lowPass[0].coeffs = x.lowPass[1].coeffs = lp;
    x.highPass[0].coeffs = x.highPass[1].coeffs = hp;
    for (StereoSection& s : x.allPass) s.coeffs = ap;
  }
}

void CrossoverBank::split(float (&bands)[2][kMaxBands], bool compensate, float left, float right) noexcept {
  const int last = bandCount - 1;
  const float in[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    float x = in[c];
    for (int k = 0; k < last; ++k) {
      Crossover& xo = crossovers[k];
      bands[c][k] = xo.lowPass[1].process(c, xo.lowPass[0].process(c, x));
      x = xo.highPass[1].process(c, xo.highPass[0].process(c, x));
    }
    bands[c][last] = x;
    if (!compensate) continue;
    // Bands above k already carry crossover k's phase. With four bands, band 0 passes the
    // all-passes of crossovers 1 and 2, and band 1 that of 2.
    for (int k = 1; k < last; ++k) {
      Crossover& xo = crossovers[k];
      for (int j = 0; j < k; ++j) bands[c][j] = xo.allPass[j].process(c, bands[c][j]);
    }
  }
}

float CrossoverBank::bandCentre(int j) const noexcept {
  const int n = bandCount;
  j = std::min(j, n - 1);
  // The outer bands have one edge, so a fixed factor stands in: crossovers at 200 and 1000 Hz give
  // 125, 447 and 1600 Hz.
  if (j == 0) return 0.625f * crossoverHz[0];
  if (j == n - 1) return 1.6f * crossoverHz[n - 2];
  return std::sqrt(crossoverHz[j] * crossoverHz[j - 1]);
}

void CrossoverBank::clearStates() noexcept {
  for (Crossover& x : crossovers) {
    for (StereoSection& s : x.lowPass) s.clear();
    for (StereoSection& s : x.highPass) s.clear();
    for (StereoSection& s : x.allPass) s.clear();
  }
}

}  // namespace zd::suite
