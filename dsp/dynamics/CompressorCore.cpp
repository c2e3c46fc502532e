#include "dsp/dynamics/CompressorCore.hpp"

#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd {
namespace {

constexpr int kSlice = 32;            // frames per mix glide step
constexpr float kSineOffsetDb = 3.0103f;  // a sine's mean power reads as its peak level

}  // namespace

// Detector level in dB: the peak, or the smoothed power raised so that a sine
// reads its peak.
inline float CompressorCore::level(float peak, float power) noexcept {
  if (rmsMode != 0) {
    rmsState += (power - rmsState) * rmsCoef;
    return kLog2ToPowerDb * fastLog2(rmsState + 1e-30f) + kSineOffsetDb;
  }
  return kLog2ToDb * fastLog2(peak + 1e-15f);
}

// Static reduction of a level and the two smoothing paths; returns the
// smoothed reduction w.
inline float CompressorCore::smooth(float levelDb) noexcept {
  const float over = levelDb - threshold;
  float r = 0.0f;
  if (knee > 0.0f) {
    const float twice = 2.0f * over;
    if (twice > knee) {
      r = over * slope;
    } else if (twice >= -knee) {
      const float q = over + knee / 2.0f;
      r = q * q * slope / (2.0f * knee);
    }
  } else if (over > 0.0f) {
    r = over * slope;
  }

  const float released = (releaseState - r) * releaseCoef + r;
  releaseState = released > r ? released : r;
  attackState = (attackState - releaseState) * attackCoef + releaseState;
  float w = attackState;
  if (rmsMode != 0) {
    const float slowReleased = (slowReleaseState - r) * slowReleaseCoef + r;
    slowReleaseState = slowReleased > r ? slowReleased : r;
    slowAttackState = (slowAttackState - slowReleaseState) * attackCoef + slowReleaseState;
    w = 0.6f * w + 0.4f * slowAttackState;
  }
  return w;
}

float CompressorCore::processSample(float peak, float power) noexcept {
  reduction = smooth(level(peak, power));
  return reduction;
}

void CompressorCore::clearState() noexcept {
  rmsState = releaseState = attackState = slowReleaseState = slowAttackState = 0.0f;
  reduction = maxReduction = meanReduction = 0.0f;
}

float CompressorCore::process(float* const* channelPointers, int frames) noexcept {
  if (frames <= 0 || channels <= 0) {
    meanReduction = 0.0f;
    return meanReduction;
  }
  const bool stereo = channels >= 2;
  double sum = 0.0;
  for (int start = 0; start < frames; start += kSlice) {
    const int end = start + kSlice < frames ? start + kSlice : frames;
    if (mix != mixTarget) {
      mix = std::fabs(mixTarget - mix) <= 1e-4f ? mixTarget : mix + (mixTarget - mix) * mixCoef;
    }
    // Three short passes over the slice (levels, smoothing, gain), so that
    // the processor overlaps frames; each frame sees the same operations.
    const int n = end - start;
    float levels[kSlice];
    for (int i = 0; i < n; ++i) {
      const float x0 = channelPointers[0][start + i];
      float a = std::fabs(x0);
      float p = x0 * x0;
      if (stereo) {
        const float x1 = channelPointers[1][start + i];
        a = std::fabs(x1) > a ? std::fabs(x1) : a;
        p = x1 * x1 > p ? x1 * x1 : p;
      }
      levels[i] = level(a, p);
    }
    float smoothed[kSlice];
    for (int i = 0; i < n; ++i) smoothed[i] = smooth(levels[i]);
    float applied[kSlice];
    for (int i = 0; i < n; ++i) {
      const float w = smoothed[i];
      const float g = fastPow2((makeup - w) * kDbToLog2);
      applied[i] = 1.0f - mix + g * mix;
      reduction = w;
      if (w > maxReduction && mix > 0.001f) maxReduction = w;
      sum += static_cast<double>(w);
    }
    for (int c = 0; c < channels; ++c) {
      float* x = channelPointers[c] + start;
      for (int i = 0; i < n; ++i) x[i] *= applied[i];
    }
  }
  meanReduction = static_cast<float>(sum / static_cast<double>(frames));
  return meanReduction;
}

}  // namespace zd
