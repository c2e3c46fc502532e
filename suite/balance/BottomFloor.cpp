// The floor tracker of zd::suite::Bottom: its lengths and the step run once per analysis block.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "suite/balance/Bottom.hpp"
#include "suite/common/FloorTracker.hpp"

namespace zd::suite {

namespace {

// Estimates the noise floor by gathering block powers into short frames, finding runs of frames
// that stay within 3 dB and keeping their lowest levels. Candidates wait in a strict and a loose
// delay line before reaching the minimum rings that longMin and recentLow read; recent maxima skip
// the delay. Reset derives the lengths from the block rate, so it must run again when that rate
// changes.
int32_t atLeastOne(double blocks) noexcept { return std::max<int32_t>(1, static_cast<int32_t>(std::lround(blocks))); }

}  // namespace

void FloorTracker::reset(int32_t blocksPerSecond) noexcept {
  const double b = blocksPerSecond;
  std::fill(std::begin(ringMin), std::end(ringMin), kEmptyMin);
  std::fill(std::begin(ringRecentMin), std::end(ringRecentMin), kEmptyMin);
  std::fill(std::begin(ringRecentMax), std::end(ringRecentMax), kEmptyMax);
  std::fill(std::begin(strictDelay), std::end(strictDelay), kEmptyMin);
  std::fill(std::begin(looseDelay), std::end(looseDelay), kEmptyMin);
  ringIndex = slotCount = 0;
  slotLength = blocksPerSecond;
  slotMin = kEmptyMin;
  recentIndex = recentCount = 0;
  recentLength = atLeastOne(0.25 * b);
  recentMin = kEmptyMin;
  recentMax = kEmptyMax;
  shiftCount = 0;
  shiftLength = recentLength;
  frameLength = atLeastOne(0.025 * b);
  frameCount = 0;
  frameSum = 0.0;
  framePolluted = true;
  stableCount = 0;
  stableLow = kEmptyMin;
  stableHigh = kEmptyMax;
  holdOffLength = atLeastOne(0.06 * b);
  holdOff = holdOffLength;
  longRunLength = 80;
  floorDropped = false;
}

float FloorTracker::longMin() const noexcept {
  return std::min(slotMin, *std::min_element(std::begin(ringMin), std::end(ringMin)));
}

float FloorTracker::recentLow() const noexcept {
  return std::min(recentMin, *std::min_element(std::begin(ringRecentMin), std::end(ringRecentMin)));
}

float FloorTracker::recentHigh() const noexcept {
  return std::max(recentMax, *std::max_element(std::begin(ringRecentMax), std::end(ringRecentMax)));
}

// Silent blocks empty both delay lines, so candidates not yet released are lost, while the rings
// and their counters stand still.
void Bottom::updateDetector(float blockPower, float peak, bool silent) noexcept {
  FloorTracker& t = floor;
  if (silent) {
    std::fill(std::begin(t.strictDelay), std::end(t.strictDelay), FloorTracker::kEmptyMin);
    std::fill(std::begin(t.looseDelay), std::end(t.looseDelay), FloorTracker::kEmptyMin);
    t.framePolluted = true;
    t.stableCount = 0;
    t.holdOff = t.holdOffLength;
    return;
  }
  // Any frame that overlaps the hold-off is marked and thrown away when it completes.
  if (t.holdOff > 0) {
    --t.holdOff;
    t.framePolluted = true;  // the first 60 ms after silence
  }
  const float m = t.longMin();

  t.frameSum += blockPower;
  if (++t.frameCount >= t.frameLength) {
    // The 1e-30 keeps the logarithm finite: zero power reads −300 dB.
    const float level = static_cast<float>(10.0 * std::log10(t.frameSum / t.frameCount + 1e-30));
    if (t.framePolluted) {
      t.stableCount = 0;
    } else {
      t.recentMax = std::max(t.recentMax, level);
      const float low = std::min(t.stableLow, level);
      const float high = std::max(t.stableHigh, level);
      // The whole run must span at most 3 dB, not just neighbouring frames: −60, −58, −57 is a run
      // of three, and −56 then starts a new one.
      if (t.stableCount > 0 && high - low <= 3.0f) {
        ++t.stableCount;
        t.stableLow = low;
        t.stableHigh = high;
      } else {
        t.stableCount = 1;
        t.stableLow = t.stableHigh = level;
      }
      // With m = −50 and peak = −20, a run at −54 counts as dropped and needs 80 frames, about 2
      // s, instead of 6, about 150 ms.
      const bool dropped = m < 999.0f && t.stableLow < m - 3.0f && m <= peak - 20.0f;
      if (t.stableCount >= (dropped ? t.longRunLength : 6)) {
        const float v = std::max(t.stableLow, -100.0f);
        t.strictDelay[0] = std::min(t.strictDelay[0], v);
        // The loose line refuses dropped runs and levels at or below −85 dB, so a gap between the
        // two lines reveals a lower floor.
        if (!dropped && v > -85.0f) t.looseDelay[0] = std::min(t.looseDelay[0], v);
      }
    }
    t.frameSum = 0.0;
    t.frameCount = 0;
    t.framePolluted = false;
  }

  // A candidate leaves on the seventh shift after it entered. This runs before the slots close
  // below, so a released minimum still counts in the slot ending on this block.
  if (++t.shiftCount >= t.shiftLength) {
    t.shiftCount = 0;
    const float o1 = t.strictDelay[FloorTracker::kDelay - 1];
    const float o2 = t.looseDelay[FloorTracker::kDelay - 1];
    // An empty strict slot holds 1000 and cannot set this flag; an empty loose slot beside a real
    // strict minimum can.
    if (o2 - 0.5f > o1 && m > o1) t.floorDropped = true;
    t.slotMin = std::min(t.slotMin, o1);
    t.recentMin = std::min(t.recentMin, o2);
    for (int i = FloorTracker::kDelay - 1; i > 0; --i) {
      t.strictDelay[i] = t.strictDelay[i - 1];
      t.looseDelay[i] = t.looseDelay[i - 1];
    }
    t.strictDelay[0] = t.looseDelay[0] = FloorTracker::kEmptyMin;
  }
  if (++t.slotCount >= t.slotLength) {
    t.slotCount = 0;
    t.ringMin[t.ringIndex] = t.slotMin;
    t.ringIndex = (t.ringIndex + 1) % FloorTracker::kSlots;
    t.slotMin = FloorTracker::kEmptyMin;
  }
  if (++t.recentCount >= t.recentLength) {
    t.recentCount = 0;
    t.ringRecentMin[t.recentIndex] = t.recentMin;
    t.ringRecentMax[t.recentIndex] = t.recentMax;
    t.recentIndex = (t.recentIndex + 1) % FloorTracker::kRecentSlots;
    t.recentMin = FloorTracker::kEmptyMin;
    t.recentMax = FloorTracker::kEmptyMax;
  }
}

}  // namespace zd::suite
