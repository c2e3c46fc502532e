#include "analysis/AnalyzerHelpers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zd::analysis {

void decimate(const float* samples, std::int64_t count, int factor, std::vector<float>& out) {
  if (count < 0) count = 0;
  if (factor <= 1) {
    out.assign(samples, samples + count);
    return;
  }
  const int taps = 8 * factor + 1;
  const int centre = 4 * factor;
  const double fc = 0.42 / factor;
  const double pi = std::numbers::pi;
  std::vector<double> h(static_cast<std::size_t>(taps));
  double sum = 0.0;
  for (int j = 0; j < taps; ++j) {
    const int t = j - centre;
    const double ideal = t == 0 ? 2.0 * fc : std::sin(2.0 * pi * fc * t) / (pi * t);
    const double window = 0.42 - 0.5 * std::cos(2.0 * pi * j / (8.0 * factor)) +
                          0.08 * std::cos(4.0 * pi * j / (8.0 * factor));
    h[static_cast<std::size_t>(j)] = ideal * window;
    sum += h[static_cast<std::size_t>(j)];
  }
  for (double& v : h) v /= sum;

  const std::int64_t n = count / factor;
  out.assign(static_cast<std::size_t>(n), 0.0f);
  for (std::int64_t i = 0; i < n; ++i) {
    // out[i] = sum_j h[j] x[factor i + centre - j]; samples outside the input are zero.
    const std::int64_t top = factor * i + centre;
    int jFirst = 0;
    int jLast = taps - 1;
    if (top >= count) jFirst = static_cast<int>(top - (count - 1));
    if (top - jLast < 0) jLast = static_cast<int>(top);
    double acc = 0.0;
    const float* x = samples + top;
    for (int j = jFirst; j <= jLast; ++j) acc += h[static_cast<std::size_t>(j)] * x[-j];
    out[static_cast<std::size_t>(i)] = static_cast<float>(acc);
  }
}

void yinPitch(const std::vector<float>& signal, std::int64_t start, int window, int minLag, int maxLag,
              std::vector<float>& scratch, double rate, float& f0, float& aperiodicity) {
  f0 = 0.0f;
  aperiodicity = 1.0f;
  const auto size = static_cast<std::int64_t>(signal.size());
  if (start < 0 || window < 1 || maxLag < 1 || start + window + maxLag + 1 >= size) return;
  const float* x = signal.data() + start;
  double energy = 0.0;
  for (int i = 0; i < window; ++i) energy += static_cast<double>(x[i]) * x[i];
  if (energy < window * 1e-10) return;

  if (scratch.size() < static_cast<std::size_t>(maxLag) + 2) scratch.resize(static_cast<std::size_t>(maxLag) + 2);
  float* d = scratch.data();
  d[0] = 1.0f;
  double running = 0.0;
  for (int tau = 1; tau <= maxLag; ++tau) {
    const float* y = x + tau;
    double diff = 0.0;
    for (int i = 0; i < window; ++i) {
      const double e = static_cast<double>(x[i]) - y[i];
      diff += e * e;
    }
    running += diff;
    d[tau] = static_cast<float>(tau * diff / std::max(1e-20, running));
  }

  const int first = std::max(0, minLag);
  int tau = -1;
  for (int t = first; t <= maxLag - 1; ++t) {
    if (d[t] < 0.15f) {
      tau = t;
      while (tau + 1 < maxLag && d[tau] > d[tau + 1]) ++tau;
      break;
    }
  }
  if (tau < 0) {
    for (int t = first; t <= maxLag - 1; ++t) {
      if (tau < 0 || d[t] < d[tau]) tau = t;
    }
  }
  if (tau < 0) return;  // empty lag range
  if (!(minLag < tau && tau < maxLag - 1)) {
    aperiodicity = tau < 1 ? 1.0f : d[tau];
    return;
  }
  const double a = d[tau - 1];
  const double b = d[tau];
  const double c = d[tau + 1];
  const double m = a - 2.0 * b + c;
  double shift = 0.0;
  if (std::fabs(m) > 1e-12) shift = std::clamp(0.5 * (a - c) / m, -1.0, 1.0);
  f0 = static_cast<float>(rate / (tau + shift));
  aperiodicity = d[tau];
}

float percentileTruncated(float* values, std::size_t n, double fraction) noexcept {
  if (n == 0) return 0.0f;
  const double at = fraction * static_cast<double>(n - 1);
  std::size_t k = 0;
  if (at > 0.0) k = std::min(n - 1, static_cast<std::size_t>(at));
  std::nth_element(values, values + k, values + n);
  return values[k];
}

float percentile(std::vector<float>& values, float percent) noexcept {
  return percentileTruncated(values, static_cast<double>(percent) / 100.0);
}

}  // namespace zd::analysis
