#pragma once
// What the listen card works out apart from drawing: which overview points each pixel
// column of the waveform covers, bar and ride-line sizes, the seek time under the pointer,
// the time texts, and the order in which a click starts or moves playback.
#include <algorithm>
#include <vector>

#include "zuzo/Playback.hpp"

namespace zd::ui {

// Overview points [begin, end) that one column covers.
struct PointRange {
  int begin = 0;
  int end = 0;
};

inline constexpr float kWavePanelHeight = 128.0f;  // units
inline constexpr float kLaneHalfScale = 28.0f;     // bar half-height of a full envelope, units
inline constexpr float kRideReach = 30.0f;         // units the ride line moves at +-12 dB
inline constexpr float kRideLimitDb = 12.0f;
inline constexpr float kMinBarHalfHeight = 0.5f;   // pixels; thinner bars are not drawn

// Pixel columns of a panel `width` px wide: the width less 4 units each side, at least 1.
int waveColumnCount(float width, float zoom);

// Points of column j of n over m points: from j m / n to max((j + 1) m / n, begin + 1),
// at most m, so each column covers at least one point when there are fewer points than
// columns.
PointRange columnPoints(int j, int n, int m);
// The ride line's point at column j spans two columns: up to (j + 2) m / n.
PointRange ridePoints(int j, int n, int m);

// The column boundaries j m / n for j = 0 .. n + 1 (at most m), found without a division
// per column: column j covers [B[j], max(B[j + 1], B[j] + 1)), its ride point reaches B[j + 2].
void columnBoundaries(int n, int m, std::vector<int>& boundaries);

// The points every curve of the overview holds (its count, but never past a curve's end).
int usablePoints(const prep::WaveOverview& overview);

// max(0, the largest value in the range).
float columnPeak(const std::vector<float>& values, PointRange range);
// Half-height of a bar for an envelope value: min(e, 1) times the scale.
inline float barHalfHeight(float envelope, float scale) { return std::min(envelope, 1.0f) * scale; }
// The value of largest magnitude in the range (the first of equals); 0 for an empty range.
float largestRide(const std::vector<float>& values, PointRange range);
// How far above the top lane's centre the ride line runs for a gain: +-12 dB reach +-30 units.
inline float rideOffset(float gainDb, float zoom) {
  return kRideReach * zoom * std::clamp(gainDb / kRideLimitDb, -1.0f, 1.0f);
}

// Seconds under the pointer at x on n columns starting at x0.
double seekTime(float mouseX, float x0, int columns, double durationSeconds);

// "m:ss.s" of max(0, seconds).
void formatClock(double seconds, char (&text)[32]);
// "position / length".
void formatPlayTime(double positionSeconds, double lengthSeconds, char (&text)[80]);

// What the card writes to the runner's playback controls for a start or jump at `seconds`:
// while playing only the jump, so the source stays; when stopped the last source (the source
// when it was the source, else the prepared take), then the jump, then play, in this order,
// so the player never starts on another source or position.
template <class Controls>
void playFrom(Controls& controls, bool playing, int lastSource, double seconds) {
  if (playing) {
    controls.seekSeconds.store(std::max(seconds, 0.0));
    return;
  }
  controls.requestedSource.store(lastSource == 1 ? 1 : 0);
  controls.seekSeconds.store(seconds);
  controls.playing.store(true);
}

}  // namespace zd::ui
