// The resonance detector and cut of the spectral repair: narrow peaks that stand out of the
// voice's own envelope are pulled down frame by frame.
#include <algorithm>
#include <cmath>

#include "chain/repair/Repair.hpp"
#include "dsp/FastMath.hpp"

namespace zd::chain {


void Spectral::resonanceCurves(const float* power, float* level, float* background) noexcept {
  const int32_t last = bins_ - 1;
  const int32_t a = harmonicHalfWidth_;
  float* q = peakHold_.data();

  // 1. Peak hold over +-a bins, in dB.
  for (int32_t k = 1; k <= last; ++k) {
    const int32_t lo = std::max(1, k - a);
    const int32_t hi = std::min(last, k + a);
    float peak = power[lo];
    for (int32_t j = lo + 1; j <= hi; ++j) peak = std::max(peak, power[j]);
    q[k] = kLog2ToPowerDb * fastLog2(peak + 1e-30f);
  }
  q[0] = q[1];

  // 2. Local level: the mean of the peak hold over the same window, with a running sum.
  double sum = 0.0;
  int32_t windowLo = 1, windowHi = 0;  // the bins in the sum
  for (int32_t k = 1; k <= last; ++k) {
    const int32_t lo = std::max(1, k - a);
    const int32_t hi = std::min(last, k + a);
    while (windowHi < hi) sum += q[++windowHi];
    while (windowLo < lo) sum -= q[windowLo++];
    level[k] = static_cast<float>(sum / (hi - lo + 1));
  }
  level[0] = level[1];

  // 3. Band means of the level.
  const int32_t bands = bandCount_;
  if (bands == 0) {
    std::copy(level, level + bins_, background);
    return;
  }
  for (int32_t u = 0; u < bands; ++u) {
    const int32_t lo = bandLo_[static_cast<size_t>(u)];
    const int32_t hi = bandHi_[static_cast<size_t>(u)];
    if (hi <= lo) {
      bandMean_[static_cast<size_t>(u)] = level[std::min(lo, last)];
      continue;
    }
    double bandSum = 0.0;
    for (int32_t k = lo; k < hi; ++k) bandSum += level[k];
    bandMean_[static_cast<size_t>(u)] = static_cast<float>(bandSum / (hi - lo));
  }

  // 4. Band background: the larger of the medians over half an octave each way and over the
  //    band's harmonic-aware width (at most 12 bands, so inside the first window). The half-octave
  //    window slides along the bands kept in ascending order with each band's index; the median
  //    of the narrower window walks that order counting only its own bands. A median is the
  //    element at index floor(count / 2) in ascending order.
  const float* mb = bandMean_.data();
  SortedBand* sorted = medianScratch_.data();
  int32_t held = 0;
  auto insert = [&](int32_t band) {
    int32_t at = held++;
    while (at > 0 && sorted[at - 1].value > mb[band]) {
      sorted[at] = sorted[at - 1];
      --at;
    }
    sorted[at] = SortedBand{mb[band], band};
  };
  auto remove = [&](int32_t band) {
    int32_t at = 0;
    while (sorted[at].band != band) ++at;
    for (--held; at < held; ++at) sorted[at] = sorted[at + 1];
  };
  const int32_t lastBand = bands - 1;
  for (int32_t u = 0; u <= std::min(lastBand, 12); ++u) insert(u);
  for (int32_t u = 0; u < bands; ++u) {
    const float octave = sorted[held / 2].value;
    const int32_t width = bandWidth_[static_cast<size_t>(u)];
    const int32_t lo = std::max(0, u - width), hi = std::min(lastBand, u + width);
    const int32_t wanted = (hi - lo + 1) / 2;
    float harmonic = octave;
    for (int32_t at = 0, seen = 0; at < held; ++at) {
      if (sorted[at].band < lo || sorted[at].band > hi) continue;
      if (seen++ == wanted) {
        harmonic = sorted[at].value;
        break;
      }
    }
    bandBackground_[static_cast<size_t>(u)] = std::max(octave, harmonic);
    if (u - 12 >= 0) remove(u - 12);
    if (u + 13 <= lastBand) insert(u + 13);
  }

  // 5. Back to bins at each bin's band position.
  const float* bb = bandBackground_.data();
  for (int32_t k = 1; k <= last; ++k) {
    if (bands == 1) {
      background[k] = bb[0];
      continue;
    }
    const float p = bandPosition_[static_cast<size_t>(k)];
    const int32_t j = std::clamp(static_cast<int32_t>(std::floor(p)), 0, bands - 2);
    const float frac = std::clamp(p - static_cast<float>(j), 0.0f, 1.0f);
    background[k] = bb[j] + (bb[j + 1] - bb[j]) * frac;
  }
  background[0] = background[1];
}

void Spectral::applyResonance(bool takesPart) noexcept {
  const int32_t last = bins_ - 1;
  float* raw = rawCut_.data();
  std::fill(rawCut_.begin(), rawCut_.end(), 0.0f);
  if (takesPart) {
    resonanceCurves(power_.data(), level_.data(), background_.data());
    const float depth = resonanceDepth_;
    const float threshold = resonanceThreshold_;
    for (int32_t k = 1; k <= last; ++k) {
      const float weight = resonanceWeight_[static_cast<size_t>(k)];
      if (weight == 0.0f) continue;
      const float e = level_[static_cast<size_t>(k)] - (background_[static_cast<size_t>(k)] + resonanceMargin_);
      const float excess = e <= -1.0f ? 0.0f : (e < 1.0f ? (e + 1.0f) * (e + 1.0f) * 0.25f : e);
      const float t = std::clamp((prominence_[static_cast<size_t>(k)] - threshold) / threshold, 0.0f, 1.0f);
      raw[k] = std::min(depth, 2.0f * t * excess) * weight;
    }
  }

  // A 5-tap triangle across bins; instant attack, release over about 0.1 s.
  float largest = 0.0f;
  const float release = resonanceRelease_;
  for (int32_t l = 1; l <= last; ++l) {
    float avg;
    if (l >= 3 && l + 2 <= last) {
      // The edge loop's sum in its own order, so both give the same bits.
      float weighted = raw[l - 2];
      weighted += raw[l - 1] * 2.0f;
      weighted += raw[l] * 3.0f;
      weighted += raw[l + 1] * 2.0f;
      weighted += raw[l + 2];
      avg = weighted / 9.0f;
    } else {
      float weighted = 0.0f, weights = 0.0f;
      for (int32_t j = std::max(1, l - 2); j <= std::min(last, l + 2); ++j) {
        const float w = static_cast<float>(3 - std::abs(j - l));
        weighted += raw[j] * w;
        weights += w;
      }
      avg = weighted / weights;
    }
    float& cut = cut_[static_cast<size_t>(l)];
    cut = cut <= avg ? avg : avg + (cut - avg) * release;
    finalGain_[static_cast<size_t>(l)] = makeup_[static_cast<size_t>(l)] * fastPow2(-kDbToLog2 * cut);
    largest = std::max(largest, cut);
  }
  resonanceCutMax = std::max(resonanceCutMax, largest);

  if (takesPart) {
    for (int i = 0; i < kPoints; ++i) {
      double pointSum = 0.0;
      for (int32_t k = pointLo_[i]; k <= pointHi_[i]; ++k) pointSum += cut_[static_cast<size_t>(k)];
      makeupSums[i] += pointSum / (pointHi_[i] - pointLo_[i] + 1);
    }
    ++makeupFrames;
  }
}

}  // namespace zd::chain
