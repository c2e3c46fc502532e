/*
 * Walks a histogram's running count up to the share p: counts 2, 3, 5 with p 0.5 give target 5,
 * reached in bin 1.
 */
#include "master/analysis/HistogramPercentile.hpp"

namespace zd::master {

int firstBinReaching(const std::uint64_t* counts, int bins, float p) noexcept {
  std::uint64_t n = 0;
  for (int b = 0; b < bins; ++b) n += counts[b];
  if (n == 0) return -1;
  const float target = static_cast<float>(n) * p;
  std::uint64_t running = 0;
  for (int b = 0; b < bins; ++b) {
    running += counts[b];
    if (static_cast<float>(running) >= target) return b;
  }
  return bins - 1;
}

}  // namespace zd::master
