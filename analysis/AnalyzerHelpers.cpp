#include "analysis/AnalyzerHelpers.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zd::analysis {

void decimate(const float* samples, std::int64_t count, int factor, std::vector<float>& out,
              const FrameSplit* split) {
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
  const FrameWork outputs = [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t i = begin; i < end; ++i) {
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
  };
  constexpr std::int64_t kOutputsAChunk = 1 << 15;
  if (split != nullptr && *split) {
    (*split)(n, kOutputsAChunk, outputs);
  } else {
    outputs(0, n);
  }
}

namespace {

// The YIN difference d(tau) = sum_i (x[i] - x[i + tau])^2 is summed serially
// over i for every lag, and those rounding steps are the result. The loops
// below keep each lag's own serial sum and only run neighbouring lags side by
// side in the lanes of a vector (lane-wise double subtract, multiply and add,
// never fused), so every loop gives the same bits as one sum per lag, and the
// speed is set by the arithmetic instead of the latency of one chain of adds.
//
// Each loop fills diff[j] = d(1 + j) for j = 0..maxLag - 1 from a double copy
// x of the window and the lags after it. It may also fill up to kLagPad - 1
// values past the last lag, reading up to kLagPad - 1 values past x[window +
// maxLag - 1]; both arrays are padded for it.
using DifferenceLoop = void (*)(const double* x, int window, int maxLag, double* diff);

constexpr int kLagPad = 8;

// Lags per pass over the window in the portable loop: independent sums that
// hide the add latency.
constexpr int kPortableLags = 4;

void differencesPortable(const double* x, int window, int maxLag, double* diff) {
  for (int tau0 = 1; tau0 <= maxLag; tau0 += kPortableLags) {
    double acc[kPortableLags] = {};
    const double* y = x + tau0;
    for (int i = 0; i < window; ++i) {
      for (int k = 0; k < kPortableLags; ++k) {
        const double e = x[i] - y[i + k];
        acc[k] += e * e;
      }
    }
    for (int k = 0; k < kPortableLags; ++k) diff[tau0 - 1 + k] = acc[k];
  }
}

#if defined(__x86_64__) || defined(__SSE2__)

// K vectors of two lags each, lags tau0 .. tau0 + 2K - 1 (y = x + tau0).
template <int K>
void lagBlockSse2(const double* x, const double* y, int window, double* out) {
  __m128d acc[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) acc[k] = _mm_setzero_pd();
  for (int i = 0; i < window; ++i) {
    const __m128d xi = _mm_set1_pd(x[i]);
    // Hidden from the optimiser, which would otherwise keep loads for the next
    // iterations in registers and spill the sums.
    const double* yi = y + i;
    asm("" : "+r"(yi));
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      const __m128d e = _mm_sub_pd(xi, _mm_loadu_pd(yi + 2 * k));
      acc[k] = _mm_add_pd(acc[k], _mm_mul_pd(e, e));
    }
  }
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) _mm_storeu_pd(out + 2 * k, acc[k]);
}

void differencesSse2(const double* x, int window, int maxLag, double* diff) {
  constexpr int kLanes = 2;
  constexpr int kVectors = 8;
  int tau0 = 1;
  for (; tau0 + kLanes * kVectors - 1 <= maxLag; tau0 += kLanes * kVectors) {
    lagBlockSse2<kVectors>(x, x + tau0, window, diff + tau0 - 1);
  }
  const int rest = (maxLag - tau0 + 1 + kLanes - 1) / kLanes;
  double* out = diff + tau0 - 1;
  const double* y = x + tau0;
  switch (rest) {
    case 8: lagBlockSse2<8>(x, y, window, out); break;
    case 7: lagBlockSse2<7>(x, y, window, out); break;
    case 6: lagBlockSse2<6>(x, y, window, out); break;
    case 5: lagBlockSse2<5>(x, y, window, out); break;
    case 4: lagBlockSse2<4>(x, y, window, out); break;
    case 3: lagBlockSse2<3>(x, y, window, out); break;
    case 2: lagBlockSse2<2>(x, y, window, out); break;
    case 1: lagBlockSse2<1>(x, y, window, out); break;
    default: break;
  }
}

// The same with four lags per vector. The target enables AVX2 only (not FMA),
// and the build contracts nothing, so each lane still rounds after the
// multiply and after the add.
template <int K>
[[gnu::target("avx2")]] void lagBlockAvx2(const double* x, const double* y, int window, double* out) {
  __m256d acc[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) acc[k] = _mm256_setzero_pd();
  for (int i = 0; i < window; ++i) {
    const __m256d xi = _mm256_broadcast_sd(x + i);
    const double* yi = y + i;
    asm("" : "+r"(yi));
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      const __m256d e = _mm256_sub_pd(xi, _mm256_loadu_pd(yi + 4 * k));
      acc[k] = _mm256_add_pd(acc[k], _mm256_mul_pd(e, e));
    }
  }
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) _mm256_storeu_pd(out + 4 * k, acc[k]);
}

