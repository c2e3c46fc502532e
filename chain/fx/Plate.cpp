#include "chain/fx/Plate.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zd::chain {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Element lengths at the reference rate, in the order of Plate::Element. The two modulated
// allpasses keep their scaled length unrounded; they are read between samples.
constexpr int32_t kLengths[Plate::elementCount] = {142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163};
// The modulated lines hold their length plus 16 samples of excursion.
constexpr int32_t kModulatedCapacity[2] = {688, 924};
constexpr double kLargestSize = 1.5;

constexpr float kInputDiffusion[4] = {0.75f, 0.75f, 0.625f, 0.625f};
constexpr float kModulatedDiffusion = 0.7f;
constexpr float kOutputGain = 0.6f;

// Output taps: the line each reads and its delay at the reference rate. The first three of
// each side are added, the other four subtracted.
struct Tap {
  Plate::Element line;
  int32_t reference;
};
constexpr Tap kTaps[Plate::kTapCount] = {
    {Plate::rightDelay1, 266},   {Plate::rightDelay1, 2974}, {Plate::rightDelay2, 1996},
    {Plate::rightAllpass2, 1913}, {Plate::leftDelay1, 1990}, {Plate::leftAllpass2, 187},
    {Plate::leftDelay2, 1066},   {Plate::leftDelay1, 353},   {Plate::leftDelay1, 3627},
    {Plate::leftDelay2, 2673},   {Plate::leftAllpass2, 1228}, {Plate::rightDelay1, 2111},
    {Plate::rightAllpass2, 335}, {Plate::rightDelay2, 121}};
constexpr int kTapsPerSide = 7;
constexpr int kAddedTaps = 3;

// 672 + 4453 + 1800 + 3720 samples at the reference rate, in seconds per unit of size.
constexpr double kHalfLoopPerSize = 0.3576828735593562;

int32_t scaled(int32_t reference, double g) noexcept {
  return std::max<int32_t>(2, static_cast<int32_t>(std::lround(reference * g)));
}

float clampf(float v, float lo, float hi) noexcept { return std::fmin(hi, std::fmax(lo, v)); }

// An allpass on its line: stores v = x - c d, gives d + c v. Each element reads its line before
// writing to it, so a length of n samples is the line's delay n - 1.
inline float allpass(DelayRing& line, int32_t length, float c, float x) noexcept {
  const float d = line.read(length - 1);
  const float v = x - c * d;
  line.write(v);
  return d + c * v;
}

inline float delay(DelayRing& line, int32_t length, float x) noexcept {
  const float d = line.read(length - 1);
  line.write(x);
  return d;
}

// The modulated allpass runs the opposite sign convention: v = x + 0.7 d, out d - 0.7 v.
inline float modulatedAllpass(DelayRing& line, float d, float x) noexcept {
  float delayed;
  if (d >= 2.0f) {
    delayed = line.cubicHalfOut(d - 1.0f);
  } else if (d >= 1.0f) {
    delayed = line.linear(d - 1.0f);
  } else {
    delayed = line.read(0);
  }
  const float v = x + kModulatedDiffusion * delayed;
  line.write(v);
  return delayed - kModulatedDiffusion * v;
}

}  // namespace

void Plate::prepare(double fs) {
  sampleRate = fs;
  for (int e = 0; e < elementCount; ++e) {
    const bool modulated = e == leftModulated || e == rightModulated;
    const int32_t reference = modulated ? kModulatedCapacity[e == leftModulated ? 0 : 1] : kLengths[e];
    lines[static_cast<size_t>(e)].prepare(std::lround(kLargestSize * reference * fs / kReferenceRate) +
                                          (modulated ? 12 : 8));
  }
  preDelayLine.prepare(static_cast<int64_t>(0.2 * fs) + 12);
  lfoIncrement = static_cast<float>(2.0 * std::numbers::pi * 0.9 / fs);
  decayTime = 1.5f;
  size = -1.0f;
  setSize(1.0f);
  dampingCoefficient = static_cast<float>(std::exp(-31243.756754031965 / fs));  // 0.35 at the reference rate
  preDelay = static_cast<int32_t>(std::min(0.02 * fs, 0.19 * fs));
  clear();
}

void Plate::fitDecay() noexcept {
  decayGain = static_cast<float>(std::sqrt(std::pow(10.0, -3.0 * halfLoopTime / decayTime)));
  decayDiffusion = clampf(decayGain + 0.15f, 0.25f, 0.5f);
}

