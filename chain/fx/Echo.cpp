/*
 * Turns a mono send into stereo repeats (Echo) or two detuned voices (Adt), one sample per call.
 * Echo reads both lines first, filters and clips what it read, then writes the input plus the
 * cross-mixed feedback back, so a repeat passes the filters once more on each trip round. Adt has
 * no feedback: it writes first, reads at a sine-modulated delay and filters the result. Both need
 * prepare before process, because it sizes the lines and derives the rate-dependent coefficients.
 */
#include "chain/fx/Echo.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/filters/Biquad.hpp"

namespace zd::chain {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr double kEchoQ = 0.6;
constexpr double kAdtQ = 0.7071;

// fmax and fmin return the other operand when one is NaN, so a NaN input comes out as lo.
float clampf(float v, float lo, float hi) noexcept { return std::fmin(hi, std::fmax(lo, v)); }

void design(BiquadSection& s, unsigned type, double fs, double hz, double q) noexcept {
  designCookbookBiquad(s.coeffs, type, fs, hz, q, 0.0);
}

// Holds every fed-back sample below 1 in magnitude, linear up to 0.5.
inline float softClip(float v) noexcept {
  const float a = std::fabs(v);
  if (a < 0.5f) return v;
  // The curve leaves 0.5 with slope 1, so there is no corner there, and flattens toward 1: an
  // input of 1.5 gives over = 1 and 0.5 + 1/3 = 0.833.
  const float over = a - 0.5f;
  const float y = 0.5f + over / (2.0f * over + 1.0f);
  return v < 0.0f ? -y : y;
}

// The line at `time` samples, read before this sample's write: the newest sample in the line
// is already one sample old.
inline float readEcho(const DelayRing& line, float time) noexcept {
  if (time >= 2.0f) return line.cubicHalfOut(time - 1.0f);
  if (time >= 1.0f) return line.linear(time - 1.0f);
  // Reached while the gliding time is still below one sample, as after prepare, which starts it at
  // 0.
  return line.read(0);
}

inline float band(BiquadSection& hp, BiquadSection& lp, float x) noexcept {
  const float high = static_cast<float>(hp.process(x));
  return static_cast<float>(lp.process(high));
}

}  // namespace

void Echo::prepare(double fs, float maxSeconds) {
  sampleRate = fs;
  const int64_t longest = static_cast<int64_t>(static_cast<double>(maxSeconds) * fs);
  for (DelayRing& line : lines) line.prepare(longest + 12);
  // Eight samples less than the length asked of the lines, which leaves room for the interpolated
  // reads around the longest time.
  maximumDelay = static_cast<float>(longest + 4);
  timeGlide = static_cast<float>(1.0 - std::exp(-8.3333333 / fs));  // 120 ms
  for (int k = 0; k < 2; ++k) {
    design(highPass[k], BiquadType::highPass, fs, 300.0, kEchoQ);
    design(lowPass[k], BiquadType::lowPass, fs, std::min(0.4995 * fs, 5000.0), kEchoQ);
    targetTime[k] = currentTime[k] = 0.0f;
  }
  feedback = crossFeed = balance = 0.0f;
  clear();
}

void Echo::setFilters(float highPassHz, float lowPassHz) noexcept {
  for (int k = 0; k < 2; ++k) {
    design(highPass[k], BiquadType::highPass, sampleRate, highPassHz, kEchoQ);
    design(lowPass[k], BiquadType::lowPass, sampleRate, lowPassHz, kEchoQ);
  }
}

void Echo::setTimes(float leftSamples, float rightSamples, float newFeedback, float newCrossFeed,
                    float newBalance, bool force) noexcept {
  targetTime[0] = clampf(leftSamples, 1.0f, maximumDelay);
  targetTime[1] = clampf(rightSamples, 1.0f, maximumDelay);
  // Without force the read point slides to the new time, which bends the pitch of the repeats on
  // the way.
  if (force) {
    currentTime[0] = targetTime[0];
    currentTime[1] = targetTime[1];
  }
  // The clipped returns stay below 1 and the cross-feed weights sum to 1, so with this cap
  // feedback adds less than 0.9 to what a line is fed.
  feedback = clampf(newFeedback, 0.0f, 0.9f);
  crossFeed = clampf(newCrossFeed, 0.0f, 1.0f);
  balance = clampf(newBalance, 0.0f, 1.0f);
}

