/*
 * Sets up and clears the rider's detector state and its two delay rings, whose size follows from
 * the sample rate.
 */
#include "chain/Rider.hpp"

#include <algorithm>
#include <cmath>

namespace zd::chain {

namespace {
// Doubling from 16 keeps the size a power of two, which lets size - 1 serve as an index mask. At
// 48 kHz the request is 1440 + 12 = 1452, giving 2048.
uint32_t ringSizeFor(long samples) {
  uint32_t size = 16;
  while (static_cast<long>(size) < samples) size <<= 1;
  return size;
}
}  // namespace

void Rider::prepare(int32_t channelCount, double rate) {
  sampleRate = rate;
  channels = channelCount < 2 ? 1 : 2;
  window = static_cast<int32_t>(0.2 * rate);
  const uint32_t size = ringSizeFor(std::lround(0.03 * rate) + 12);
  for (Ring& ring : rings) {
    ring.data.assign(size, 0.0f);
    ring.mask = size - 1;
    ring.index = 0;
  }
  lookahead = 0;
  // Must follow the window assignment, because both counters are loaded from it.
  clearState();
}

void Rider::clearState() {
  loudness1 = loudness2 = 1e-6f;
  gatePower = 0.0f;
  gain = 0.0f;
  wantedGain = 0.0f;
  // Both counters start at the window, so that the first voiced sample re-seeds.
  silenceCounter = window;
  voicedCounter = window;
  for (Ring& ring : rings) {
    std::fill(ring.data.begin(), ring.data.end(), 0.0f);
    ring.index = 0;
  }
}

int32_t Rider::maxLookahead() const { return static_cast<int32_t>(std::lround(0.03 * sampleRate)); }

}  // namespace zd::chain
