#include "zuzo/measure/LinearPrediction.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace zd::prep {

void predictionCoefficients(const float* x, std::int64_t n, int order, std::vector<double>& a,
                            std::vector<double>& scratch) {
  a.assign(static_cast<std::size_t>(order) + 1, 0.0);
  a[0] = 1.0;
  if (order <= 0 || n <= 2 * static_cast<std::int64_t>(order)) return;

  // The windowed stretch, then its autocorrelation behind it in the same scratch.
  const auto length = static_cast<std::size_t>(n);
  scratch.resize(length + 2 * (static_cast<std::size_t>(order) + 1));
  double* w = scratch.data();
  for (std::size_t k = 0; k < length; ++k) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(k) + 0.5) /
                                             static_cast<double>(length));
    w[k] = hann * x[k];
  }
  double* r = w + length;
  for (int lag = 0; lag <= order; ++lag) {
    double sum = 0.0;
    for (std::size_t k = static_cast<std::size_t>(lag); k < length; ++k) sum += w[k] * w[k - static_cast<std::size_t>(lag)];
    r[lag] = sum;
  }
  if (!(r[0] > 1e-30)) return;
  // A whisper of white noise keeps the recursion well conditioned on pure tones.
  r[0] *= 1.0 + 1e-9;

  double* previous = r + order + 1;
  double error = r[0];
  for (int i = 1; i <= order; ++i) {
    double acc = r[i];
    for (int j = 1; j < i; ++j) acc += a[static_cast<std::size_t>(j)] * r[i - j];
    const double k = -acc / error;
    const double nextError = error * (1.0 - k * k);
    if (!(nextError > r[0] * 1e-12)) break;
    std::copy(a.begin(), a.begin() + i, previous);
    for (int j = 1; j < i; ++j) a[static_cast<std::size_t>(j)] = previous[j] + k * previous[i - j];
    a[static_cast<std::size_t>(i)] = k;
    error = nextError;
  }
}

}  // namespace zd::prep
