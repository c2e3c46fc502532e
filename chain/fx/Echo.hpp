#pragma once
// The two time effects of the chain's FX sends. zd::chain::Echo is a stereo tempo echo: two
// lines whose times glide, a band-limiting filter pair and a soft clipper in the feedback
// path, cross-feed for ping-pong repeats and a balance of the input between the lines.
// zd::chain::Adt doubles the voice: two short, slowly modulated delays of the send,
// band-limited and spread across the stereo field.
//
// Threads: one owner thread. The prepares allocate; every other call allocates and locks
// nothing.
#include "dsp/DelayRing.hpp"
#include "dsp/filters/BiquadSection.hpp"

namespace zd::chain {

class Echo {
 public:
  // Lines for maxSeconds, filters at 300 Hz and min(0.4995 fs, 5000) Hz, times, feedback,
  // cross-feed and balance 0.
  void prepare(double sampleRate, float maxSeconds);
  // Redesigns both copies of both feedback filters; their states are kept.
  void setFilters(float highPassHz, float lowPassHz) noexcept;
  // Target times in samples (held to 1 .. maximum delay), feedback 0..0.9, cross-feed 0..1,
  // balance 0..1; force makes the current times jump to the targets.
  void setTimes(float leftSamples, float rightSamples, float feedback, float crossFeed, float balance,
                bool force) noexcept;
  // Lines, indices and filter states back to 0; the current times stay.
  void clear() noexcept;
  void process(float& outLeft, float& outRight, float in) noexcept;
  void releaseLines() noexcept;

  double sampleRate = 48000.0;
  DelayRing lines[2];
  BiquadSection highPass[2];
  BiquadSection lowPass[2];
  float maximumDelay = 0.0f;  // samples
  float targetTime[2] = {0.0f, 0.0f};
  float currentTime[2] = {0.0f, 0.0f};
  float timeGlide = 0.0f;  // per sample
  float feedback = 0.0f;
  float crossFeed = 0.0f;  // share of each line's feedback taken from the other line
  float balance = 0.0f;    // input split between the lines, 0.5 feeds both fully
};

class Adt {
 public:
  // Lines, filters, LFO phases and increments, delays and depths; lines and states zeroed.
  void prepare(double sampleRate);
  // Lines and filter states back to 0.
  void clear() noexcept;
  void process(float& outLeft, float& outRight, float in) noexcept;

  double sampleRate = 48000.0;
  DelayRing lines[2];
  BiquadSection highPass[2];
  BiquadSection lowPass[2];
  float phase[2] = {0.0f, 1.7f};  // radians
  float increment[2] = {0.0f, 0.0f};
  float baseDelay[2] = {0.0f, 0.0f};  // samples
  float depth[2] = {0.0f, 0.0f};      // samples
  float width = 0.0f;                 // 0 both voices on both sides .. 1 voice 1 left, voice 2 right
};

}  // namespace zd::chain
