#pragma once
// Short clicks: impulses of at most about 2 ms that stand far over the sound around
// them, in a pause or on the voice, at any level. The voice track judges 10 ms frames and
// would take a loud one outside the voice for a loud event and one inside it for voice;
// these are found sample by sample instead, so that the clean-up can bridge them before
// anything else hears them.
//
// Threads: findShortClicks splits its work over the preparation's arena in fixed chunks
// (zuzo/measure/WorkSplit.hpp), so it finds the same spans on any number of threads.
#include <cstdint>
#include <vector>

#include "zuzo/AudioBuffer.hpp"

namespace zd::prep {

// Samples [begin, end) of a channel.
struct SampleSpan {
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// The clicks of one channel at `rate`, in time order, each as the samples a bridge must
// replace. A click is a peak of the channel's part above about 2 kHz (where a click's
// energy lies and a voice's is least) that is the largest within 1 ms either side and
// - stands at least 20 dB over the level of the 4 ms on each side beyond that (the 10 ms
//   around it) and at least 6 dB over every pulse within 15 ms, a pulse being a peak that
//   stands 10 dB over its own sides (so the pulses of a low voice, which have their like
//   one period away, are not clicks, while a click beside a fricative is); or,
// - where the voice around keeps it nearer, stands at least 16 dB over both sides and
//   3 dB over the pulses within 15 ms, and at least 18 dB over both sides once the sound
//   around it is whitened by its linear prediction (a voice's formants predict the voice,
//   not the click).
void findShortClicks(const std::vector<float>& x, double rate, std::vector<SampleSpan>& spans);

// The clicks of every channel of `audio` (the channels side by side), joined.
void findShortClicks(const AudioBuffer& audio, std::vector<SampleSpan>& spans);

// The spans of `more` joined into `spans` (both in time order): overlapping or touching
// spans become one.
void mergeSpans(std::vector<SampleSpan>& spans, const std::vector<SampleSpan>& more);

}  // namespace zd::prep
