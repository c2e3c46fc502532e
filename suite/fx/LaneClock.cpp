/*
 * Turns a running quarter-note clock into positions in bars, lanes and rate periods. placeOnLane
 * updates the caller's position and bar start and returns a LanePlace; stepState and ratePhase
 * only read that, and laneHash maps an id to a repeatable value. The caller keeps the clock and
 * bar start between calls, as nothing is stored here.
 */
#include "suite/fx/LaneClock.hpp"

#include <algorithm>
#include <cmath>

namespace zd::suite {

namespace {

// a mod b in 0..b-1 for any sign of a.
int64_t floorMod(int64_t a, int64_t b) noexcept {
  const int64_t r = a % b;
  return r < 0 ? r + b : r;
}

}  // namespace

LanePlace placeOnLane(double& position, double& barStart, int32_t beatsPerBar, int32_t beatUnit,
                      int laneLength) noexcept {
  double p;
  if (std::isnan(position) || std::fabs(position) > 1e9) {
    position = 0.0;
    barStart = 0.0;
    p = 1e-9;
  } else {
    p = position + 1e-9;  // a clock exactly on a boundary counts as past it
  }
  LanePlace place;
  // In 6/8 this is 6 * 4 / 8 = 3 quarter notes.
  const double e = static_cast<double>(beatsPerBar) * 4.0 / static_cast<double>(beatUnit);
  place.barLength = e;
  double f = p - barStart;
  if (e <= f) {
    barStart += e;
    f = p - barStart;
  }
  if (barStart > p || e <= f) {  // more than one bar away: jump there
    barStart = std::floor(p / e) * e;
    f = p - barStart;
  }
  place.inBar = f;
  // Rounds to the nearest bar, because repeated additions can leave barStart slightly off a
  // multiple.
  const int64_t j = static_cast<int64_t>(std::floor(barStart / e + 0.5));
  place.bar = j;

  double lanePos;
  switch (laneLength) {
    case 0: {  // each half bar is a cycle
      const double half = 0.5 * e;
      const double h = std::floor(f / half);
      place.cycle = static_cast<int64_t>(h) + 2 * j;
      lanePos = (f - half * h) / half;
      break;
    }
    case 1:
      place.cycle = j;
      lanePos = f / e;
      break;
    default: {
      const int64_t bars = laneLength == 2 ? 2 : 4;
      // Bar 5 of a four-bar lane is b = 1 in cycle 1; bar -1 is b = 3 in cycle -1.
      const int64_t b = floorMod(j, bars);
      place.cycle = (j - b) / bars;
      lanePos = (f / e + static_cast<double>(b)) / static_cast<double>(bars);
      break;
    }
  }
  place.lanePos = lanePos;
  // The cap keeps the step index at 15 even at the lane's end.
  place.stepPos = std::min(16.0 * std::clamp(lanePos, 0.0, 1.0), 15.999);
  place.step = static_cast<int32_t>(place.stepPos);
  return place;
}

StepState stepState(float on, float steps, const LanePlace& place) noexcept {
  StepState s;
  if (!(on >= 0.5f)) return s;
  const double whole = std::trunc(static_cast<double>(steps));
  const int64_t bits = std::fabs(whole) < 9e18 ? static_cast<int64_t>(whole) : 0;  // the cast is defined
  const uint32_t pattern = static_cast<uint32_t>(bits) & 0xFFFFu;
  if (pattern == 0) {
    s.active = true;
    return s;
  }
  s.hasPattern = true;
  const int step = place.step;
  if ((pattern & (1u << step)) == 0) return s;
  s.active = true;
  int start = step;
  while (start > 0 && (pattern & (1u << (start - 1))) != 0) --start;
  int end = step;
  while (end < 15 && (pattern & (1u << (end + 1))) != 0) ++end;
  // With steps 4 to 6 set and stepPos 5.5, the fraction is 1.5 / 3 = 0.5.
  s.runFraction = std::clamp((place.stepPos - start) / static_cast<double>(end - start + 1), 0.0, 1.0);
  // Adding the cycle gives the same run a new id on each pass.
  s.runId = start + 16 * place.cycle;
  return s;
}

RatePhase ratePhase(int rate, const LanePlace& place) noexcept {
  RatePhase r;
  const double e = place.barLength;
  const double f = place.inBar;
  if (rate <= 2) {
    const int64_t bars = rate <= 0 ? 4 : (rate == 1 ? 2 : 1);
    const int64_t v = floorMod(place.bar, bars);
    r.id = (place.bar - v) / bars;
    r.phase = (f / e + static_cast<double>(v)) / static_cast<double>(bars);
    return r;
  }
  double q;
  switch (rate) {
    case 3: q = 0.5 * e; break;
    case 4: q = 1.0; break;
    case 5: q = 0.5; break;
    case 6: q = 1.0 / 3.0; break;
    default: q = 0.25; break;
  }
  // For 1/8T at 1.5 quarters, 4.5 periods have passed: n = 4 and phase 0.5.
  const double n = std::floor(f / q);
  r.phase = (f - n * q) / q;
  r.id = 64 * place.bar + static_cast<int64_t>(n);
  return r;
}

float laneHash(int64_t id, uint32_t stream) noexcept {
  uint32_t x = static_cast<uint32_t>(id) * 2654435761u + stream;
  x ^= x >> 16;
  x *= 2146121005u;
  x ^= x >> 15;
  x *= 2221713035u;
  // The mixed value fits 24 bits, so it converts to float exactly and stays below 1.
  return static_cast<float>((x >> 8) ^ (x >> 24)) * (1.0f / 16777216.0f);
}

}  // namespace zd::suite
