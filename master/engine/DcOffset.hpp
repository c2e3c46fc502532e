#pragma once
// zd::master::removeDc: takes a constant offset (DC) out of one channel of a whole song before
// it is measured and mastered. An offset is worth nothing to a listener but eats headroom, and
// the gain to target would raise it with the music.
//
// The offset is the channel's mean, taken off every sample, and nothing else moves: a
// sub-sonic high-pass would also take the slow swing that a limited mix's kicks and clipped
// bass carry below 5 Hz, and with it reshape the flat tops and raise the peaks (by 0.2 to
// 0.9 dB on such mixes, at the ends of the file most), where this master promises a song
// that needs only gain exactly its gain. Whole-buffer work for the file job's worker thread.
#include <vector>

namespace zd::master {

// Returns the mean it took off.
double removeDc(std::vector<float>& samples) noexcept;

}  // namespace zd::master
