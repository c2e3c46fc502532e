/*
 * Basic level measures for a take: a mono mix, the sample peak in dB, a smoothed level per block,
 * and one figure for the loud parts. blockLevelsDb produces the kind of series that loudestLevel
 * reduces to a single value. Output vectors are resized here, so callers can pass them in with old
 * content.
 */
#include "zuzo/Measures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "dsp/FastMath.hpp"

namespace zd::prep {

void mixToMono(const AudioBuffer& audio, std::vector<float>& out) {
  const int channels = usableChannels(audio);
  if (channels == 0) {
    out.clear();
    return;
  }
  const std::size_t frames = audio.left.size();
  if (channels == 1) {
    out.assign(audio.left.begin(), audio.left.end());
    return;
  }
  out.resize(frames);
  const float* l = audio.left.data();
  const float* r = audio.right.data();
  float* o = out.data();
  // Reads the right channel for as many frames as the left has, so a count above one must imply a
  // right channel at least that long.
  for (std::size_t i = 0; i < frames; ++i) o[i] = (l[i] + r[i]) * 0.5f;
}

namespace {

float largestMagnitude(const float* x, std::size_t n) noexcept {
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = std::fabs(x[i]);
    peak = peak < a ? a : peak;  // a NaN never wins
  }
  return peak;
}

float samplePeak(const AudioBuffer& audio) noexcept {
  const int channels = usableChannels(audio);
  const std::size_t frames = audio.left.size();
  float peak = channels > 0 ? largestMagnitude(audio.left.data(), frames) : 0.0f;
  if (channels > 1) peak = std::max(peak, largestMagnitude(audio.right.data(), frames));
  return peak;
}

}  // namespace

float samplePeakDb(const AudioBuffer& audio) {
  return static_cast<float>(amplitudeToDb(samplePeak(audio)));
}

void blockLevelsDb(const std::vector<float>& samples, int blockSize, std::vector<float>& levels) {
  const std::int64_t length = static_cast<std::int64_t>(samples.size());
  const std::int64_t block = std::max(blockSize, 1);
  // Rounds up so a partial last block counts: 1000 samples in blocks of 480 give three, the last
  // averaged over its own 40 samples.
  const std::int64_t n = (length + block - 1) / block;
  levels.assign(static_cast<std::size_t>(n), 0.0f);
  if (n == 0) return;

  std::vector<double> meanSquares(static_cast<std::size_t>(n));
  const float* x = samples.data();
  for (std::int64_t b = 0; b < n; ++b) {
    const std::int64_t begin = b * block;
    const std::int64_t end = std::min(begin + block, length);
    double sum = 0.0;
    for (std::int64_t i = begin; i < end; ++i) sum += static_cast<double>(x[i]) * x[i];
    meanSquares[b] = sum / static_cast<double>(end - begin);
  }
  for (std::int64_t b = 0; b < n; ++b) {
    // Neighbouring blocks are averaged as power, before the dB conversion. The window shrinks to
    // two blocks at either end, and to one when there is a single block.
    const std::int64_t first = std::max<std::int64_t>(b - 1, 0);
    const std::int64_t last = std::min(b + 1, n - 1);
    double sum = 0.0;
    for (std::int64_t j = first; j <= last; ++j) sum += meanSquares[j];
    levels[b] = static_cast<float>(powerToDb(sum / static_cast<double>(last - first + 1)));
  }
}

float loudestLevel(std::vector<float> levels) {
  if (levels.empty()) return -120.0f;
  const std::int64_t n = static_cast<std::int64_t>(levels.size());
  // The rank sits 5% down from the loudest: 101 levels give k = 5, the sixth highest. It stops
  // growing at 300. The vector is taken by value because nth_element reorders it.
  std::int64_t k = static_cast<std::int64_t>(std::floor(0.05 * static_cast<double>(n - 1) + 0.5));
  k = std::min({k, n - 1, std::int64_t{300}});
  const auto nth = levels.begin() + k;
  std::nth_element(levels.begin(), nth, levels.end(), std::greater<float>());
  return *nth;
}

}  // namespace zd::prep
