/*
 * Pitch estimation from a stereo stream with little work per input frame. feed filters the mono
 * sum, keeps one value in every decimation inputs and calls estimate whenever the window is full,
 * then reuses the newer half, so successive windows overlap by half. The lag limits set by prepare
 * also bound the array indices in estimate, so prepare has to run before feed and again when the
 * rate changes.
 */
#include "dsp/pitch/F0Tracker.hpp"

#include <cmath>
#include <cstring>

namespace zd {
namespace {

// Butterworth Q as the sections were tuned: sin w / (2 Q) = sin w * 0.707106781173095.
constexpr double kButterworthQ = 0.7071067812;
constexpr int kYinWidth = 256;
constexpr double kSilenceMeanSquare = 1e-6;
constexpr double kDipThreshold = 0.15;

}  // namespace

// At 48000 Hz the decimation is 12, the decimated rate 4000 Hz, the cutoff 1000 Hz and the longest
// lag trunc(66.7) = 66.
void F0Tracker::prepare(double sampleRate) noexcept {
  const long dec = std::lround(0.00025 * sampleRate);
  decimation = dec > 1 ? static_cast<int>(dec) : 1;
  decimatedRate = sampleRate / decimation;
  const double cutoff = std::fmin(0.4 * decimatedRate, 1000.0);
  for (Section* s : {&lowPass1, &lowPass2}) {
    designCookbookBiquad(s->coeffs, BiquadType::lowPass, sampleRate, cutoff, kButterworthQ, 0.0);
    s->z1 = 0.0;
    s->z2 = 0.0;
  }
  const int shortest = static_cast<int>(std::trunc(0.002 * decimatedRate));
  const int longest = static_cast<int>(std::trunc(decimatedRate / 60.0));
  minPeriod = shortest > 2 ? shortest : 2;
  // With a lag of at most 255, x[j + tau] reaches index 510 of 512, and normalized, which has 256
  // entries, is not overrun.
  maxPeriod = longest < 255 ? longest : 255;
  phase = 0;
  fill = 0;
  window.fill(0.0f);
  lastF0 = 0.0f;
}

bool F0Tracker::feed(const float* left, const float* right, long frames) noexcept {
  bool accepted = false;
  for (long i = 0; i < frames; ++i) {
    const float mono = (left[i] + right[i]) / 2.0f;
    const float first = static_cast<float>(lowPass1.process(mono));
    const double second = lowPass2.process(first);
    if (++phase < decimation) continue;
    phase = 0;
    window[static_cast<std::size_t>(fill++)] = static_cast<float>(second);
    if (fill == kWindowSize) {
      if (estimate()) accepted = true;
      std::memmove(window.data(), window.data() + kHop, kHop * sizeof(float));
      fill = kHop;
    }
  }
  return accepted;
}

bool F0Tracker::estimate() noexcept {
  const float* x = window.data();
  double power = 0.0;
  for (int j = 0; j < kYinWidth; ++j) power += static_cast<double>(x[j]) * x[j];
  if (power / kYinWidth < kSilenceMeanSquare) return false;

  // d'(tau) for every lag reached; the loop always reaches candidate + 1
  // when candidate < maxPeriod, which the refinement reads.
  std::array<double, kYinWidth> normalized{};
  double runningSum = 0.0;
  int candidate = 0;
  double best = 0.0;
  for (int tau = 1; tau <= maxPeriod; ++tau) {
    double d = 0.0;
    for (int j = 0; j < kYinWidth; ++j) {
      const float diff = x[j] - x[j + tau];
      d += static_cast<double>(diff) * diff;
    }
    runningSum += d;
    // A constant stretch makes every difference zero; the value 1 avoids 0 / 0 and counts as no
    // dip.
    const double value = runningSum != 0.0 ? d * tau / runningSum : 1.0;
    normalized[static_cast<std::size_t>(tau)] = value;
    // Lags below minPeriod are not picked but still feed the running sum that normalises later
    // ones.
    if (tau >= minPeriod && value < kDipThreshold) {
      if (candidate == 0 || value < best) {
        candidate = tau;
        best = value;
      } else if (tau > candidate + 2 && value > best) {
        break;
      }
    }
  }
  if (candidate == 0) return false;

  double period = candidate;
  if (candidate >= 2 && candidate < maxPeriod) {
    const double a = normalized[static_cast<std::size_t>(candidate - 1)];
    const double b = normalized[static_cast<std::size_t>(candidate)];
    const double e = normalized[static_cast<std::size_t>(candidate + 1)];
    const double den = a - 2.0 * b + e;
    // Vertex of the parabola through three points: 0.10, 0.04, 0.06 around lag 20 give 20 + 0.04 /
    // 0.16 = 20.25. A nearly flat triple keeps the whole lag.
    if (std::fabs(den) > 1e-9) period = candidate + (a - e) / (2.0 * den);
  }
  const float f0 = static_cast<float>(decimatedRate / period);
  lastF0 = f0;
  return f0 > 55.0f && f0 < 550.0f;
}

}  // namespace zd
