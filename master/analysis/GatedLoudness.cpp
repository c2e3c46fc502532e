/*
 * Averages block energies twice, first over the whole histogram to place the relative gate, then
 * over the bins from that gate up.
 */
#include "master/analysis/GatedLoudness.hpp"

#include <algorithm>
#include <cmath>

namespace zd::master {

GatedLoudness gatedLoudness(const double* energy, const std::uint32_t* count) noexcept {
  std::uint64_t all = 0;
  double allEnergy = 0.0;
  for (int b = 0; b < kLoudnessHistogramBins; ++b) {
    all += count[b];
    allEnergy += energy[b];
  }
  if (all == 0) return {};

  // A mean of -20 LUFS puts the gate at -30, which is bin 400.
  const double gate = 10.0 * std::log10(allEnergy / static_cast<double>(all)) - 0.691 - 10.0;
  const double start = std::floor(std::max(gate, -70.0) * 10.0 + 700.0);
  // The clamp keeps the start a valid index even if the gate falls outside the histogram.
  const int first = static_cast<int>(std::clamp(start, 0.0, static_cast<double>(kLoudnessHistogramBins - 1)));

  GatedLoudness out;
  double gatedEnergy = 0.0;
  for (int b = first; b < kLoudnessHistogramBins; ++b) {
    out.blocks += count[b];
    gatedEnergy += energy[b];
  }
  if (out.blocks == 0) return {};
  out.lufs = 10.0 * std::log10(std::max(1e-30, gatedEnergy / static_cast<double>(out.blocks))) - 0.691;
  return out;
}

}  // namespace zd::master
