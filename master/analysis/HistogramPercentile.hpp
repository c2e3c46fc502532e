#pragma once
// The percentile rule of the song's level statistics: the first bin of a histogram whose
// running count reaches n·p, with the product taken in single precision as the
// statistics' percentile constants are. Not the fitting's selection rule, nor the take
// analysis' index rule: each rule keeps its own helper.
#include <cstdint>

namespace zd::master {

// −1 for an empty histogram.
int firstBinReaching(const std::uint64_t* counts, int bins, float p) noexcept;

}  // namespace zd::master
