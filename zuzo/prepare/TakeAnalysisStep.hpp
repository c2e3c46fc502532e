#pragma once
// Turns a freshly decoded file into the session's loaded take: checks that it can be
// prepared, decides what to do with two channels, moves the audio in, and measures once
// everything the preparation needs of the source that does not depend on the amounts
// (peaks, loudness, input gain, background and voice levels, pauses, hum and its notches,
// the noise spectrum and its steady tones).
//
// Threads: runs on the Vora worker, which owns the session; the only shared state is
// behind the progress view. Its measures run in the preparation's arena
// (zuzo/prepare/PrepareThreads.hpp), side by side where they read the same take and
// write apart. Denormals are flushed to zero for the call. An allocation
// failure leaves as std::bad_alloc after the call's own buffers are freed.
#include <string>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/VoraSettings.hpp"
#include "zuzo/prepare/Session.hpp"

namespace zd::prep {

// true: the take is loaded and `audio` is left empty. false with `message` set: the audio
// cannot be prepared; false with `message` untouched: cancelled at the 0.05, 0.3 or 0.6
// mark. After a false result the caller releases the session's audio.
bool analyzeTake(Session& session, AudioBuffer& audio, std::string& message, const Progress& progress);

// The channel decision for a two-channel take: 0 keep both, 1 the same on both sides
// (fold to mono), 2 keep the left, 3 keep the right.
int decideChannelMode(const float* left, const float* right, std::size_t frames) noexcept;

}  // namespace zd::prep
