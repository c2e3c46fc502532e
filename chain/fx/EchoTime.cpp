/*
 * Converts the echo settings to seconds, overrides them according to the division mode and free
 * time, then clamps everything into ranges that the echo accepts. No state is kept, so equal
 * arguments give equal timings.
 */
#include "chain/fx/EchoTime.hpp"

#include <cmath>

#include "chain/fx/Echo.hpp"

namespace zd::chain {
namespace {

float clampf(float v, float lo, float hi) noexcept { return std::fmin(hi, std::fmax(lo, v)); }

// Beats per echo for the fixed divisions, modes 2..8.
constexpr float kDivisions[7] = {0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 0.25f, 0.33333334f};

// A short slap when no free time is set.
constexpr double kSlapSeconds = 0.105;

}  // namespace

EchoTiming echoTiming(const Settings& s, int mode, double tempo, double fs, float maximumDelay) noexcept {
  // The owner writes the tempo; one that is not a positive number would make every time NaN.
  const double bpm = std::isfinite(tempo) && tempo > 0.0 ? tempo : kDefaultTempo;
  const double beat = 60.0 / bpm;
  const float freeMs = s[idx::kEchoFreeTime];
  const bool free = freeMs > 0.0f;
  float feedback = s[idx::kEchoFeedback];
  float crossFeed = s[idx::kEchoCrossFeed];
  float balance = s[idx::kEchoInputBalance];
  double left = s[idx::kEchoTimeLeft] * beat;
  double right = s[idx::kEchoTimeRight] * beat;

  if ((mode == 0 && free) || mode == 1) {
    // Free time is in milliseconds and ignores the tempo. The lines below cap the feedback at
    // 0.12, drop the cross-feed and feed both lines fully, whatever the settings ask.
    left = right = free ? 0.001 * freeMs : kSlapSeconds;
    feedback = std::fmin(0.12f, feedback);
    crossFeed = 0.0f;
    balance = 0.5f;
  } else if (mode != 0) {
    // Mode 3 at 120 bpm gives 0.75 * 0.5 = 0.375 s, or 18000 samples at 48 kHz.
    if (mode >= 2 && mode <= 8) left = right = kDivisions[mode - 2] * beat;
    // In these modes a free time does not set the delay; it only raises the feedback to at least
    // 0.18 and fixes the cross-feed at one half.
    if (free) {
      feedback = std::fmax(0.18f, feedback);
      crossFeed = 0.5f;
    }
  }

  EchoTiming t;
  auto samples = [&](double seconds) {
    // The seconds are held first, then the samples, so lines shorter than 2.9 s still get a time
    // within their maximum delay.
    const double held = std::fmin(2.9, std::fmax(0.02, seconds));
    return clampf(static_cast<float>(held * fs), 1.0f, maximumDelay);
  };
  t.leftSamples = samples(left);
  t.rightSamples = samples(right);
  t.feedback = clampf(feedback, 0.0f, 0.9f);
  t.crossFeed = clampf(crossFeed, 0.0f, 1.0f);
  t.balance = clampf(balance, 0.0f, 1.0f);
  return t;
}

// The echo must be prepared first, since its rate and maximum delay scale and limit the result.
void applyEchoTiming(Echo& echo, const Settings& s, int mode, double tempo, bool force) noexcept {
  const EchoTiming t = echoTiming(s, mode, tempo, echo.sampleRate, echo.maximumDelay);
  echo.setTimes(t.leftSamples, t.rightSamples, t.feedback, t.crossFeed, t.balance, force);
}

}  // namespace zd::chain