void Echo::clear() noexcept {
  for (int k = 0; k < 2; ++k) {
    lines[k].clear();
    highPass[k].z1 = highPass[k].z2 = 0.0;
    lowPass[k].z1 = lowPass[k].z2 = 0.0;
  }
}

void Echo::releaseLines() noexcept {
  for (DelayRing& line : lines) line.release();
}

void Echo::process(float& outLeft, float& outRight, float in) noexcept {
  for (int k = 0; k < 2; ++k) currentTime[k] += (targetTime[k] - currentTime[k]) * timeGlide;
  // Both lines are read before either is written, so the cross-feed treats the two sides alike.
  const float h = readEcho(lines[0], currentTime[0]);
  const float w = readEcho(lines[1], currentTime[1]);
  const float fedLeft = softClip(band(highPass[0], lowPass[0], h));
  const float fedRight = softClip(band(highPass[1], lowPass[1], w));
  const float b = balance, c = crossFeed, f = feedback;
  // Balance 0.5 gives both lines gain 1; 0.25 gives the left 0.5 and the right 1; 0 feeds the
  // right line alone.
  const float toLeft = 2.0f * b < 1.0f ? 2.0f * b : 1.0f;
  const float toRight = 2.0f - 2.0f * b < 1.0f ? 2.0f - 2.0f * b : 1.0f;
  lines[0].write(toLeft * in + (c * fedRight + (1.0f - c) * fedLeft) * f);
  lines[1].write(toRight * in + (c * fedLeft + (1.0f - c) * fedRight) * f);
  // The output is taken ahead of the filters and clipper, so the first repeat is heard unfiltered.
  outLeft = h;
  outRight = w;
}

void Adt::prepare(double fs) {
  sampleRate = fs;
  const double increments[2] = {0.31, 0.43};  // Hz
  const double bases[2] = {0.0125, 0.0185};   // s
  const double depths[2] = {0.00028, 0.00034};
  for (int k = 0; k < 2; ++k) {
    // The longest modulated delay is 18.5 + 0.34 ms, well inside these 40 ms.
    lines[k].prepare(static_cast<int64_t>(0.04 * fs) + 12);
    design(highPass[k], BiquadType::highPass, fs, 220.0, kAdtQ);
    design(lowPass[k], BiquadType::lowPass, fs, std::min(0.45 * fs, 9000.0), kAdtQ);
    increment[k] = static_cast<float>(2.0 * std::numbers::pi * increments[k] / fs);
    baseDelay[k] = static_cast<float>(bases[k] * fs);
    depth[k] = static_cast<float>(depths[k] * fs);
  }
  phase[0] = 0.0f;
  // The offset start and the unequal rates keep the two voices from bending in step.
  phase[1] = 1.7f;
  clear();
}

void Adt::clear() noexcept {
  for (int k = 0; k < 2; ++k) {
    lines[k].clear();
    highPass[k].z1 = highPass[k].z2 = 0.0;
    lowPass[k].z1 = lowPass[k].z2 = 0.0;
  }
}

void Adt::process(float& outLeft, float& outRight, float in) noexcept {
  float voice[2];
  for (int k = 0; k < 2; ++k) {
    phase[k] += increment[k];
    // One subtraction is enough because an increment is a tiny fraction of a turn.
    if (phase[k] > kTwoPi) phase[k] -= kTwoPi;
    lines[k].write(in);
    // This sample is already in the line, as its delay 0.
    const float d = baseDelay[k] + depth[k] * std::sin(phase[k]);
    // At 48 kHz the first voice's delay swings about 600 samples by 13.4, so the cubic read serves
    // ordinary rates and the other branches cover delays under one sample.
    float read;
    if (d >= 1.0f) {
      read = lines[k].cubicHalfOut(d);
    } else if (d >= 0.0f) {
      read = lines[k].linear(d);
    } else {
      read = in;
    }
    voice[k] = band(highPass[k], lowPass[k], read);
  }
  // Width 1 gives c = 0.5, so p goes left only and q right only; width 0 puts half of each on both
  // sides. The two gains on a side sum to 1 at any width.
  const float p = voice[0], q = voice[1], c = width * 0.5f;
  outLeft = (0.5f - c) * q + (0.5f + c) * p;
  outRight = (0.5f + c) * q + (0.5f - c) * p;
}

}  // namespace zd::chain
