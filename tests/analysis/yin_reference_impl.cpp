/*
 * Estimates pitch from how little a window differs from itself shifted by each lag. One pass
 * normalises the difference sums into scratch, a second picks a lag from them, and a parabola
 * refines it. Sums accumulate serially in double, so reordering the additions can change the
 * resulting bits.
 */
#include "tests/analysis/yin_reference_impl.hpp"

#include <algorithm>
#include <cmath>

namespace zd::analysis::test {

// Frozen copy; do not tune. yinPitch must give exactly these bits.
void yinPitchReference(const std::vector<float>& signal, std::int64_t start, int window, int minLag, int maxLag,
                       std::vector<float>& scratch, double rate, float& f0, float& aperiodicity) {
  f0 = 0.0f;
  aperiodicity = 1.0f;
  const auto size = static_cast<std::int64_t>(signal.size());
  // The furthest sample read is start + window + maxLag - 1, so this stops with two samples to
  // spare; scratch stays untouched.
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
    // Sums of 4 then 2 give d[1] = 1 and d[2] = 2 * 2 / 6 = 0.67; the floor keeps silence from
    // dividing by zero.
    d[tau] = static_cast<float>(tau * diff / std::max(1e-20, running));
  }

  const int first = std::max(0, minLag);
  int tau = -1;
  for (int t = first; t <= maxLag - 1; ++t) {
    if (d[t] < 0.15f) {
      // Walks on to the dip's bottom: 0.14, 0.10, 0.12 selects 0.10.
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
  // A lag at the range's edge gets no refinement, so f0 stays 0.
  if (!(minLag < tau && tau < maxLag - 1)) {
    aperiodicity = tau < 1 ? 1.0f : d[tau];
    return;
  }
  const double a = d[tau - 1];
  const double b = d[tau];
  const double c = d[tau + 1];
  const double m = a - 2.0 * b + c;
  double shift = 0.0;
  // Neighbours 0.2 and 0.14 around 0.1 shift the lag by 0.21, towards the lower one.
  if (std::fabs(m) > 1e-12) shift = std::clamp(0.5 * (a - c) / m, -1.0, 1.0);
  f0 = static_cast<float>(rate / (tau + shift));
  aperiodicity = d[tau];
}

void yinDifferencesReference(const float* x, int window, int maxLag, std::vector<double>& diff) {
  diff.assign(static_cast<std::size_t>(std::max(maxLag, 0)) + 1, 0.0);
  for (int tau = 1; tau <= maxLag; ++tau) {
    const float* y = x + tau;
    double sum = 0.0;
    for (int i = 0; i < window; ++i) {
      const double e = static_cast<double>(x[i]) - y[i];
      sum += e * e;
    }
    diff[static_cast<std::size_t>(tau)] = sum;
  }
}

}  // namespace zd::analysis::test
