/*
 * Saturates a stereo signal with a drive set by hand or derived from the learnt input peaks.
 * trackPeaks cuts the stream into 20 ms blocks and autoDrive enters their peaks in a histogram,
 * whose 90 % point sets targetDrive; glideDrive then moves currentDrive toward it and configures
 * the saturator. Peaks are tracked while the module is faded out too, so the estimate is kept
 * current for the next switch-on.
 */
#include "suite/tone/Saturate.hpp"

#include <algorithm>
#include <cmath>

namespace zd::suite {

namespace {

constexpr float kFallbackPeak = 0.39810717f;  // -8 dBFS while nothing is learnt
constexpr float kIgnoreBelowDb = -60.0f;
constexpr float kIgnoreUnderFollowerDb = 30.0f;
// At 20 ms a block the follower falls 1 dB a second.
constexpr float kFollowerFallDb = 0.02f;  // per block
constexpr int kBlocksBeforeEstimate = 50;
constexpr float kHistogramCeiling = 1500.0f;
constexpr float kMinimumMove = 0.2f;  // dB

}  // namespace

void Saturate::prepare(double rate) noexcept {
  sampleRate = rate;
  saturator.prepare(2, rate);
  fade.step = fadeStep(kFadeStep15ms, rate);
  glideCoeff = static_cast<float>(1.0 - std::exp(-kGlideFrames / (kGlideSeconds * rate)));
  currentDrive = targetDrive = 1.0f;
  setParameters(ParamBlock::defaults(), false);
  saturator.clearState();
  counter = 0;
  peak = 0.0f;
}

float Saturate::automaticDrive() const noexcept {
  const float blockPeak = levelEstimate > -150.0f ? std::pow(10.0f, levelEstimate / 20.0f) : kFallbackPeak;
  // Peak times drive is held at a level set by the amount: amount 50 gives 0.47, so a peak of 0.1
  // asks for a drive of 4.7. The 0.001 floor avoids dividing by nearly zero.
  const float drive = (0.14f + 0.0066f * std::clamp(amount, 0.0f, 100.0f)) / std::max(blockPeak, 0.001f);
  return std::clamp(drive, 0.2f, 6.0f);
}

void Saturate::updateTargetDrive() noexcept { targetDrive = autoOn ? automaticDrive() : manualDrive; }

void Saturate::setParameters(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  autoOn = block.on(idx::satAuto);
  type = static_cast<int32_t>(std::lround(block[idx::satType]));
  manualDrive = block[idx::satDrive];
  amount = block[idx::satAmount];
  const int curve = std::clamp(type, 0, 2);
  if (curve != saturator.type) {
    saturator.type = curve;
    // Only the curve has changed here, so the saturator is configured again with the drive it
    // already has.
    saturator.configure(saturator.drive);
  }
  saturator.mixTarget = std::clamp(block[idx::satMix] / 100.0f, 0.0f, 1.0f);
  saturator.airTarget = std::clamp(block[idx::satAir] / 100.0f, 0.0f, 1.0f);
  if (wasOff) {
    saturator.mix = saturator.mixTarget;
    saturator.air = saturator.airTarget;
  }
  updateTargetDrive();
  if (enabled && wasOff) {
    // A switch-on starts at the target drive rather than gliding from wherever the last run
    // stopped.
    currentDrive = targetDrive;
    saturator.configure(currentDrive);
    reset();
  }
}

void Saturate::autoDrive() noexcept {
  // The floor keeps the logarithm finite: a silent block reads -300 dB and is dropped below,
  // leaving follower and histogram as they were.
  const float level = 20.0f * std::log10(std::max(1e-15f, peak));
  peak = 0.0f;
  if (level < kIgnoreBelowDb) return;
  peakFollower = level > peakFollower ? level : peakFollower - kFollowerFallDb;
  if (level < peakFollower - kIgnoreUnderFollowerDb) return;
  const int bin = std::clamp(static_cast<int>(std::floor(level + 94.0f)), 0, kHistogramBins - 1);
  histogram[bin] += 1.0f;
  histogramTotal += 1.0f;
  // Past 1500 blocks, 30 s of counted signal, each new block shrinks the old counts by 0.1 %, so
  // the estimate can still follow a change.
  if (histogramTotal > kHistogramCeiling) {
    for (float& h : histogram) h *= 0.999f;
    histogramTotal *= 0.999f;
  }
  if (histogramTotal < static_cast<float>(kBlocksBeforeEstimate)) return;
  // With 100 blocks, 90 are wanted; if 80 lie below bin 82 and that bin holds 20, the result is
  // -12 + 10 / 20 = -11.5 dB.
  const float wanted = 0.9f * histogramTotal;
  float percentile = 6.0f;
  float sum = 0.0f;
  for (int b = 0; b < kHistogramBins; ++b) {
    const float c = histogram[b];
    if (sum + c >= wanted) {
      percentile = static_cast<float>(b - 94) + (c > 0.0f ? (wanted - sum) / c : 0.5f);
      break;
    }
    sum += c;
  }
  // Compared with the last accepted estimate, so a slow drift still gets through once it adds up
  // to more than 0.2 dB.
  if (std::fabs(percentile - levelEstimate) > kMinimumMove) {
    levelEstimate = percentile;
    updateTargetDrive();
  }
}

void Saturate::trackPeaks(const float* left, const float* right, int frames) noexcept {
  const int32_t blockLength = static_cast<int32_t>(0.02 * sampleRate);
  for (int i = 0; i < frames; ++i) {
    peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    if (++counter >= blockLength) {
      counter = 0;
      autoDrive();
    }
  }
}

void Saturate::glideDrive() noexcept {
  if (currentDrive == targetDrive) return;
  // The exponential approach would hardly ever land on the target; snapping to it lets the test
  // above end the repeated configuring.
  if (std::fabs(targetDrive - currentDrive) <= 0.001f) {
    currentDrive = targetDrive;
  } else {
    currentDrive += (targetDrive - currentDrive) * glideCoeff;
  }
  saturator.configure(currentDrive);
}

void Saturate::process(AudioBlock& block, int frames) noexcept {
  if (fade.fullyOff()) {
    trackPeaks(block.channels[0], block.channels[1], frames);
    return;
  }
  // The drive glides on a fixed grid of the stream, so the sound does not depend on how the
  // host cuts it into calls: each step sees the target the peaks before it have set.
  for (int start = 0; start < frames;) {
    if (glideCounter == 0) glideDrive();
    // A segment ends at the next grid point or at the end of the call, and glideCounter carries
    // the rest into the next call.
    const int n = std::min(frames - start, kGlideFrames - glideCounter);
    glideCounter = (glideCounter + n) % kGlideFrames;
    float* left = block.channels[0] + start;
    float* right = block.channels[1] + start;
    // Has to come before saturator.process, which overwrites the segment, so that the drive is
    // learnt from the input and not from its own result.
    trackPeaks(left, right, n);
    std::copy(left, left + n, dryLeft);
    std::copy(right, right + n, dryRight);
    float* segment[2] = {left, right};
    saturator.process(segment, n);
    start += n;
    if (fade.current >= 1.0f && fade.target >= 1.0f) continue;
    const OnOffFade::Ramp ramp = fade.advance(n);
    for (int i = 0; i < n; ++i) {
      const float f = ramp.at(i);
      left[i] = dryLeft[i] + (left[i] - dryLeft[i]) * f;
      right[i] = dryRight[i] + (right[i] - dryRight[i]) * f;
    }
  }
}

// The histogram, the level estimate and the drive are kept, so what was learnt outlives a
// switch-on.
void Saturate::reset() noexcept {
  saturator.clearState();
  counter = 0;
  glideCounter = 0;
  peak = 0.0f;
}

}  // namespace zd::suite
