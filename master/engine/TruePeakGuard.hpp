#pragma once
// zd::master::guardTruePeak: the last stage of a file master, after the chain. The chain's
// limiter looks for inter-sample peaks at 4x as it runs; between its points, and where its
// release lets a peak through, a master can still pass the ceiling on an 8x meter. With the
// whole song at hand this stage finds every stretch whose 8x true peak passes the ceiling
// less kTruePeakMarginDb and lowers just that stretch: the gain each stretch needs, held as a minimum
// over `reach` samples either side and smoothed by a mean over the same span, so the gain at
// a peak is never above what it needs and moves in ramps of at least `reach` samples. It
// runs again on its own result (a peak's neighbours shape it too) and ends with a plain
// trim if anything were still over, so the result's 8x true peak is at or under the ceiling.
//
// Whole-buffer work for the file job's worker thread; it allocates its envelope.
#include <vector>

namespace zd::master {

// Headroom under the ceiling that the guard keeps on its own 8x meter: other 8x meters
// resample through other filters and sample a peak at other points; on bright, limited
// material they read up to about this much apart.
inline constexpr float kTruePeakMarginDb = 0.15f;

// Lowers the stretches of left/right (equally long; an empty right is a mono song) whose 8x
// true peak passes ceilingDb less the margin. Returns the largest reduction it made, in dB (0 when nothing was over).
float guardTruePeak(std::vector<float>& left, std::vector<float>& right, float ceilingDb, int reach);

}  // namespace zd::master
