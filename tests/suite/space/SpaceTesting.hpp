#pragma once
// Helpers of the space and modulation module tests: seeded noise, a module run over a stereo
// buffer in calls of up to 256 frames, frequency by zero crossings, octave-band filters and the
// decay time of an impulse response by Schroeder's backward integration.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "suite/RackTesting.hpp"
#include "dsp/filters/Biquad.hpp"

namespace spacetest {

inline std::vector<float> noise(std::size_t frames, unsigned seed, float amplitude = 0.3f) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  std::vector<float> x(frames);
  for (float& v : x) v = dist(gen);
  return x;
}

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(std::size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
  Stereo(std::vector<float> l, std::vector<float> r) : left(std::move(l)), right(std::move(r)) {}
  std::size_t size() const { return left.size(); }
};

// Runs module.process over [from, to) of the buffer in calls of `call` frames.
template <class Module>
void run(Module& module, Stereo& s, std::size_t from, std::size_t to, int call = 256) {
  for (std::size_t at = from; at < to; at += static_cast<std::size_t>(call)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(call), to - at));
    zd::AudioBlock block = racktest::blockAt(s.left, s.right, at);
    module.process(block, n);
  }
}

// Frequency of a steady tone from its upward zero crossings (linearly interpolated).
inline double zeroCrossingHz(const float* x, std::size_t n, double fs) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
      if (first < 0.0) first = t;
      last = t;
      ++count;
    }
  }
  return count > 1 ? (count - 1) * fs / (last - first) : 0.0;
}

// A second-order Butterworth section by the textbook bilinear design.
inline zd::BiquadCoeffs butterworth(bool highPass, double f, double fs) {
  const double w = 2.0 * M_PI * f / fs, alpha = std::sin(w) / (2.0 * M_SQRT1_2), c = std::cos(w), a0 = 1.0 + alpha;
  zd::BiquadCoeffs q;
  q.b0 = q.b2 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
  q.b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
  q.a1 = -2.0 * c / a0;
  q.a2 = (1.0 - alpha) / a0;
  return q;
}

// The octave band around centre: two high-pass sections at centre / sqrt 2, two low-pass
// sections at centre × sqrt 2.
inline std::vector<double> octaveBand(const std::vector<float>& x, double centre, double fs) {
  const zd::BiquadCoeffs sections[4] = {butterworth(true, centre * M_SQRT1_2, fs), butterworth(true, centre * M_SQRT1_2, fs),
                                        butterworth(false, centre * M_SQRT2, fs), butterworth(false, centre * M_SQRT2, fs)};
  std::vector<double> y(x.begin(), x.end());
  for (const zd::BiquadCoeffs& q : sections) {
    double s1 = 0.0, s2 = 0.0;
    for (double& v : y) {
      const double out = q.b0 * v + s1;
      s1 = q.b1 * v - q.a1 * out + s2;
      s2 = q.b2 * v - q.a2 * out;
      v = out;
    }
  }
  return y;
}

// T60 from the -5..-25 dB stretch of the Schroeder curve of h (a straight-line fit).
inline double schroederT60(const std::vector<double>& h, double fs) {
  std::vector<double> tail(h.size());
  double sum = 0.0;
  for (std::size_t i = h.size(); i-- > 0;) {
    sum += h[i] * h[i];
    tail[i] = sum;
  }
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  long n = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const double db = 10.0 * std::log10(tail[i] / tail[0] + 1e-300);
    if (db > -5.0 || db < -25.0) continue;
    const double t = static_cast<double>(i) / fs;
    sx += t;
    sy += db;
    sxx += t * t;
    sxy += t * db;
    ++n;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return -60.0 / slope;
}

}  // namespace spacetest