[[gnu::target("avx2")]] void differencesAvx2(const double* x, int window, int maxLag, double* diff) {
  constexpr int kLanes = 4;
  constexpr int kVectors = 8;
  int tau0 = 1;
  for (; tau0 + kLanes * kVectors - 1 <= maxLag; tau0 += kLanes * kVectors) {
    lagBlockAvx2<kVectors>(x, x + tau0, window, diff + tau0 - 1);
  }
  const int rest = (maxLag - tau0 + 1 + kLanes - 1) / kLanes;
  double* out = diff + tau0 - 1;
  const double* y = x + tau0;
  switch (rest) {
    case 8: lagBlockAvx2<8>(x, y, window, out); break;
    case 7: lagBlockAvx2<7>(x, y, window, out); break;
    case 6: lagBlockAvx2<6>(x, y, window, out); break;
    case 5: lagBlockAvx2<5>(x, y, window, out); break;
    case 4: lagBlockAvx2<4>(x, y, window, out); break;
    case 3: lagBlockAvx2<3>(x, y, window, out); break;
    case 2: lagBlockAvx2<2>(x, y, window, out); break;
    case 1: lagBlockAvx2<1>(x, y, window, out); break;
    default: break;
  }
}

bool hasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif

DifferenceLoop loopFor(detail::YinLoop loop) noexcept {
  switch (loop) {
    case detail::YinLoop::Portable:
      return differencesPortable;
#if defined(__x86_64__) || defined(__SSE2__)
    case detail::YinLoop::Sse2:
      return differencesSse2;
    case detail::YinLoop::Avx2:
      return hasAvx2() ? differencesAvx2 : nullptr;
#endif
    default:
      return nullptr;
  }
}

DifferenceLoop fastestLoop() noexcept {
  for (detail::YinLoop loop : {detail::YinLoop::Avx2, detail::YinLoop::Sse2}) {
    if (DifferenceLoop f = loopFor(loop)) return f;
  }
  return differencesPortable;
}

std::atomic<DifferenceLoop> gForcedLoop{nullptr};

DifferenceLoop currentLoop() noexcept {
  if (DifferenceLoop forced = gForcedLoop.load(std::memory_order_relaxed)) return forced;
  static const DifferenceLoop fastest = fastestLoop();
  return fastest;
}

// Room for the window copy and the differences of a window of this many
// values and lags.
std::size_t differenceRoom(int window, int maxLag) noexcept {
  return static_cast<std::size_t>(window) + 2 * static_cast<std::size_t>(maxLag) + 2 * kLagPad;
}

// d(tau) for tau = 1..maxLag from x[0 .. window + maxLag - 1] under the loop in
// force, using room (differenceRoom doubles); returns where d(1) stands.
const double* differences(const float* x, int window, int maxLag, double* room) {
  // The window and its lags as doubles (exact), zero-padded for the loops.
  const std::size_t span = static_cast<std::size_t>(window) + static_cast<std::size_t>(maxLag);
  for (std::size_t i = 0; i < span; ++i) room[i] = x[i];
  std::fill(room + span, room + span + kLagPad, 0.0);
  double* diff = room + span + kLagPad;
  currentLoop()(room, window, maxLag, diff);
  return diff;
}

// Doubles on the stack for differences(): enough for a signal up to about
// 57 kHz (the callers decimate to about 12 kHz).
constexpr std::size_t kStackDoubles = 4096;

}  // namespace

bool detail::useYinLoop(YinLoop loop) noexcept {
  if (loop == YinLoop::Automatic) {
    gForcedLoop.store(nullptr, std::memory_order_relaxed);
    return true;
  }
  DifferenceLoop f = loopFor(loop);
  if (f == nullptr) return false;
  gForcedLoop.store(f, std::memory_order_relaxed);
  return true;
}

void detail::yinDifferences(const float* x, int window, int maxLag, std::vector<double>& diff) {
  diff.assign(static_cast<std::size_t>(std::max(maxLag, 0)) + 1, 0.0);
  if (window < 1 || maxLag < 1) return;
  std::vector<double> room(differenceRoom(window, maxLag));
  const double* d = differences(x, window, maxLag, room.data());
  std::copy(d, d + maxLag, diff.begin() + 1);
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

  // The heap serves only windows far beyond the callers' sizes.
  alignas(32) double onStack[kStackDoubles];
  std::vector<double> onHeap;
  double* room = onStack;
  if (differenceRoom(window, maxLag) > kStackDoubles) {
    onHeap.resize(differenceRoom(window, maxLag));
    room = onHeap.data();
  }
  const double* diff = differences(x, window, maxLag, room);

  d[0] = 1.0f;
  double running = 0.0;
  for (int tau = 1; tau <= maxLag; ++tau) {
    const double dt = diff[tau - 1];
    running += dt;
    d[tau] = static_cast<float>(tau * dt / std::max(1e-20, running));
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
