/*
 * Limits audio in place by looking ahead: incoming samples enter delay rings while their peaks
 * enter sliding windows, and the largest peak in either window steers the gain applied to the
 * older samples leaving the delay. prepare must run before process, and the windows, positions and
 * gain carry over between blocks.
 */
#include "dsp/dynamics/PeakMeter.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd {
namespace {

// The maxima start at zero, so an empty window gives 0. Entry order does not matter, so a ring can
// be scanned without unwrapping it.
float largestOf(const std::vector<float>& values) noexcept {
  // Four running maxima let the compiler keep several comparisons in flight.
  float m[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const std::size_t n = values.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (int k = 0; k < 4; ++k) m[k] = values[i + static_cast<std::size_t>(k)] > m[k] ? values[i + static_cast<std::size_t>(k)] : m[k];
  }
  for (; i < n; ++i) m[0] = values[i] > m[0] ? values[i] : m[0];
  return std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
}

}  // namespace

void PeakMeter::prepare(int channelCount, int delaySamples, float ceiling, float attack, float release) {
  channels = std::clamp(channelCount, 1, 2);
  lookahead = std::max(0, delaySamples);
  for (auto& ring : delay) ring.prepare(lookahead + 6);
  // A lookahead of 48 gives windows of 49 and 37 entries. Neither is ever empty, which the index
  // wrap in process relies on.
  peakRing.assign(static_cast<std::size_t>(lookahead + 1), 0.0f);
  truePeakRing.assign(static_cast<std::size_t>(lookahead >= 13 ? lookahead - 11 : 1), 0.0f);
  peakIndex = 0;
  truePeakIndex = 0;
  ceilingGain = ceiling;
  attackCoef = attack;
  releaseCoef = release;
  gain = 1.0f;
  truePeakTable();
  truePeakState.clear();
}

void PeakMeter::clear() noexcept {
  for (auto& ring : delay) ring.clear();
  std::fill(peakRing.begin(), peakRing.end(), 0.0f);
  std::fill(truePeakRing.begin(), truePeakRing.end(), 0.0f);
  peakIndex = 0;
  truePeakIndex = 0;
  gain = 1.0f;
  maxReduction = 0.0f;
  truePeakState.clear();
}

void PeakMeter::process(float* const* block, int frames) noexcept {
  constexpr int kChunk = 64;
  const bool stereo = channels > 1;
  const float limit = 1.012f * ceilingGain;
  const int peakLength = static_cast<int>(peakRing.size());
  const int truePeakLength = static_cast<int>(truePeakRing.size());
  for (int start = 0; start < frames; start += kChunk) {
    const int n = frames - start < kChunk ? frames - start : kChunk;
    float* left = block[0] + start;
    float* right = stereo ? block[1] + start : left;
    // The estimates do not depend on the gain, so a chunk of them comes first.
    float truePeak[kChunk];
    // This must also read the chunk before the loop below overwrites it with delayed output.
    estimateTruePeaks(truePeakState, left, right, ceilingGain * 0.98f, truePeak, n);
    for (int i = 0; i < n; ++i) {
      const float l = left[i];
      const float r = right[i];
      peakRing[static_cast<std::size_t>(peakIndex)] = stereo ? std::max(std::fabs(l), std::fabs(r)) : std::fabs(l);
      if (++peakIndex == peakLength) peakIndex = 0;
      truePeakRing[static_cast<std::size_t>(truePeakIndex)] = truePeak[i];
      if (++truePeakIndex == truePeakLength) truePeakIndex = 0;

      const float e = std::max(largestOf(peakRing), largestOf(truePeakRing));
      // With a ceiling of 0.5 and a peak of 1.0 the target is 0.5; an attack coefficient of 0.1
      // then moves a gain of 1 to 0.95.
      const float target = e > ceilingGain ? ceilingGain / e : 1.0f;
      gain += (target - gain) * (target < gain ? attackCoef : releaseCoef);

      // The glide may not have reached its target when a peak leaves the delay, so the clamp
      // bounds what remains.
      left[i] = std::clamp(gain * delay[0].push(l, lookahead), -limit, limit);
      if (stereo) right[i] = std::clamp(gain * delay[1].push(r, lookahead), -limit, limit);
      if (gain < 1.0f) maxReduction = std::max(maxReduction, -kLog2ToDb * fastLog2(gain + 1e-15f));
    }
  }
}

}  // namespace zd
