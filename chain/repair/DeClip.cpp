#include "chain/repair/DeClip.hpp"

#include <algorithm>
#include <cmath>

namespace zd::chain {

namespace {

// Runs this short or shorter are left alone: a single full-scale sample is no clip.
constexpr int32_t kShortestRun = 2;
// The repair waits this many samples after the run ends, so the right slope can be read.
constexpr int32_t kRepairDelay = 3;
// The arc's rise per sample of run and per unit of edge slope, and its ceiling in thresholds.
constexpr double kRisePerSlope = 0.10625;
constexpr double kHighestArc = 3.0;

}  // namespace

void DeClip::prepare(int32_t channelCount, double rate) {
  sampleRate = rate;
  channels = channelCount < 2 ? 1 : 2;
  lookahead = std::max<int32_t>(16, static_cast<int32_t>(std::lround(0.003 * rate)));
  for (auto& ring : rings) ring.assign(static_cast<size_t>(lookahead) + 8, 0.0f);
  clear();
}

void DeClip::clear() {
  for (auto& ring : rings) std::fill(ring.begin(), ring.end(), 0.0f);
  for (int c = 0; c < 2; ++c) {
    writeIndex[c] = 0;
    runLength[c] = 0;
    countdown[c] = -1;
    pendingLength[c] = 0;
    runSign[c] = true;
  }
  repaired = 0;
}

// The run occupies the samples n-3-w .. n-4 counted from the newest sample n.
void DeClip::redraw(int c) noexcept {
  float* ring = rings[c].data();
  const int32_t size = static_cast<int32_t>(rings[c].size());
  const int32_t newest = (writeIndex[c] + size - 1) % size;
  auto back = [&](int32_t k) -> float& { return ring[((newest - k) % size + size) % size]; };

  const int32_t w = pendingLength[c];
  const double thr = threshold;
  const double a = back(4) >= 0.0f ? 1.0 : -1.0;
  const double before = back(4 + w);
  const double after = back(3);
  const double leftSlope = (before - back(7 + w)) / 3.0;
  const double rightSlope = (back(0) - after) / 3.0;
  const double e = w + 1;
  const double height =
      std::min(thr + kRisePerSlope * w * (std::fabs(leftSlope) + std::fabs(rightSlope)), kHighestArc * thr);

  double peak = thr;
  for (int32_t l = 1; l <= w; ++l) {
    const double t = l / e;
    const double t2 = t * t, t3 = t2 * t;
    double v = (2.0 * t3 - 3.0 * t2 + 1.0) * before + (-2.0 * t3 + 3.0 * t2) * after +
               (t3 - 2.0 * t2 + t) * e * leftSlope + (t3 - t2) * e * rightSlope;
    if (v * a < thr) v = thr * a;  // never inside the clip level on the run's side
    peak = std::max(peak, std::fabs(v));
    back(4 + w - l) = static_cast<float>(v);
  }
  if (peak > thr + 0.000001) {
    const double scale = (height - thr) / (peak - thr);
    for (int32_t l = 1; l <= w; ++l) {
      float& s = back(4 + w - l);
      s = static_cast<float>(((std::fabs(static_cast<double>(s)) - thr) * scale + thr) * a);
    }
  }
}

void DeClip::process(float* const* channelData, int frames) noexcept {
  if (threshold <= 0.0f || channels <= 0 || frames <= 0) return;
  const int32_t longestRun = lookahead - 10;
  for (int c = 0; c < channels; ++c) {
    float* x = channelData[c];
    float* ring = rings[c].data();
    const int32_t size = static_cast<int32_t>(rings[c].size());
    for (int i = 0; i < frames; ++i) {
      const float in = x[i];
      const int32_t at = writeIndex[c];
      ring[at] = in;
      writeIndex[c] = at + 1 == size ? 0 : at + 1;
      const bool clipped = std::fabs(in) >= threshold;
      const bool sign = in >= 0.0f;

      if (runLength[c] > 0 && (!clipped || sign != runSign[c])) {
        if (runLength[c] >= kShortestRun && runLength[c] <= longestRun && countdown[c] < 0) {
          pendingLength[c] = runLength[c];
          countdown[c] = kRepairDelay;
        }
        runLength[c] = 0;
      }
      if (clipped) {
        if (runLength[c] == 0) runSign[c] = sign;
        ++runLength[c];
      }
      if (countdown[c] > 0) {
        --countdown[c];
      } else if (countdown[c] == 0) {
        redraw(c);
        ++repaired;
        countdown[c] = -1;
      }
      x[i] = ring[((at - lookahead) % size + size) % size];
    }
  }
}

}  // namespace zd::chain
