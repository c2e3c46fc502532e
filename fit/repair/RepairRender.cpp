/*
 * Renders a signal through the spectral processor with its delay removed, and smooths the
 * processor's cut sums into a make-up map. In runSpectralStage the first render fills the sums and
 * the smoothing makes the map. A second, freshly made processor then renders with that map.
 */
#include "fit/repair/RepairRender.hpp"

#include <algorithm>
#include <cstddef>

namespace zd::analysis {

void renderCompensated(chain::Spectral& processor, std::vector<float>& signal) {
  const std::size_t n = signal.size();
  const auto latency = static_cast<std::size_t>(std::max(processor.latency(), 0));
  std::vector<float> tail(latency, 0.0f);
  for (std::size_t start = 0; start < n; start += 256) {
    const int frames = static_cast<int>(std::min<std::size_t>(256, n - start));
    processor.process(AudioBlock{{signal.data() + start, signal.data() + start}}, frames);
  }
  if (latency > 0) processor.process(AudioBlock{{tail.data(), tail.data()}}, static_cast<int>(latency));
  // With 1000 samples and a latency of 300, samples 300 to 999 move to the front and the tail
  // fills 700 to 999.
  if (latency < n) {
    std::copy(signal.begin() + static_cast<std::ptrdiff_t>(latency), signal.end(), signal.begin());
    std::copy(tail.begin(), tail.end(), signal.end() - static_cast<std::ptrdiff_t>(latency));
  } else {
    // With 100 samples and a latency of 300, the whole wanted output lies in the last 100 tail
    // samples.
    std::copy(tail.end() - static_cast<std::ptrdiff_t>(n), tail.end(), signal.begin());
  }
}

void smoothBandMakeup(const double* sums, std::int64_t frames, float* out) noexcept {
  constexpr int kPoints = chain::Spectral::kPoints;
  float mean[kPoints] = {};
  // Without frames the means stay 0, so the whole map comes out 0.
  if (frames > 0) {
    for (int k = 0; k < kPoints; ++k) mean[k] = static_cast<float>(sums[k] / static_cast<double>(frames));
  }
  for (int k = 0; k < kPoints; ++k) {
    float window[7];
    const int lo = std::max(k - 3, 0);
    const int hi = std::min(k + 3, kPoints - 1);
    const int count = hi - lo + 1;
    // Insertion sort: at most seven values.
    for (int i = 0; i < count; ++i) {
      const float v = mean[lo + i];
      int j = i;
      for (; j > 0 && window[j - 1] > v; --j) window[j] = window[j - 1];
      window[j] = v;
    }
    // A peak in one band alone never reaches the map. At k = 0 the window holds four values and
    // this takes the third.
    const float median = window[count / 2];
    out[k] = median >= 0.3f ? std::min(median, 3.0f) : 0.0f;
  }
}

}  // namespace zd::analysis
