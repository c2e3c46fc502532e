#pragma once
// Matching a take's profile to the lead's: a banded dynamic-programming path over the
// frame distances, the shift it gives each lead frame, and the two passes that turn that
// shift into a smooth warp (median, triangular mean, slope limit) and refine it to the
// millisecond on the amplitude envelopes.
//
// The shift of lead frame i is s(i) in 10 ms frames: take frame i + s(i) matches lead
// frame i; positive means the take is late (behind the lead).
//
// Threads: plain functions on the Vora worker. The match polls the progress view every
// 128 lead frames. Allocation failures propagate as std::bad_alloc.
#include <cstdint>
#include <vector>

#include "zuzo/VoraSettings.hpp"
#include "zuzo/align/AlignProfile.hpp"

namespace zd::prep {

// Root mean square of the differences of two 26-value frames.
float frameDistance(const float* a, const float* b) noexcept;

// Matches the take's frames to the lead's within a band of +-band frames. Writes one
// shift and one mark per lead frame (a mark: the lead frame and its matched take frame
// are both active), the mean distance over the marked frames (the random cost when none
// is marked) and the mean distance of 3000 seeded random pairs of active frames.
// False for fewer than 2 frames on a side, for no finite path, or when asked to stop.
bool matchProfiles(const AlignProfile& lead, const AlignProfile& take, int band, std::vector<float>& shift,
                   std::vector<std::uint8_t>& marks, float& matchedCost, float& randomCost,
                   const Progress& progress);

// Fills unmarked frames from the marked ones (held at the ends, interpolated between),
// then a median over medianWidth values (3 or more; at most 15), a triangular mean of the
// given radius (0 for none), a slope limit of 0.3 frames per frame both ways and a clamp
// to +-limit. With no marked frame every shift becomes 0.
void smoothWarpPath(std::vector<float>& shift, const std::vector<std::uint8_t>& marks, int medianWidth, int radius,
                    float limit);

// Moves each marked shift onto the best-correlated millisecond (within +-12 ms) of the
// take's envelope around the lead's, when that correlation is convincing. Reads every
// shift as it was before the pass.
void refineWarpPath(const AlignProfile& lead, const AlignProfile& take, std::vector<float>& shift,
                    const std::vector<std::uint8_t>& marks);

}  // namespace zd::prep
