#pragma once
// zd::master::removeDc: takes a constant offset (DC) out of one channel of a whole song before
// it is measured and mastered. An offset is worth nothing to a listener but eats headroom, and
// the gain to target would raise it with the music.
//
// The offset is the mean of the channel's sounding part, taken off the sounding part and
// nothing else moves: a sub-sonic high-pass would also take the slow swing that a limited
// mix's kicks and clipped bass carry below 5 Hz, and with it reshape the flat tops and raise
// the peaks (by 0.2 to 0.9 dB on such mixes, at the ends of the file most), where this master
// promises a song that needs only gain exactly its gain. Stretches near digital silence
// (every sample under -60 dBFS for at least kQuietSeconds) lose their own mean instead: an
// offset that comes with the music is not there, and taking the music's mean off them would
// put its negative on the song's silent intro and end, while a converter's offset that runs
// under the pauses too is taken off there as well (digital silence keeps its zeros). The
// correction ramps from one to the other over kRampSeconds inside the sound beside each such
// stretch. A channel without one loses its whole mean, as before. Whole-buffer work for the
// file job's worker thread.
#include <vector>

namespace zd::master {

// Every sample of a quiet stretch lies under this (-60 dBFS); so does its own mean.
inline constexpr float kQuietLevel = 1e-3f;
inline constexpr double kQuietSeconds = 0.01;
inline constexpr double kRampSeconds = 0.005;

// Returns the offset it took off the sounding part (0, and nothing changed, when nothing sounds).
double removeDc(std::vector<float>& samples, double sampleRate) noexcept;

}  // namespace zd::master
