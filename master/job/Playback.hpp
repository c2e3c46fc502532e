#pragma once
// zd::master::Playback: the mastered song and its source on their way to the audio side, for
// a comparison at equal loudness. It is the Vora take's record, handed over by the same
// player (zd::prep::Player::publish), so one hand-over serves both jobs.
//
// Threads: built on the master file worker; read-only once published.
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/Playback.hpp"

namespace zd::master {

using Playback = prep::PlaybackBlock;

// The gains in dB that put the master and its source at one loudness with room under the
// peak: with the source's true peak p and the master's loudness change c, both are lowered
// by e = min(0, -0.3 - (p + c)) and the source is raised by c.
struct PlaybackGains {
  float renderedDb = 0.0f;
  float sourceDb = 0.0f;
};
PlaybackGains playbackGains(float inputTruePeak, float loudnessChange) noexcept;

// The record for a rendered song (moved in) and the source it was made from (not owned);
// frames is the shorter of the two. Allocates the record (may throw std::bad_alloc).
Playback* makePlayback(AudioBuffer&& rendered, const AudioBuffer* source, float inputTruePeak,
                       float loudnessChange);

}  // namespace zd::master
