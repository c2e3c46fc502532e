/*
 * Turns K-weighted mean squares per frame into loudness curves over a voice track, with a
 * reference level and spreads. Samples pass through a meter that can be fed in chunks; its frames
 * become a momentary curve, and medians of that curve within each phrase become the syllable and
 * phrase levels. The momentary curve has to be finished first, since the later steps read it. The
 * single figures at the end count voiced frames inside phrases.
 */
#include "zuzo/measure/LoudnessCurve.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/loudness/KWeighting.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

// Marks frames without a level and is no floor: a silent frame, clamped at 1e-30, comes to about
// -300.7 dB.
constexpr float kMissingDb = -120.0f;

// Median by the Vora rule over a scratch the caller fills (reordered here).
float medianOf(std::vector<float>& scratch) {
  // The scratch must hold at least one value. Partial sorting puts just the k-th value in its
  // place, which is enough for a median.
  const auto k = percentileRoundedIndex(static_cast<std::int64_t>(scratch.size()), 50.0f);
  std::nth_element(scratch.begin(), scratch.begin() + k, scratch.end());
  return scratch[static_cast<std::size_t>(k)];
}

}  // namespace

FrameMeanSquares::FrameMeanSquares(std::int64_t frames, std::int64_t hop, std::int64_t length, double sampleRate)
    : frames_(std::max<std::int64_t>(frames, 0)),
      hop_(std::max<std::int64_t>(hop, 1)),
      length_(std::max<std::int64_t>(length, 0)),
      meanSquares_(static_cast<std::size_t>(frames_), 0.0) {
  weighting_.prepare(sampleRate);
  // With no frames the end is 0 and add has nothing to weight.
  frameEnd_ = frames_ > 0 ? std::min(hop_, length_) : 0;
}

// `samples` points at sample `begin`, not at the start of the signal. Chunks must come in order
// without gaps, because the filter state and the open frame's sum carry over. At hop 480, a first
// chunk of 1000 closes frames at 480 and 960 and carries the sum of 40 samples on.
void FrameMeanSquares::add(const float* samples, std::int64_t begin, std::int64_t end) noexcept {
  // Samples past the last frame are never weighted.
  end = std::min(end, std::min(frames_ * hop_, length_));
  // The filter and the sum work in locals, which the frames' stores cannot touch, so they
  // stay in registers through a frame.
  KWeighting weighting = weighting_;
  double sum = sum_;
  for (std::int64_t s = begin; s < end;) {
    const std::int64_t stop = std::min(end, frameEnd_);
    for (; s < stop; ++s) {
      const double y = weighting.process(samples[s - begin]);
      sum += y * y;
    }
    if (s == frameEnd_) {
      // closeFrame divides the member, so the local sum has to be stored first. It also moves
      // frameEnd_ on, which the next turn of the loop relies on.
      sum_ = sum;
      closeFrame();
      sum = 0.0;
    }
  }
  weighting_ = weighting;
  sum_ = sum;
}

void FrameMeanSquares::closeFrame() noexcept {
  const std::int64_t first = std::min(frame_ * hop_, length_);
  const std::int64_t count = frameEnd_ - first;
  // A short last frame is averaged over its own samples: at hop 480, a signal of 1000 gives the
  // third frame 40. The lower bound of 1 avoids dividing by 0.
  meanSquares_[static_cast<std::size_t>(frame_)] = sum_ / static_cast<double>(count < 2 ? 1 : count);
  sum_ = 0.0;
  ++frame_;
  frameEnd_ = std::min(std::min(frame_ * hop_, length_) + hop_, length_);
}

// Call once, after the last chunk, as the result is moved out. When the whole signal was fed, add
// has already closed the frames that hold samples; the loop closes those that a shorter feed left
// open.
std::vector<double> FrameMeanSquares::take() {
  // Frames that start at or past the end hold no samples: their mean square stays 0.
  while (frame_ < frames_ && std::min(frame_ * hop_, length_) < length_) closeFrame();
  return std::move(meanSquares_);
}

