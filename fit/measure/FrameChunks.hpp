#pragma once
// Sums over the analysis frames of a take (frame f covers samples f * hop .. f * hop +
// frameLength, cut at the end) without summing the overlaps twice: the samples are summed in
// chunks of gcd(hop, frameLength), and each frame adds up its chunks.
//
// Threads: pure functions; frameSums allocates nothing beyond out.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::fit {

// Samples per chunk; 0 when the take has no usable frame grid.
inline std::int64_t frameChunkLength(const analysis::TakeAnalysis& take) noexcept {
  if (take.hop <= 0 || take.frameLength <= 0) return 0;
  return std::gcd(static_cast<std::int64_t>(take.hop), static_cast<std::int64_t>(take.frameLength));
}

// out[f] = the sum of the chunk sums that make up frame f, for every frame of the take.
template <typename Out>
void frameSums(std::vector<Out>& out, const analysis::TakeAnalysis& take, const std::vector<double>& chunks) {
  out.assign(take.frameClasses.size(), Out{});
  const std::int64_t length = frameChunkLength(take);
  if (length == 0) return;
  const std::int64_t perHop = take.hop / length;
  const std::int64_t perFrame = take.frameLength / length;
  const auto count = static_cast<std::int64_t>(chunks.size());
  for (std::size_t f = 0; f < out.size(); ++f) {
    const std::int64_t first = static_cast<std::int64_t>(f) * perHop;
    const std::int64_t end = std::min(count, first + perFrame);
    double sum = 0.0;
    for (std::int64_t c = first; c < end; ++c) sum += chunks[static_cast<std::size_t>(c)];
    out[f] = static_cast<Out>(sum);
  }
}

}  // namespace zd::fit
