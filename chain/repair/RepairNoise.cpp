// The noise, room and breath gains of the spectral repair: a log-spectral-amplitude gain over
// the learned noise profile and the room tail, smoothed across bins (voice bins kept) and gated
// near the noise floor, and the breath duck with its hold.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chain/repair/Repair.hpp"

namespace zd::chain {

namespace {

// The exponential integral E1 through two closed approximations (Abramowitz and Stegun 5.1.53
// up to 1, 5.1.56 up to 60), cheaper than a series and accurate enough for a gain.
float exponentialIntegral(float v) {
  if (v <= 1.0f) {
    v = std::max(v, 1e-6f);
    return -0.5772157f - std::log(v) +
           ((((0.00107857f * v - 0.00976004f) * v + 0.05519968f) * v - 0.24991055f) * v + 0.99999195f) * v;
  }
  if (v <= 60.0f) {
    return std::exp(-v) * (v * v + 2.334733f * v + 0.250621f) / (v * (v * v + 3.330657f * v + 1.681534f));
  }
  return 0.0f;
}

// The gain at or over which a bin holds voice rather than noise.
constexpr float kVoiceBinGain = 0.5f;

}  // namespace

void Spectral::applyNoiseAndRoom(double frameDb, bool quiet) noexcept {
  const size_t bins = static_cast<size_t>(bins_);
  if (quiet) {
    const float rate = quietFrames_ < 20 ? 0.3f : 0.08f;
    for (size_t k = 0; k < bins; ++k) noiseProfile_[k] += (power_[k] - noiseProfile_[k]) * rate;
    ++quietFrames_;
  }
  const bool useNoise = noiseActive();
  const bool useRoom = roomActive();
  if (useRoom) {
    float* oldest = history_.data() + static_cast<size_t>(historyIndex_) * bins;
    const float rho = roomDecay_;
    const float tail = (1.0f - rho) * roomRatio_;
    for (size_t k = 0; k < bins; ++k) roomEstimate_[k] = tail * oldest[k] + roomEstimate_[k] * rho;
    std::memcpy(oldest, power_.data(), bins * sizeof(float));
    if (++historyIndex_ == historyLength_) historyIndex_ = 0;
  }

  // The log-spectral-amplitude gain per bin, from a decision-directed a-priori SNR.
  const float floorGain = gainFloor_;
  for (size_t k = 1; k < bins; ++k) {
    const float noisePower =
        std::max(1e-20f, (useNoise ? noiseProfile_[k] : 0.0f) + (useRoom ? roomEstimate_[k] : 0.0f));
    const float gamma = power_[k] / noisePower;
    const float prev = previousGain_[k];
    const float xi = std::max(0.001f, 0.04000002f * std::max(0.0f, gamma - 1.0f) +
                                          0.96f * prev * prev * previousPower_[k] / noisePower);
    const float q = xi / (1.0f + xi);
    const float v = q * gamma;
    const float gain = std::clamp(q * std::exp(0.5f * exponentialIntegral(v)), floorGain, 1.0f);
    reductionGain_[k] = gain;
    previousGain_[k] = gain;
    previousPower_[k] = power_[k];
  }

  // Smoothing across bins, then the gate toward the floor on frames near or under the noise floor.
  float* sm = smoothedGain_.data();
  const float* g = reductionGain_.data();
  const size_t last = bins - 1;
  sm[0] = 1.0f;
  sm[1] = 0.75f * g[1] + 0.25f * g[std::min<size_t>(2, last)];
  for (size_t k = 2; k < bins; ++k) sm[k] = 0.5f * g[k] + 0.25f * (g[k - 1] + g[k == last ? k : k + 1]);
  // The smoothing is there for lone noise bins that flicker up. A voice harmonic is two or three
  // bins between valleys at the floor, and the plain smoothing would pull its flanks down with
  // them: a soft syllable 10 dB over the noise would lose about a dB. A bin whose own gain says the
  // voice stands at the noise or over it (an a-priori ratio near 1 or more, which the
  // decision-directed estimate does not reach on noise alone) keeps that gain.
  for (size_t k = 1; k < bins; ++k) {
    if (g[k] >= kVoiceBinGain) sm[k] = std::max(sm[k], g[k]);
  }
  const float u = static_cast<float>(std::clamp((3.0 - frameDb + settings[idx::kNoiseFloor]) / 6.0, 0.0, 1.0));
  if (u > 0.0f) {
    for (size_t k = 1; k < bins; ++k) sm[k] += (floorGain - sm[k]) * u;
  }
  float smallest = 1.0f;
  for (size_t k = 1; k < bins; ++k) {
    finalGain_[k] *= sm[k];
    smallest = std::min(smallest, sm[k]);
  }
  const float reduction = static_cast<float>(-20.0 * std::log10(std::max(1e-15f, smallest)));
  noiseReductionMax = std::max(noiseReductionMax, reduction);
}

void Spectral::applyBreath(bool breathFrame) noexcept {
  const float low = static_cast<float>(std::pow(10.0, -breathDepth_ / 20.0));
  float target = 1.0f;
  if (breathFrame) {
    breathHold_ = 2;
    target = low;
  } else if (breathHold_ > 1) {
    --breathHold_;
    target = low;
  } else {
    breathHold_ = 0;
  }
  // Down at once, up with the 60 ms smoothing.
  breathGain_ = target < breathGain_ ? target : target + (breathGain_ - target) * breathSmoothing_;
  for (float& g : finalGain_) g *= breathGain_;
  breathReductionMax = std::max(breathReductionMax,
                                static_cast<float>(-20.0 * std::log10(std::max(1e-15, static_cast<double>(breathGain_)))));
  breathActive = breathHold_ > 0;
}

}  // namespace zd::chain
