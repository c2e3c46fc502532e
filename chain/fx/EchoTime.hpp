#pragma once
// The echo timing rule: the settings' echo values, the echo division mode of the control
// record and the engine's tempo give the echo's two target times, its feedback, cross-feed
// and balance. A pure function, so the engine's update and the fitting's measures share it.
#include "chain/Settings.hpp"

namespace zd::chain {

class Echo;

struct EchoTiming {
  float leftSamples = 1.0f;  // target times, 1 .. the echo's maximum delay
  float rightSamples = 1.0f;
  float feedback = 0.0f;   // 0..0.9
  float crossFeed = 0.0f;  // 0..1
  float balance = 0.5f;    // 0..1
};

// The tempo the engine starts with, and the one a tempo that is not a positive number stands for.
inline constexpr double kDefaultTempo = 90.0;

// Mode 0 follows the settings' beats (or the free time when set), 1 the free time alone
// (105 ms without one), 2..8 a fixed division of the beat on both lines (1/2, 3/4, 1, 3/2,
// 2, 1/4, 1/3 beat), any other the settings' beats. Times are held to 0.02..2.9 s.
EchoTiming echoTiming(const Settings& settings, int divisionMode, double tempo, double sampleRate,
                      float maximumDelaySamples) noexcept;

// echoTiming for the echo's own rate and maximum delay, written into the echo.
void applyEchoTiming(Echo& echo, const Settings& settings, int divisionMode, double tempo, bool force) noexcept;

}  // namespace zd::chain
