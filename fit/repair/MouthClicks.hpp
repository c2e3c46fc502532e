#pragma once
// The mouth clicks of a whole take, counted offline by the chain's own de-click detector
// (zd::chain::Spectral::detectClicks) hop by hop over the slice layout the chain runs, so that
// the fit switches the de-click on for the clicks the chain would repair.
//
// Threads: a pure function over its arguments (it reads the ZD_CLICK_DUMP environment
// variable); it allocates its slice arrays and frees them before returning, and an allocation
// failure reaches the caller.
#include <cstdint>

namespace zd::analysis {

// The slice layout of the click count at a sample rate: the chain's frame N, hop N/4, slices
// of floor(N 3277 / 131072) samples, floor(hop / slice) of them per hop.
struct ClickLayout {
  int32_t frameLength = 2048;
  int32_t hop = 512;
  int32_t sliceLength = 51;
  int32_t slices = 10;
};
ClickLayout clickLayout(double sampleRate) noexcept;

// The hops the detector judges, first..last inclusive: each needs six hops of context before it
// and two of look-ahead after it. first > last when there are fewer than 9 hops.
struct ClickHopRange {
  int64_t first = 6;
  int64_t last = 5;
};
ClickHopRange clickHopRange(int64_t hops) noexcept;

// Clicks found in the mono take; hops whose level or look-ahead level reaches ceilingDb are
// never judged as clicks. A take of fewer than 9 hops counts 0.
int countMouthClicks(const float* samples, int64_t count, double sampleRate, float ceilingDb);

}  // namespace zd::analysis