void Plate::setSize(float wanted) noexcept {
  const float s = clampf(wanted, 0.5f, 1.5f);
  if (std::fabs(s - size) < 0.0001f) return;
  size = s;
  scale = sampleRate * s / kReferenceRate;
  halfLoopTime = kHalfLoopPerSize * s;
  for (int e = 0; e < elementCount; ++e) lengths[static_cast<size_t>(e)] = scaled(kLengths[e], scale);
  for (int t = 0; t < kTapCount; ++t) taps[static_cast<size_t>(t)] = scaled(kTaps[t].reference, scale);
  leftBase = static_cast<float>(kLengths[leftModulated] * scale);
  rightBase = static_cast<float>(kLengths[rightModulated] * scale);
  excursion = static_cast<float>(16.0 * sampleRate / kReferenceRate);
  if (decayTime > 0.0f) {
    decayTime = clampf(decayTime, 0.2f, 8.0f);
    decayGain = static_cast<float>(std::sqrt(std::pow(10.0, -1.0730486206780685 * s / decayTime)));
    decayDiffusion = clampf(decayGain + 0.15f, 0.25f, 0.5f);
  }
  clear();
}

void Plate::setPlate(float newSize, float decaySeconds, float preDelayMs, float damping) noexcept {
  setSize(newSize);
  decayTime = clampf(decaySeconds, 0.2f, 8.0f);
  fitDecay();
  const double samples = std::clamp(static_cast<double>(preDelayMs) * 0.001 * sampleRate, 0.0, 0.19 * sampleRate);
  preDelay = static_cast<int32_t>(samples);
  const float d = clampf(damping, 0.0f, 0.95f);
  dampingCoefficient = d == 0.0f ? 0.0f : static_cast<float>(std::exp(std::log(d) * kReferenceRate / sampleRate));
}

void Plate::clear() noexcept {
  for (DelayRing& line : lines) line.clear();
  preDelayLine.clear();
  dampLeft = dampRight = 0.0f;
  tankLeft = tankRight = 0.0f;
  lfoPhase = 0.0f;
}

void Plate::releaseLines() noexcept {
  for (DelayRing& line : lines) line.release();
  preDelayLine.release();
}

void Plate::process(float& outLeft, float& outRight, float in) noexcept {
  preDelayLine.write(in);
  float x = preDelayLine.read(preDelay);
  for (int k = 0; k < 4; ++k) x = allpass(lines[static_cast<size_t>(k)], lengths[static_cast<size_t>(k)], kInputDiffusion[k], x);

  lfoPhase += lfoIncrement;
  if (lfoPhase > kTwoPi) lfoPhase -= kTwoPi;
  const float s = std::sin(lfoPhase);
  const float c = std::cos(lfoPhase);
  const float fromRight = tankRight;
  const float fromLeft = tankLeft;

  float l = modulatedAllpass(lines[leftModulated], leftBase + excursion * s, x + decayGain * fromRight);
  l = delay(lines[leftDelay1], lengths[leftDelay1], l);
  dampLeft = l + (dampLeft - l) * dampingCoefficient;
  l = allpass(lines[leftAllpass2], lengths[leftAllpass2], decayDiffusion, dampLeft * decayGain);
  tankLeft = delay(lines[leftDelay2], lengths[leftDelay2], l);

  float r = modulatedAllpass(lines[rightModulated], rightBase + excursion * c, x + decayGain * fromLeft);
  r = delay(lines[rightDelay1], lengths[rightDelay1], r);
  dampRight = r + (dampRight - r) * dampingCoefficient;
  r = allpass(lines[rightAllpass2], lengths[rightAllpass2], decayDiffusion, dampRight * decayGain);
  tankRight = delay(lines[rightDelay2], lengths[rightDelay2], r);

  // Taps count back from each line's newest sample.
  float sums[2] = {0.0f, 0.0f};
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k < kTapsPerSide; ++k) {
      const int t = side * kTapsPerSide + k;
      const float v = lines[kTaps[t].line].read(taps[static_cast<size_t>(t)]);
      sums[side] += k < kAddedTaps ? v : -v;
    }
  }
  outLeft = kOutputGain * sums[0];
  outRight = kOutputGain * sums[1];
}

}  // namespace zd::chain
