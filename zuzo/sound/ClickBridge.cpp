#include "zuzo/sound/ClickBridge.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "dsp/filters/BiquadSection.hpp"
#include "zuzo/measure/LinearPrediction.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

// The continuation of the `context` samples before `into` by their linear prediction, one
// value a sample of `into`; false when the context is too short to fit a model to.
bool carryOn(const float* context, std::int64_t length, int order, std::vector<double>& into,
             std::vector<double>& a, std::vector<double>& scratch, std::vector<double>& history) {
  if (length < 2 * static_cast<std::int64_t>(order)) return false;
  predictionCoefficients(context, length, order, a, scratch);
  history.assign(context + (length - order), context + length);
  for (double& y : into) {
    double predicted = 0.0;
    for (int k = 1; k <= order; ++k) predicted -= a[static_cast<std::size_t>(k)] * history[history.size() - static_cast<std::size_t>(k)];
    y = predicted;
    history.push_back(predicted);
  }
  return true;
}

}  // namespace

void bridgeSpans(std::vector<float>& samples, double rate, const std::vector<SampleSpan>& spans, float amount,
                 const BiquadCoeffs* ringsAfter) {
  const std::int64_t n = static_cast<std::int64_t>(samples.size());
  const std::int64_t context = std::max<std::int64_t>(1, std::lround(0.01 * rate));
  // Long enough for a 45 Hz high-pass to ring down by more than 80 dB.
  const std::int64_t ringing = std::max<std::int64_t>(1, std::lround(0.05 * rate));
  const int order = static_cast<int>(std::clamp<long>(std::lround(rate / 1500.0), 4, 32));
  const double keep = 1.0 - std::clamp(static_cast<double>(amount), 0.0, 1.0);
  std::vector<double> forwards, backwards, removed, a, scratch, history;
  std::vector<float> original, reversed;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::int64_t begin = std::clamp<std::int64_t>(spans[i].begin, 0, n);
    const std::int64_t end = std::clamp<std::int64_t>(spans[i].end, begin, n);
    const std::int64_t length = end - begin;
    if (length == 0) continue;
    original.assign(samples.begin() + begin, samples.begin() + end);
    // The first bridge carries the ringing after the span back into it, so what it takes
    // out is the click as it was before the filter, whose ringing then goes; the second
    // bridges the span again from the sound after it without the ringing.
    const int passes = ringsAfter != nullptr ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      forwards.assign(static_cast<std::size_t>(length), 0.0);
      backwards.assign(static_cast<std::size_t>(length), 0.0);
      // Before: up to 10 ms, through any span already bridged. After: up to 10 ms, short
      // of the next span.
      const std::int64_t leftFrom = std::max<std::int64_t>(0, begin - context);
      const bool left = carryOn(samples.data() + leftFrom, begin - leftFrom, order, forwards, a, scratch, history);
      const std::int64_t rightTo = std::min({n, end + context, i + 1 < spans.size() ? spans[i + 1].begin : n});
      reversed.assign(samples.rend() - rightTo, samples.rend() - end);
      const bool right = rightTo > end && carryOn(reversed.data(), rightTo - end, order, backwards, a, scratch, history);
      std::reverse(backwards.begin(), backwards.end());

      const double edgeBefore = begin > 0 ? samples[static_cast<std::size_t>(begin - 1)] : 0.0;
      const double edgeAfter = end < n ? samples[static_cast<std::size_t>(end)] : 0.0;
      removed.assign(static_cast<std::size_t>(length), 0.0);
      for (std::int64_t k = 0; k < length; ++k) {
        const auto j = static_cast<std::size_t>(k);
        // Raised cosine from the side before to the side after.
        const double t = static_cast<double>(k + 1) / static_cast<double>(length + 1);
        const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * t);
        const double fromBefore = left ? forwards[j] : (right ? backwards[j] : edgeBefore);
        const double fromAfter = right ? backwards[j] : (left ? forwards[j] : edgeAfter);
        const double bridge = (1.0 - w) * fromBefore + w * fromAfter;
        const double was = original[j];
        const float now = static_cast<float>(bridge + keep * (was - bridge));
        samples[static_cast<std::size_t>(begin + k)] = now;
        removed[j] = was - static_cast<double>(now);
      }
      if (ringsAfter == nullptr || pass > 0) continue;
      BiquadSection filter{*ringsAfter};
      for (const double r : removed) filter.process(r);
      for (std::int64_t t = end; t < std::min(n, end + ringing); ++t) {
        float& x = samples[static_cast<std::size_t>(t)];
        x = static_cast<float>(static_cast<double>(x) - filter.process(0.0));
      }
    }
  }
}

void bridgeSpans(AudioBuffer& audio, const std::vector<SampleSpan>& spans, float amount,
                 const BiquadCoeffs* ringsAfter) {
  if (spans.empty() || audio.channels < 1) return;
  if (audio.channels == 1) {
    bridgeSpans(audio.left, audio.sampleRate, spans, amount, ringsAfter);
    return;
  }
  sideBySide([&] { bridgeSpans(audio.left, audio.sampleRate, spans, amount, ringsAfter); },
             [&] { bridgeSpans(audio.right, audio.sampleRate, spans, amount, ringsAfter); });
}

}  // namespace zd::prep
