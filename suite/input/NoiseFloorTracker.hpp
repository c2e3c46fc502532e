#pragma once
// zd::suite::NoiseFloorTracker: the noise-floor rule that the voice meter, the gate and every
// hiss band share, fed one level per analysis block. Stable blocks (within 4 dB of the one
// before) feed a candidate minimum; every slot of stable blocks commits it to a ring of ten,
// and the floor is the lowest of the ring and the candidate plus 1 dB. The estimate settles
// once enough stable blocks were seen (sooner when the peak stands clear of the floor), then
// falls halfway to a lower floor at once and rises only slowly, after ten slots.
//
// A plain value owned by its user, on the rack's thread; update never allocates.
#include <cstdint>

namespace zd::suite {

// What differs between the users of the rule.
struct FloorRule {
  int32_t slotLength;     // stable blocks per committed minimum
  int32_t quickBlocks;    // stable blocks that settle when the peak stands quickMargin clear
  float quickMargin;      // dB of peak over floor for the quick decision
  int32_t slowBlocks;     // stable blocks that settle in any case
  float riseStep;         // most dB per block the settled estimate rises
  bool voiceHoldsRise;    // a rise waits until the floor sits 15 dB under a known voice
};

// The voice meter and the gate (20 ms blocks) and a hiss band (100 ms blocks).
inline constexpr FloorRule kVoiceFloorRule{50, 25, 22.0f, 400, 0.06f, true};
inline constexpr FloorRule kHissFloorRule{10, 5, 12.0f, 80, 0.3f, false};

struct NoiseFloorTracker {
  static constexpr int kRingSlots = 10;
  static constexpr float kSilentDb = -110.0f;  // blocks under this change nothing

  FloorRule rule = kVoiceFloorRule;
  float ring[kRingSlots] = {};  // committed minima, dB
  float candidate = 0.0f;       // lowest stable level since the last commit
  int32_t ringIndex = 0;
  int32_t slotCounter = 0;
  int32_t stableBlocks = 0;
  float peakFollower = -200.0f;  // dB
  float previousLevel = -200.0f; // dB
  float estimate = -120.0f;      // the settled floor E, dB
  bool decided = false;

  enum class Outcome {
    silent,   // under -110 dB: only the previous level followed
    waiting,  // not settled yet
    settled,  // settled, on this block or before
  };

  // Empties the ring and the counters under a rule; the peak, the previous level, the estimate
  // and the decision stay.
  void restart(const FloorRule& r) noexcept;
  // Back to the construction state of the estimate, the peak and the previous level.
  void forget() noexcept;
  // One block's level (dB). voiceKnown and voiceLevel are the user's voice figures, read only
  // by a rule whose voice holds the rise.
  Outcome update(float level, bool voiceKnown, float voiceLevel) noexcept;
  // The current floor: the lowest committed minimum or candidate plus 1 dB.
  float floor() const noexcept;
};

}  // namespace zd::suite
