#include "zuzo/sound/ClickBridge.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/filters/BiquadSection.hpp"
#include "zuzo/measure/LinearPrediction.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

void bridgeSpans(std::vector<float>& samples, double rate, const std::vector<SampleSpan>& spans, float amount,
                 const BiquadCoeffs* ringsAfter) {
  const std::int64_t n = static_cast<std::int64_t>(samples.size());
  const std::int64_t context = std::max<std::int64_t>(1, std::lround(0.01 * rate));
  // Long enough for a 45 Hz high-pass to ring down by more than 80 dB.
  const std::int64_t ringing = std::max<std::int64_t>(1, std::lround(0.05 * rate));
  const int order = static_cast<int>(std::clamp<long>(std::lround(rate / 1500.0), 4, 32));
  const double keep = 1.0 - std::clamp(static_cast<double>(amount), 0.0, 1.0);
  std::vector<double> local, r, a, scratch, removed;
  std::vector<float> original;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::int64_t begin = std::clamp<std::int64_t>(spans[i].begin, 0, n);
    const std::int64_t end = std::clamp<std::int64_t>(spans[i].end, begin, n);
    const std::int64_t length = end - begin;
    if (length == 0) continue;
    original.assign(samples.begin() + begin, samples.begin() + end);
    // The sound around: up to 10 ms before (through any span already bridged) and after
    // (short of the next span).
    const std::int64_t from = std::max<std::int64_t>(0, begin - context);
    const std::int64_t to = std::min({n, end + context, i + 1 < spans.size() ? std::max(end, spans[i + 1].begin) : n});
    // The first bridge carries the ringing after the span back into it, so what it takes
    // out is the click as it was before the filter, whose ringing then goes; the second
    // bridges the span again from the sound after it without the ringing.
    const int passes = ringsAfter != nullptr ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      r.assign(static_cast<std::size_t>(order) + 1, 0.0);
      if (begin - from > 2 * static_cast<std::int64_t>(order)) addAutocorrelation(samples.data() + from, begin - from, order, r);
      if (to - end > 2 * static_cast<std::int64_t>(order)) addAutocorrelation(samples.data() + end, to - end, order, r);
      predictionFromAutocorrelation(r, order, a);
      local.assign(samples.begin() + from, samples.begin() + to);
      fillGap(local, begin - from, end - from, a, scratch);

      removed.assign(static_cast<std::size_t>(length), 0.0);
      for (std::int64_t k = 0; k < length; ++k) {
        const auto j = static_cast<std::size_t>(k);
        const double bridge = local[static_cast<std::size_t>(begin - from + k)];
        const double was = original[j];
        const float now = static_cast<float>(bridge + keep * (was - bridge));
        samples[static_cast<std::size_t>(begin + k)] = now;
        removed[j] = was - static_cast<double>(now);
      }
      if (ringsAfter == nullptr || pass > 0) continue;
      BiquadSection filter{*ringsAfter};
      for (const double taken : removed) filter.process(taken);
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
