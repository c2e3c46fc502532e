/*
 * Fits an all-pole predictor to audio and uses one to fill a gap. A model comes from windowed
 * autocorrelation sums, which a caller can gather over several stretches before solving, or in one
 * call for a single stretch. The gap filler takes the finished coefficients and solves a banded
 * least-squares system in a flat scratch vector.
 */
#include "zuzo/measure/LinearPrediction.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace zd::prep {

void addAutocorrelation(const float* x, std::int64_t n, int order, std::vector<double>& r) {
  // Resizing keeps sums already in r and sets only new lags to 0, which is what lets several calls
  // accumulate.
  r.resize(static_cast<std::size_t>(order) + 1, 0.0);
  if (n <= 0) return;
  const auto length = static_cast<std::size_t>(n);
  std::vector<double> w(length);
  for (std::size_t k = 0; k < length; ++k) {
    // The half-sample offset makes the window symmetric and nowhere 0: a length of 4 gives about
    // 0.146, 0.854, 0.854, 0.146.
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(k) + 0.5) /
                                             static_cast<double>(length));
    w[k] = hann * x[k];
  }
  for (int lag = 0; lag <= order; ++lag) {
    double sum = 0.0;
    for (std::size_t k = static_cast<std::size_t>(lag); k < length; ++k) sum += w[k] * w[k - static_cast<std::size_t>(lag)];
    r[static_cast<std::size_t>(lag)] += sum;
  }
}

void predictionFromAutocorrelation(std::vector<double>& r, int order, std::vector<double>& a) {
  a.assign(static_cast<std::size_t>(order) + 1, 0.0);
  a[0] = 1.0;
  // Silence or too few lags leave a = 1, 0, 0 and so on, and the division by error below never
  // sees 0.
  if (order <= 0 || r.size() < static_cast<std::size_t>(order) + 1 || !(r[0] > 1e-30)) return;
  // A whisper of white noise keeps the recursion well conditioned on pure tones.
  r[0] *= 1.0 + 1e-9;
  std::vector<double> previous(static_cast<std::size_t>(order) + 1);
  double error = r[0];
  for (int i = 1; i <= order; ++i) {
    double acc = r[static_cast<std::size_t>(i)];
    for (int j = 1; j < i; ++j) acc += a[static_cast<std::size_t>(j)] * r[static_cast<std::size_t>(i - j)];
    // The reflection coefficient cancels what the shorter model leaves at lag i. With r = {1,
    // 0.5}, k is -0.5, the error falls to 0.75 and the next sample is predicted as half the last.
    const double k = -acc / error;
    const double nextError = error * (1.0 - k * k);
    // Stops before a is touched, so the model found so far stays whole and the higher coefficients
    // remain 0; a NaN ends it too.
    if (!(nextError > r[0] * 1e-12)) break;
    // The update reads the old coefficients from both ends, so they must be saved before any is
    // overwritten.
    std::copy(a.begin(), a.begin() + i, previous.begin());
    for (int j = 1; j < i; ++j) {
      a[static_cast<std::size_t>(j)] = previous[static_cast<std::size_t>(j)] + k * previous[static_cast<std::size_t>(i - j)];
    }
    a[static_cast<std::size_t>(i)] = k;
    error = nextError;
  }
}

void predictionCoefficients(const float* x, std::int64_t n, int order, std::vector<double>& a,
                            std::vector<double>& scratch) {
  scratch.assign(static_cast<std::size_t>(std::max(order, 0)) + 1, 0.0);
  // A stretch of no more than twice the order is not analysed; its zero autocorrelation yields the
  // model that predicts nothing.
  if (order > 0 && n > 2 * static_cast<std::int64_t>(order)) addAutocorrelation(x, n, order, scratch);
  predictionFromAutocorrelation(scratch, std::max(order, 0), a);
}

