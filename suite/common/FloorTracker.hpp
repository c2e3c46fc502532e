#pragma once
// zd::suite::FloorTracker: the low-end module's noise floor of the voice band level, kept as
// minima of steady 25 ms frames in 1-second and quarter-second slots, delayed by 1.75 s so
// that a voice's own quiet moments are not taken for the floor. B is the number of analysis
// blocks (16 samples) per second. Empty slots hold 1000 (minima) and −1000 (maxima); 999 or
// more means no minimum is known. A plain value; the step is zd::suite::Bottom::updateDetector.
#include <cstdint>

namespace zd::suite {

struct FloorTracker {
  static constexpr int kSlots = 12;
  static constexpr int kRecentSlots = 8;
  static constexpr int kDelay = 7;
  static constexpr float kEmptyMin = 1000.0f;
  static constexpr float kEmptyMax = -1000.0f;

  float ringMin[kSlots];
  int32_t ringIndex = 0;
  int32_t slotCount = 0;
  int32_t slotLength = 3000;
  float slotMin = kEmptyMin;

  float ringRecentMin[kRecentSlots];
  float ringRecentMax[kRecentSlots];
  int32_t recentIndex = 0;
  int32_t recentCount = 0;
  int32_t recentLength = 750;
  float recentMin = kEmptyMin;
  float recentMax = kEmptyMax;

  float strictDelay[kDelay];
  float looseDelay[kDelay];
  int32_t shiftCount = 0;
  int32_t shiftLength = 750;

  int32_t frameLength = 75;
  int32_t frameCount = 0;
  double frameSum = 0.0;
  bool framePolluted = true;
  int32_t stableCount = 0;
  float stableLow = kEmptyMin;
  float stableHigh = kEmptyMax;

  int32_t holdOff = 180;
  int32_t holdOffLength = 180;
  int32_t longRunLength = 80;
  bool floorDropped = false;

  FloorTracker() noexcept { reset(3000); }

  // Lengths for B blocks per second, everything emptied.
  void reset(int32_t blocksPerSecond) noexcept;

  float longMin() const noexcept;    // min(ringMin, slotMin)
  float recentLow() const noexcept;  // min(ringRecentMin, recentMin)
  float recentHigh() const noexcept; // max(ringRecentMax, recentMax)
};

}  // namespace zd::suite
