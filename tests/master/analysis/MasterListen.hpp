#pragma once
// A heard song for the master service tests: seeded stereo pink noise played through a song
// listener in blocks, with a loud moment pushed every second.
#include <cstdint>
#include <vector>

#include "master/MasterSignals.hpp"
#include "master/analysis/SongListener.hpp"

namespace mastertest {

// Starts a listen (the listener prepared and idle), plays `seconds` of song into it and,
// with end set, asks for the analysis.
inline void playSong(zd::master::SongListener& l, double seconds, bool end = true, std::uint32_t seed = 5) {
  const double fs = l.sampleRate();
  l.beginListen();
  const auto frames = static_cast<std::size_t>(seconds * fs);
  const auto left = pinkNoise(frames, 0.1, seed);
  const auto right = pinkNoise(frames, 0.1, seed + 1);
  const auto second = static_cast<std::size_t>(fs);
  for (std::size_t at = 0; at < frames; at += second) {
    const std::size_t n = std::min(second, frames - at);
    l.appendBlock(left.data() + at, right.data() + at, static_cast<int>(n));
    l.pushMoment(static_cast<std::int64_t>(at + n), -14.0f - static_cast<float>((at / second) % 7));
  }
  if (end) l.requestEnd();
}

}  // namespace mastertest
