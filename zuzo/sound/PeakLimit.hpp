#pragma once
// The offline peak limiter of the loudness stage and the scratch-copy helper.
//
// The limiter sees the whole take at once, so it plans its gain reduction with
// a forward release pass and a backward attack pass instead of a look-ahead
// delay: the gain is already down when a peak arrives and falls back slowly
// after it. Plain functions on the Vora worker thread; limitPeaks holds its plan for
// one block of frames at a time.
#include "zuzo/AudioBuffer.hpp"

namespace zd::prep {

// Brings every sample at or under ceilingDb (dBFS, within a 0.002 dB margin and
// the fast logarithm's error) and returns how far the loudest sample stood above
// it, in dB. Audio already at or under the ceiling is not touched and gives 0.
// Both channels get the same gain, decided by the louder one.
float limitPeaks(AudioBuffer& audio, float ceilingDb);

// Copies rate, channel count and both channels into target (reusing its storage);
// no change when both are the same object.
AudioBuffer& copyAudio(AudioBuffer& target, const AudioBuffer& source);

}  // namespace zd::prep