// Takes the maximum over values[i - back .. i + ahead], cut at the ends of the list, in time
// proportional to the length whatever the window; negative reaches count as 0.
void slidingMax(const std::vector<float>& values, int back, int ahead, std::vector<float>& out) {
  const std::int64_t n = static_cast<std::int64_t>(values.size());
  out.assign(values.size(), 0.0f);
  if (n == 0) return;
  const std::int64_t behind = std::max(back, 0);
  const std::int64_t before = std::max(ahead, 0);
  // Indices whose values fall from front to back; each enters and leaves once.
  std::vector<std::int64_t> queue(static_cast<std::size_t>(n));
  std::size_t head = 0;
  std::size_t tail = 0;
  std::int64_t next = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t last = std::min(i + before, n - 1);
    for (; next <= last; ++next) {
      while (tail > head && !(values[queue[tail - 1]] > values[next])) --tail;
      // An earlier value no greater than the new one can never be the maximum again, as the new
      // one stays in the window longer. For 3, 1, 2 the 1 is dropped and the queue holds 3, 2.
      queue[tail++] = next;
    }
    while (queue[head] < i - behind) ++head;
    // The front is the largest value in the window. The queue cannot run empty here, because its
    // newest index is never before i.
    out[static_cast<std::size_t>(i)] = values[queue[head]];
  }
}

