// The click repair of the spectral repair: short high-frequency bursts found in the time domain,
// in slices of the 3 kHz high-passed mono input, and lowered sample by sample toward the level
// of their surroundings.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chain/repair/Repair.hpp"

namespace zd::chain {

void Spectral::analyseClicks() noexcept {
  const int32_t n = frameLength_;
  const int32_t h = hop_;
  float* buffer = clickBuffer_.data();

  // 1. The newest hop, mono and high-passed, enters the click buffer.
  std::memmove(buffer, buffer + h, static_cast<size_t>(n - h) * sizeof(float));
  const float channelScale = 1.0f / static_cast<float>(channels_);
  for (int32_t i = 0; i < h; ++i) {
    float mono = 0.0f;
    for (int ch = 0; ch < channels_; ++ch) mono += fifo_[ch][static_cast<size_t>(n - h + i)];
    const double x = mono * channelScale;
    // Transposed direct form II, in double.
    const double y = hpB0_ * x + hpZ1_;
    hpZ1_ = hpB1_ * x - hpA1_ * y + hpZ2_;
    hpZ2_ = hpB2_ * x - hpA2_ * y;
    buffer[n - h + i] = static_cast<float>(y);
  }

  // 2.
  if (declickDepth_ <= 0.05f) return;

  // 3. Slice powers and peaks of the analysed hop (3H back) and of the two hops after it.
  const int32_t slices = slices_;
  const int32_t len = sliceLength_;
  float powers[3 * kMaxSlices], peaks[3 * kMaxSlices], plainPowers[kMaxSlices];
  for (int32_t hopIndex = 0; hopIndex < 3; ++hopIndex) {
    const int32_t hopStart = n - 3 * h + hopIndex * h;
    for (int32_t s = 0; s < slices; ++s) {
      const float* y = buffer + hopStart + s * len;
      double sum = 0.0;
      float peak = 0.0f;
      for (int32_t i = 0; i < len; ++i) {
        sum += static_cast<double>(y[i]) * y[i];
        peak = std::max(peak, std::fabs(y[i]));
      }
      powers[hopIndex * slices + s] = static_cast<float>(sum / len);
      peaks[hopIndex * slices + s] = peak;
    }
  }

  // 4. Context: the median of the past slice powers once 16 are held.
  float context = 0.0f;
  float sorted[kMaxSlices];
  if (contextFill_ >= 16) {
    std::copy(context_, context_ + contextFill_, sorted);
    std::nth_element(sorted, sorted + contextFill_ / 2, sorted + contextFill_);
    context = sorted[contextFill_ / 2];
  }

  // 5. Future level over the two newest hops, hop level from the analysed hop's unfiltered slices.
  auto monoAt = [&](int32_t i) {
    float mono = 0.0f;
    for (int ch = 0; ch < channels_; ++ch) mono += fifo_[ch][static_cast<size_t>(i)];
    return static_cast<double>(mono * channelScale);
  };
  double futureSum = 0.0;
  for (int32_t i = n - 2 * h; i < n; ++i) {
    const double x = monoAt(i);
    futureSum += x * x;
  }
  const float futureDb = static_cast<float>(10.0 * std::log10(std::max(1e-30, futureSum / (2.0 * h))));
  for (int32_t s = 0; s < slices; ++s) {
    double sum = 0.0;
    for (int32_t i = 0; i < len; ++i) {
      const double x = monoAt(n - 3 * h + s * len + i);
      sum += x * x;
    }
    plainPowers[s] = static_cast<float>(sum / len);
  }
  const int32_t rank = 3 * slices / 10;
  std::nth_element(plainPowers, plainPowers + rank, plainPowers + slices);
  const float hopDb = static_cast<float>(10.0 * std::log10(std::max(1e-30, plainPowers[rank] + 1e-20)));

  // 6.
  float gains[kMaxSlices + 1];
  const int clicks = detectClicks(powers, peaks, slices, powers + slices, peaks + slices, 2 * slices, context, hopDb,
                                  futureDb, settings[idx::kBreathCeiling] - 9.0f, declickDepth_, gains, &clickState_,
                                  &clickCarry_, nullptr);

  // 7. The slice gains, ramped across each slice, land on the analysed hop's output samples.
  bool repaired = false;
  for (int32_t s = 0; s < slices; ++s) {
    if (gains[s] < 0.999f) {
      repaired = true;
      declickReductionMax = std::max(declickReductionMax, static_cast<float>(-20.0 * std::log10(gains[s])));
    }
  }
  if (repaired) {
    clicksCounted += clicks;
    gains[slices] = 1.0f;
    const int32_t ringLength = 2 * n;
    const int32_t base = readPos_ + n - 3 * h + 1;
    for (int32_t j = 0; j < slices * len; ++j) {
      const int32_t s = j / len;
      const float g = gains[s] + (gains[s + 1] - gains[s]) * static_cast<float>(j % len) / static_cast<float>(len);
      if (g < 0.999f) {
        float& cell = clickGainRing_[static_cast<size_t>((base + j) % ringLength)];
        cell = std::min(cell, g);
      }
    }
  }

  // 8. The analysed hop's high-passed slice powers join the context.
  for (int32_t s = 0; s < slices; ++s) {
    context_[contextIndex_] = powers[s];
    contextIndex_ = (contextIndex_ + 1) % kMaxSlices;
    contextFill_ = std::min(contextFill_ + 1, static_cast<int32_t>(kMaxSlices));
  }
}

int Spectral::detectClicks(const float* powers, const float* peaks, int n, const float* nextPowers,
                           const float* nextPeaks, int m, float context, float hopLevelDb, float futureLevelDb,
                           float ceilingDb, float depthDb, float* gains, int32_t* state, float* carry,
                           float* crest) noexcept {
  float strength = carry != nullptr ? *carry : 1.0f;
  for (int i = 0; i < n; ++i) gains[i] = 1.0f;
  const int32_t previous = state != nullptr ? *state : 0;
  int32_t next = 0;
  if (state != nullptr) *state = 0;
  if (depthDb <= 0.05f || hopLevelDb >= ceilingDb || futureLevelDb >= ceilingDb) return 0;

  const float floorGain = static_cast<float>(std::pow(10.0, -depthDb / 20.0));
  const double v = std::max(1e-11, static_cast<double>(context));
  const double threshold = 31.6 * v;  // 15 dB over the context
  // A slice index past n continues into the look-ahead arrays while they last.
  auto powerAt = [&](int i) { return i < n ? powers[i] : nextPowers[i - n]; };
  auto peakAt = [&](int i) { return i < n ? peaks[i] : nextPeaks[i - n]; };
  int clicks = 0;
  int i = 0;
  while (i < n) {
    while (i < n && powers[i] <= threshold) ++i;
    if (i == n) break;
    int end = i;
    double largestPower = 0.0;
    while (end < n && powers[end] > threshold) largestPower = std::max(largestPower, static_cast<double>(powers[end++]));
    const bool closed = end < n;

    int32_t runState = 2;
    if (!(previous == 2 && i == 0)) {  // a run that continues a rejected one is left alone
      int extended = end;
      if (end == n) {
        while (extended - n < m && nextPowers[extended - n] > threshold) {
          largestPower = std::max(largestPower, static_cast<double>(nextPowers[extended - n]));
          ++extended;
        }
      }
      bool apply = false;
      bool fresh = true;
      float applied = 0.0f;
      if (previous == 1 && i == 0) {  // the run continues a repaired click: the carried strength
        fresh = false;
        apply = strength > 0.0f;
        applied = strength;
        runState = 1;
      } else if (extended - i <= 6 && largestPower > 63.1 * v) {  // short and 18 dB over the context
        float largestPeak = 0.0f;
        for (int j = i; j < extended; ++j) largestPeak = std::max(largestPeak, peakAt(j));
        const int meanEnd = std::min(std::max(end, i + 3), n + m);
        double sum = 0.0;
        for (int j = i; j < meanEnd; ++j) sum += powerAt(j);
        const double mean = sum / std::max(1, meanEnd - i);
        const float crestDb =
            mean > 0.0 ? static_cast<float>(20.0 * std::log10(largestPeak / std::sqrt(mean) + 1e-9)) : 0.0f;
        if (crest != nullptr) *crest = crestDb;
        const float s = std::clamp(0.2f * crestDb - 1.6f, 0.0f, 1.0f);  // 0 at 8 dB, 1 from 13 dB
        strength = s;
        apply = s > 0.0f;
        applied = s;
        runState = 1;
      }
      if (apply) {
        // Pull each slice toward 6 dB over the context, never below the floor.
        for (int l = i; l < end; ++l) {
          const float toward = static_cast<float>(std::sqrt(3.98 * v / powers[l]));
          gains[l] = (std::max(toward, floorGain) - 1.0f) * applied + 1.0f;
        }
        if (i > 0) gains[i - 1] = std::min(gains[i - 1], std::sqrt(gains[i]));
        if (closed) gains[end] = std::min(gains[end], std::sqrt(gains[end - 1]));
        if (fresh && applied >= 0.5f) ++clicks;
      }
    }
    if (end == n) next = runState;
    i = end;
  }
  if (state != nullptr) *state = next;
  if (carry != nullptr) *carry = strength;
  return clicks;
}

}  // namespace zd::chain
