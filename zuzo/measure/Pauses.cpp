#include "zuzo/measure/Pauses.hpp"

namespace zd::prep {

void markPauses(const std::vector<float>& levels, const NoiseEstimate& estimate, std::vector<std::uint8_t>& marks) {
  marks.assign(levels.size(), 0);
  if (levels.empty() || !estimate.measured) return;
  const float low = estimate.noiseDb - 6.0f;
  const float high = estimate.noiseDb + estimate.marginDb;
  const std::size_t n = levels.size();
  for (std::size_t i = 0; i < n;) {
    const auto background = [&](std::size_t k) { return levels[k] > -105.0f && levels[k] >= low && levels[k] <= high; };
    if (!background(i)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && background(end)) ++end;
    // A pause is at least 60 ms of background inside at least 80 ms of it.
    if (end - i >= 8) {
      for (std::size_t k = i + 1; k + 1 < end; ++k) marks[k] = 1;
    }
    i = end;
  }
}

}  // namespace zd::prep