// Gives each phrase a slow level: medians of the momentary curve at spaced anchors, joined by
// straight lines and then smoothed. Frames outside the phrases' spans keep `fill`. halfWindow and
// sigma are in frames.
void phraseLevelCurve(const LoudnessCurve& curve, const VoiceTrack& track, int halfWindow,
                      std::vector<float>& out, float sigma, float fill) {
  const std::int64_t n = std::max<std::int64_t>(track.frameCount, 0);
  out.assign(static_cast<std::size_t>(n), fill);
  const std::int32_t phrases = track.phraseCount;
  if (phrases <= 0 || n == 0) return;

  std::vector<std::int64_t> first(static_cast<std::size_t>(phrases), -1);
  std::vector<std::int64_t> last(static_cast<std::size_t>(phrases), -1);
  for (std::int64_t t = 0; t < n; ++t) {
    const std::int32_t p = track.phraseIndex[t];
    // A phrase's span runs from its first to its last frame, so frames between them with another
    // index or none are covered too.
    if (p < 0 || p >= phrases) continue;
    if (first[p] < 0) first[p] = t;
    last[p] = t;
  }

  const auto& momentary = curve.momentaryDb;
  // Spaces the medians in proportion to the window: a half window of 60 frames gives an anchor
  // every 2 frames, 250 every 8, and anything below 60 one per frame.
  const std::int64_t step = std::max(1, halfWindow / 30);
  // One phrase's levels, into its own frames of out.
  const auto onePhrase = [&](std::int32_t p, std::vector<std::int64_t>& listed, std::vector<float>& scratch,
                             std::vector<float>& values) {
    const std::int64_t f0 = first[p];
    const std::int64_t f1 = last[p];
    if (f0 < 0) return;
    listed.clear();
    for (std::int64_t t = f0; t <= f1; ++t) {
      if (track.voiced[t]) listed.push_back(t);
    }
    // With two voiced frames or fewer a median says little, so the wider voice region stands in;
    // if that is empty as well, the phrase keeps `fill`.
    if (listed.size() <= 2) {
      listed.clear();
      for (std::int64_t t = f0; t <= f1; ++t) {
        if (track.voiceRegion[t]) listed.push_back(t);
      }
    }
    if (listed.empty()) return;

    // Anchors advance, so the window over the listed frames slides with them.
    std::size_t lo = 0;
    std::size_t hi = 0;
    // lo and hi only move forward, so the anchors must be asked for in rising order.
    const auto anchorValue = [&](std::int64_t c) {
      while (lo < listed.size() && listed[lo] < c - halfWindow) ++lo;
      if (hi < lo) hi = lo;
      while (hi < listed.size() && listed[hi] <= c + halfWindow) ++hi;
      if (hi > lo) {
        scratch.clear();
        for (std::size_t j = lo; j < hi; ++j) scratch.push_back(momentary[listed[j]]);
        return medianOf(scratch);
      }
      // Nothing in reach: the nearest listed frame, the later one on a tie.
      const auto after = std::lower_bound(listed.begin(), listed.end(), c);
      if (after == listed.begin()) return momentary[*after];
      if (after == listed.end()) return momentary[listed.back()];
      const auto before = after - 1;
      return momentary[c - *before < *after - c ? *before : *after];
    };

    values.assign(static_cast<std::size_t>(f1 - f0 + 1), 0.0f);
    std::int64_t previous = -1;
    double previousValue = 0.0;
    // The last step is shortened to land on the final frame: f0 = 0, f1 = 5 and step 2 visit 0, 2,
    // 4 and 5. A phrase of one frame ends after the first turn.
    for (std::int64_t c = f0;; c = std::min(c + step, f1)) {
      const double v = anchorValue(c);
      if (previous < 0) {
        values[0] = static_cast<float>(v);
      } else {
        const double span = static_cast<double>(c - previous);
        for (std::int64_t j = previous + 1; j <= c; ++j) {
          values[static_cast<std::size_t>(j - f0)] =
              static_cast<float>(previousValue + (v - previousValue) * static_cast<double>(j - previous) / span);
        }
      }
      previous = c;
      previousValue = v;
      if (c == f1) break;
    }
    // Smoothing one phrase's values on their own keeps a loud phrase from leaking into its
    // neighbour.
    smoothLevels(values, nullptr, sigma);
    std::copy(values.begin(), values.end(), out.begin() + f0);
  };

  // Phrases whose spans do not overlap write frames no other one writes, so they go side
  // by side; overlapping ones keep their order, the later writing over the earlier.
  bool apart = true;
  std::int64_t reached = -1;
  for (std::int32_t p = 0; p < phrases && apart; ++p) {
    if (first[p] < 0) continue;
    // Also false when phrases are numbered out of time order, which merely sends them down the
    // sequential path.
    apart = first[p] > reached;
    reached = last[p];
  }
  if (apart) {
    // One phrase per chunk, with working vectors local to the call, so phrases running at once
    // share nothing they write.
    forEachChunk(phrases, 1, [&](std::int64_t begin, std::int64_t end) {
      std::vector<std::int64_t> listed;
      std::vector<float> scratch;
      std::vector<float> values;
      for (auto p = static_cast<std::int32_t>(begin); p < end; ++p) onePhrase(p, listed, scratch, values);
    });
  } else {
    std::vector<std::int64_t> listed;
    std::vector<float> scratch;
    std::vector<float> values;
    for (std::int32_t p = 0; p < phrases; ++p) onePhrase(p, listed, scratch, values);
  }
}

void loudnessCurve(const std::vector<float>& mono, const VoiceTrack& track, LoudnessCurve& curve,
                   double sampleRate) {
  const auto length = static_cast<std::int64_t>(mono.size());
  // Under 4 frames the meter gets none, and the function below then fills the curves with the
  // missing level.
  FrameMeanSquares frames(track.frameCount >= 4 ? track.frameCount : 0, track.hop, length, sampleRate);
  frames.add(mono.data(), 0, length);
  loudnessCurveOfFrames(frames.take(), track, curve);
}

