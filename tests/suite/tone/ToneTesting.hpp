#pragma once
// Helpers of the tune tests: an independent frequency reading of a tone, white noise, and the
// lag at which two signals correlate best.
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace tonetest {

// The mean frequency of a tone over x[from, to): rising zero crossings, each placed by linear
// interpolation, counted over the span between the first and the last one. Over a few hundred
// periods this reads a clean tone to a small fraction of a cent.
inline double zeroCrossingHz(const std::vector<float>& x, std::size_t from, std::size_t to, double fs) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t n = from + 1; n < to && n < x.size(); ++n) {
    if (x[n - 1] < 0.0f && x[n] >= 0.0f) {
      const double t = static_cast<double>(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings >= 2 ? (crossings - 1) * fs / (last - first) : 0.0;
}

// The fundamental of a periodic signal over x[from, to), searched between minHz and maxHz: the
// shortest lag whose squared difference sum comes within 10 % of the deepest one (so a period
// is never mistaken for two), refined by a parabola through its neighbours. For signals whose
// zero crossings do not mark the period, such as a grain-shifted tone.
inline double periodHz(const std::vector<float>& x, std::size_t from, std::size_t to, double fs, double minHz,
                       double maxHz) {
  const int shortest = static_cast<int>(std::floor(fs / maxHz));
  const int longest = static_cast<int>(std::ceil(fs / minHz));
  std::vector<double> d(static_cast<std::size_t>(longest) + 2, 0.0);
  double deepest = 1e300;
  for (int lag = shortest - 1; lag <= longest + 1; ++lag) {
    double sum = 0.0;
    for (std::size_t n = from; n + static_cast<std::size_t>(longest) + 1 < to; ++n) {
      const double e = static_cast<double>(x[n]) - x[n + static_cast<std::size_t>(lag)];
      sum += e * e;
    }
    d[static_cast<std::size_t>(lag)] = sum;
    if (lag >= shortest && lag <= longest) deepest = std::min(deepest, sum);
  }
  int lag = shortest;
  while (lag < longest && d[static_cast<std::size_t>(lag)] > 1.1 * deepest + 1e-12) ++lag;
  while (lag < longest && d[static_cast<std::size_t>(lag) + 1] < d[static_cast<std::size_t>(lag)]) ++lag;
  const double a = d[static_cast<std::size_t>(lag) - 1], b = d[static_cast<std::size_t>(lag)],
               c = d[static_cast<std::size_t>(lag) + 1];
  const double den = a - 2.0 * b + c;
  const double refined = lag + (den > 0.0 ? 0.5 * (a - c) / den : 0.0);
  return fs / refined;
}

// A tone of harmonics 1 .. 20 at amplitudes 1 / k, peaking near amplitude.
inline std::vector<float> harmonicTone(double hz, double amplitude, std::size_t frames, double fs) {
  std::vector<float> x(frames);
  for (std::size_t n = 0; n < frames; ++n) {
    double v = 0.0;
    for (int k = 1; k <= 20; ++k) v += std::sin(2.0 * M_PI * k * hz * static_cast<double>(n) / fs) / k;
    x[n] = static_cast<float>(amplitude * v / 1.8);
  }
  return x;
}

inline double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

inline std::vector<float> whiteNoise(std::size_t frames, unsigned seed, float amplitude = 0.25f) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  std::vector<float> x(frames);
  for (float& v : x) v = dist(gen);
  return x;
}

// The lag in [0, maxLag] at which sum over n of y[n + lag] x[n] is largest, over n in [from, to).
inline int bestLag(const std::vector<float>& x, const std::vector<float>& y, std::size_t from, std::size_t to,
                   int maxLag) {
  int best = 0;
  double bestSum = -1e300;
  for (int lag = 0; lag <= maxLag; ++lag) {
    double sum = 0.0;
    for (std::size_t n = from; n < to && n + static_cast<std::size_t>(lag) < y.size(); ++n) {
      sum += static_cast<double>(y[n + static_cast<std::size_t>(lag)]) * x[n];
    }
    if (sum > bestSum) {
      bestSum = sum;
      best = lag;
    }
  }
  return best;
}

}  // namespace tonetest
