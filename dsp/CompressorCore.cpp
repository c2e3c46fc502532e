/*
 * Turns the level of one or two channels into a smoothed gain reduction and applies it to the
 * audio in place. Both process and processSample go through detect, which advances the shared
 * envelope states once per call, so one instance must see its samples once and in order. process
 * adds make-up, the dry/wet mix and the meters; processSample only returns the reduction.
 */
#include "dsp/CompressorCore.hpp"

#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd {
namespace {

// Slices restart with each block: 40 frames take two glide steps, for 32 and 8 frames.
constexpr int kSlice = 32;            // frames per mix glide step
constexpr float kSineOffsetDb = 3.0103f;  // a sine's mean power reads as its peak level

}  // namespace

// Level, static reduction and the two smoothing paths; returns the smoothed
// reduction w.
float CompressorCore::detect(float peak, float power) noexcept {
  float level;
  if (rmsMode != 0) {
    rmsState += (power - rmsState) * rmsCoef;
    level = kLog2ToPowerDb * fastLog2(rmsState + 1e-30f) + kSineOffsetDb;
  } else {
    level = kLog2ToDb * fastLog2(peak + 1e-15f);
  }

  const float over = level - threshold;
  float r = 0.0f;
  if (knee > 0.0f) {
    const float twice = 2.0f * over;
    if (twice > knee) {
      r = over * slope;
    } else if (twice >= -knee) {
      // The curve meets both straight parts: with a knee of 6 the result is 0 at over = -3, 0.75 *
      // slope at 0 and 3 * slope at +3.
      const float q = over + knee / 2.0f;
      r = q * q * slope / (2.0f * knee);
    }
  } else if (over > 0.0f) {
    r = over * slope;
  }

  const float released = (releaseState - r) * releaseCoef + r;
  // Taking the larger value lets a rise through at once and slows only the fall; the attack
  // smoother then rounds off the rise.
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
  reduction = detect(peak, power);
  return reduction;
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
      // Landing exactly on the target ends the glide.
      mix = std::fabs(mixTarget - mix) <= 1e-4f ? mixTarget : mix + (mixTarget - mix) * mixCoef;
    }
    for (int i = start; i < end; ++i) {
      const float x0 = channelPointers[0][i];
      float a = std::fabs(x0);
      float p = x0 * x0;
      if (stereo) {
        const float x1 = channelPointers[1][i];
        // The louder channel sets one gain for both, which keeps the stereo balance.
        a = std::fabs(x1) > a ? std::fabs(x1) : a;
        p = x1 * x1 > p ? x1 * x1 : p;
      }
      const float w = detect(a, p);
      reduction = w;
      const float g = fastPow2((makeup - w) * kDbToLog2);
      // Blending the gains equals blending dry and wet audio: mix 0.5 with g 0.5 gives 0.75.
      const float applied = 1.0f - mix + g * mix;
      for (int c = 0; c < channels; ++c) channelPointers[c][i] *= applied;
      if (w > maxReduction && mix > 0.001f) maxReduction = w;
      sum += static_cast<double>(w);
    }
  }
  meanReduction = static_cast<float>(sum / static_cast<double>(frames));
  return meanReduction;
}

}  // namespace zd
