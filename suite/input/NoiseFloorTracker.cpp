/*
 * Estimates the level of steady background noise from a series of block levels. update filters out
 * silent and jumping blocks, keeps minima of the rest, and moves the estimate towards the result
 * of floor. restart and forget clear separate halves of the state, so a user can refill the minima
 * while keeping a settled estimate.
 */
#include "suite/input/NoiseFloorTracker.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace zd::suite {

namespace {
// Marks an empty slot: it never wins a minimum, so unfilled slots need no count.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kStableDb = 4.0f;
constexpr float kFloorMarginDb = 1.0f;
constexpr float kPeakFallDb = 0.002f;
constexpr float kVoiceClearanceDb = 15.0f;
}  // namespace

void NoiseFloorTracker::restart(const FloorRule& r) noexcept {
  rule = r;
  std::fill(std::begin(ring), std::end(ring), kInf);
  candidate = kInf;
  ringIndex = 0;
  slotCounter = 0;
  stableBlocks = 0;
}

void NoiseFloorTracker::forget() noexcept {
  estimate = -120.0f;
  peakFollower = -200.0f;
  previousLevel = -200.0f;
  decided = false;
}

float NoiseFloorTracker::floor() const noexcept {
  float lowest = candidate;
  for (float m : ring) lowest = std::min(lowest, m);
  return lowest + kFloorMarginDb;
}

NoiseFloorTracker::Outcome NoiseFloorTracker::update(float level, bool voiceKnown, float voiceLevel) noexcept {
  const float previous = previousLevel;
  // Stored before the silence check, so the first block after silence is compared with the silent
  // level.
  previousLevel = level;
  if (level < kSilentDb) return Outcome::silent;

  if (std::fabs(level - previous) <= kStableDb) {
    candidate = std::min(candidate, level);
    ++stableBlocks;
    if (++slotCounter >= rule.slotLength) {
      ring[ringIndex] = candidate;
      ringIndex = (ringIndex + 1) % kRingSlots;
      candidate = kInf;
      slotCounter = 0;
    }
  }
  const float fl = floor();
  peakFollower = level > peakFollower ? level : peakFollower - kPeakFallDb;

  if (!decided) {
    // Under the hiss rule, 5 stable blocks are enough when the peak is more than 12 dB over the
    // floor; otherwise it takes 80. Waiting for stable blocks also keeps an infinite floor out of
    // the estimate.
    const bool waits = stableBlocks < rule.quickBlocks ||
                       (stableBlocks < rule.slowBlocks && peakFollower - fl <= rule.quickMargin);
    if (waits) return Outcome::waiting;
    estimate = fl;
    decided = true;
    return Outcome::settled;
  }
  if (fl < estimate) {
    // From -60 dB with a floor of -70 dB, the next blocks give -65 and -67.5 dB.
    estimate += (fl - estimate) * 0.5f;
  } else if (stableBlocks >= kRingSlots * rule.slotLength &&
             (!rule.voiceHoldsRise || !voiceKnown || fl < voiceLevel - kVoiceClearanceDb)) {
    estimate = std::min(estimate + rule.riseStep, fl);
  }
  return Outcome::settled;
}

}  // namespace zd::suite