void fillGap(std::vector<double>& x, std::int64_t begin, std::int64_t end, const std::vector<double>& a,
             std::vector<double>& scratch) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  const std::int64_t g = end - begin;
  const int p = static_cast<int>(a.size()) - 1;
  if (g <= 0 || p < 0) return;
  const auto at = [&](std::int64_t i) { return i >= 0 && i < n ? x[static_cast<std::size_t>(i)] : 0.0; };
  // The prediction errors e[t] = sum_k a[k] x[t - k] for t in [begin, end + p) are least
  // where M u = v, M[i][j] = sum_k a[k] a[k + |i - j|] (banded, p wide) and v the pull of
  // the samples held; M is solved by its banded Cholesky factor.
  const auto width = static_cast<std::size_t>(p) + 1;
  const auto rows = static_cast<std::size_t>(g);
  // One block holds the p + 1 lags of a with itself, then the factor's band row by row, then v.
  // The zeros matter, as ra and v are built up by adding.
  scratch.assign(width + rows * width + rows, 0.0);
  double* ra = scratch.data();
  for (int lag = 0; lag <= p; ++lag) {
    for (int k = 0; k + lag <= p; ++k) ra[lag] += a[static_cast<std::size_t>(k)] * a[static_cast<std::size_t>(k + lag)];
  }
  double* factor = ra + width;            // factor[i * width + d]: L[i][i - d]
  double* v = factor + rows * width;
  // Runs p samples past the gap because those errors still depend on gap samples; this ties the
  // fill to the sound after it.
  for (std::int64_t t = begin; t < end + p; ++t) {
    double held = 0.0;
    for (int k = 0; k <= p; ++k) {
      const std::int64_t m = t - k;
      if (m < begin || m >= end) held += a[static_cast<std::size_t>(k)] * at(m);
    }
    for (int k = 0; k <= p; ++k) {
      const std::int64_t m = t - k;
      if (m >= begin && m < end) v[static_cast<std::size_t>(m - begin)] -= a[static_cast<std::size_t>(k)] * held;
    }
  }
  for (std::size_t i = 0; i < rows; ++i) {
    // Entries more than p from the diagonal are 0, so each row starts at most p columns back and
    // the cost grows with the gap's length, not its cube.
    const std::size_t first = i >= static_cast<std::size_t>(p) ? i - static_cast<std::size_t>(p) : 0;
    for (std::size_t j = first; j <= i; ++j) {
      double sum = ra[i - j];
      const std::size_t from = std::max(first, j >= static_cast<std::size_t>(p) ? j - static_cast<std::size_t>(p) : 0);
      for (std::size_t k = from; k < j; ++k) sum -= factor[i * width + (i - k)] * factor[j * width + (j - k)];
      if (j == i) {
        // The floor keeps the pivot above 0 when rounding eats up the sum, so the root and the
        // divisions by it stay valid.
        factor[i * width] = std::sqrt(std::max(sum, ra[0] * 1e-12 + 1e-300));
      } else {
        factor[i * width + (i - j)] = sum / factor[j * width];
      }
    }
  }
  // Forwards through L, then backwards through its transpose, into the gap.
  for (std::size_t i = 0; i < rows; ++i) {
    double sum = v[i];
    const std::size_t first = i >= static_cast<std::size_t>(p) ? i - static_cast<std::size_t>(p) : 0;
    for (std::size_t k = first; k < i; ++k) sum -= factor[i * width + (i - k)] * v[k];
    // Overwrites v in place: the rows above already hold solved values, and the rows below still
    // hold the right-hand side.
    v[i] = sum / factor[i * width];
  }
  for (std::size_t i = rows; i-- > 0;) {
    double sum = v[i];
    // The transpose is read down column i of the factor, at most p rows below the diagonal.
    for (std::size_t k = i + 1; k < std::min(rows, i + width); ++k) sum -= factor[k * width + (k - i)] * v[k];
    v[i] = sum / factor[i * width];
  }
  // Written straight to x without a range check, so the gap must lie inside x.
  for (std::size_t i = 0; i < rows; ++i) x[static_cast<std::size_t>(begin) + i] = v[i];
}

}  // namespace zd::prep
