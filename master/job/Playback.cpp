/*
 * Builds the record for comparing a master with its source, with both gains turned from dB into
 * linear factors.
 */
#include "master/job/Playback.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

namespace zd::master {
namespace {

std::int64_t framesOf(const AudioBuffer& b) noexcept {
  return b.channels == 0 ? 0 : static_cast<std::int64_t>(b.left.size());
}

}  // namespace

PlaybackGains playbackGains(float inputTruePeak, float loudnessChange) noexcept {
  // With p = -1 and c = 6, e = min(0, -5.3): the master gets -5.3 dB and the source +0.7, which
  // puts the source's peak at -0.3.
  const float e = std::min(0.0f, -0.3f - (inputTruePeak + loudnessChange));
  return {e, e + loudnessChange};
}

Playback* makePlayback(AudioBuffer&& rendered, const AudioBuffer* source, float inputTruePeak,
                       float loudnessChange) {
  auto p = std::make_unique<Playback>();
  p->fileRate = rendered.sampleRate;
  p->audio = std::move(rendered);
  p->source = source;
  // A null source or a buffer without channels gives 0 frames.
  p->frames = std::min(framesOf(p->audio), source != nullptr ? framesOf(*source) : 0);
  const PlaybackGains g = playbackGains(inputTruePeak, loudnessChange);
  p->gainPrepared = std::pow(10.0f, g.renderedDb / 20.0f);
  p->gainSource = std::pow(10.0f, g.sourceDb / 20.0f);
  return p.release();
}

}  // namespace zd::master