// Order matters here: momentary curve, then the two level curves made from it, then the figures
// made from those.
void loudnessCurveOfFrames(const std::vector<double>& meanSquares, const VoiceTrack& track, LoudnessCurve& curve) {
  const std::int64_t n = std::max<std::int64_t>(track.frameCount, 0);
  const auto size = static_cast<std::size_t>(n);
  curve.momentaryDb.assign(size, kMissingDb);
  curve.syllableLevelDb.assign(size, kMissingDb);
  curve.phraseLevelDb.assign(size, kMissingDb);
  // The curves are already filled at this point, while the single figures keep the values they
  // came in with.
  if (n < 4 || meanSquares.size() != size) return;

  std::vector<float> shortTerm(size);
  for (std::int64_t i = 0; i < n; ++i) {
    // Averages power over five frames, or fewer at the ends: frame 0 uses frames 0 to 2 and
    // divides by 3.
    const std::int64_t from = std::max<std::int64_t>(i - 2, 0);
    const std::int64_t to = std::min(i + 2, n - 1);
    double sum = 0.0;
    for (std::int64_t j = from; j <= to; ++j) sum += meanSquares[static_cast<std::size_t>(j)];
    const double mean = sum / static_cast<double>(to - from + 1);
    // The clamp keeps the logarithm finite on silence, and -0.691 is the usual offset of
    // K-weighted loudness: a mean square of 0.1 gives -10.691 dB.
    shortTerm[static_cast<std::size_t>(i)] = static_cast<float>(10.0 * std::log10(std::max(mean, 1e-30)) - 0.691);
  }
  // The loudest value within +-50 ms, so syllable onsets are not averaged away.
  slidingMax(shortTerm, 5, 5, curve.momentaryDb);
  smoothLevels(curve.momentaryDb, nullptr, 2.5f);

  // Both calls read the momentary curve and each writes its own output, so they can run at the
  // same time.
  sideBySide([&] { phraseLevelCurve(curve, track, 60, curve.syllableLevelDb, 15.0f, kMissingDb); },
             [&] { phraseLevelCurve(curve, track, 250, curve.phraseLevelDb, 50.0f, kMissingDb); });

  std::vector<float> phraseLevels;
  std::vector<float> momentary;
  for (std::int64_t t = 0; t < n; ++t) {
    if (track.voiced[t] && track.phraseIndex[t] >= 0) {
      phraseLevels.push_back(curve.phraseLevelDb[t]);
      momentary.push_back(curve.momentaryDb[t]);
    }
  }
  // Both lists grow together, so one size check covers them; with 4 voiced frames or fewer the two
  // figures stay as they were.
  if (momentary.size() > 4) {
    curve.referenceLevelDb = percentileRounded(std::move(phraseLevels), 50.0f);
    curve.syllableSpreadDb = percentileRounded(momentary, 90.0f) - percentileRounded(momentary, 10.0f);
  }

  const auto phrases = static_cast<std::size_t>(std::max(track.phraseCount, 0));
  std::vector<double> powerSum(phrases, 0.0);
  std::vector<std::int64_t> voicedFrames(phrases, 0);
  for (std::int64_t t = 0; t < n; ++t) {
    const std::int32_t p = track.phraseIndex[t];
    if (!track.voiced[t] || p < 0 || static_cast<std::size_t>(p) >= phrases) continue;
    // Averages power, not dB, so loud frames count for more: -10 and -20 dB average to about -12.6
    // dB, not -15.
    powerSum[p] += std::pow(10.0, curve.momentaryDb[t] / 10.0);
    ++voicedFrames[p];
  }
  std::vector<float> phraseMeans;
  for (std::size_t p = 0; p < phrases; ++p) {
    // Leaves out phrases with fewer than 8 voiced frames, so that a stray sound does not widen the
    // spread.
    if (voicedFrames[p] < 8) continue;
    const double mean = powerSum[p] / static_cast<double>(voicedFrames[p]);
    phraseMeans.push_back(static_cast<float>(10.0 * std::log10(std::max(mean, 1e-30))));
  }
  // With fewer than 3 usable phrases the spread is set to 0, unlike the two figures above, which
  // are then left alone.
  curve.phraseSpreadDb =
      phraseMeans.size() >= 3 ? percentileRounded(phraseMeans, 90.0f) - percentileRounded(phraseMeans, 10.0f) : 0.0f;
}

}  // namespace zd::prep
