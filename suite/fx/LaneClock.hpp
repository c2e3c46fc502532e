#pragma once
// The vocal FX lane's beat arithmetic: where the clock stands in its bar and its 16-step lane,
// which effects a step pattern makes active, the phase of a rate period and the lane's hash.
// Plain functions over plain values; nothing here allocates.
#include <cstdint>

namespace zd::suite {

// Where the lane stands at one control update.
struct LanePlace {
  double barLength = 4.0;  // E, quarter notes
  double inBar = 0.0;      // F, quarter notes since the bar's start
  int64_t bar = 0;         // J
  int64_t cycle = 0;       // lane cycles since the clock's start
  double lanePos = 0.0;    // 0..1 across the lane
  double stepPos = 0.0;    // 0 .. 15.999
  int32_t step = 0;        // 0..15
};

// Restarts a clock that is not a number or beyond ±1e9 quarter notes, walks barStart to the bar
// that holds the clock and places the clock in a lane of `laneLength` (0 "1/2 bar", 1 "1 bar",
// 2 "2 bars", 3 "4 bars").
LanePlace placeOnLane(double& position, double& barStart, int32_t beatsPerBar, int32_t beatUnit,
                      int laneLength) noexcept;

// One effect's state on the current step.
struct StepState {
  bool active = false;
  bool hasPattern = false;
  double runFraction = 0.0;  // through the run of set steps that holds the current step
  int64_t runId = 0;         // the run's first step + 16 × lane cycle
};

// `on` below 0.5: inactive. A steps value whose low 16 bits are 0: active everywhere, no pattern.
StepState stepState(float on, float steps, const LanePlace& place) noexcept;

struct RatePhase {
  double phase = 0.0;  // 0..1 through the period
  int64_t id = 0;      // the period's index
};

// The rate list of the auto filters and the auto fade: "4 bars", "2 bars", "1 bar", "1/2 bar",
// "1/4", "1/8", "1/8T", "1/16" (index 7 and above the last).
RatePhase ratePhase(int rate, const LanePlace& place) noexcept;

// A value in 0..1 fixed by a period id and a stream number.
float laneHash(int64_t id, uint32_t stream) noexcept;

}  // namespace zd::suite
