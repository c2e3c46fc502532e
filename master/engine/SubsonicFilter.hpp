#pragma once
// zd::master::removeDc: takes the DC and the sub-sonic rumble out of one channel of a whole
// song before it is measured and mastered. A constant offset is worth nothing to a listener
// but eats headroom, and the gain to target would raise it with the music.
//
// The channel's mean is taken off first (so a constant offset leaves no step for the filter
// to ring on at the start), then a second-order Butterworth high-pass at kSubsonicHz runs
// over it: far enough below the lowest musical note that nothing a listener hears moves.
// Returns the mean it took off. Whole-buffer work for the file job's worker thread.
#include <vector>

namespace zd::master {

inline constexpr double kSubsonicHz = 5.0;

double removeDc(std::vector<float>& samples, double sampleRate) noexcept;

}  // namespace zd::master
