#pragma once
// Integrated loudness from an 800-bin loudness histogram (0.1 LU bins from −70 LUFS, a
// block count and the summed block energies per bin), gated the BS.1770 way: the
// histogram's floor is the absolute gate, the relative gate sits 10 LU under the
// loudness of everything in it. The song analyzer measures with it; the master's
// loudness targeting reads its own histograms the same way.
//
// Threads: a pure function of its arguments.
#include <cstdint>

namespace zd::master {

inline constexpr int kLoudnessHistogramBins = 800;

struct GatedLoudness {
  double lufs = -70.0;         // −70 when no block passes the gates
  std::uint64_t blocks = 0;    // blocks inside the relative gate
};

// energy and count hold kLoudnessHistogramBins values each. The relative gate
// starts at the bin holding it, so the blocks of that bin all count.
GatedLoudness gatedLoudness(const double* energy, const std::uint32_t* count) noexcept;

}  // namespace zd::master
