#include "dsp/fft/FftKernels.hpp"

#include <emmintrin.h>
#include <immintrin.h>

#include <atomic>
#include <complex>

// Everything the kernels include comes before the AVX2 section below, so no
// function from a shared header is ever compiled with AVX2 enabled.

namespace zd::detail {
namespace {

namespace sse2 {

struct V {
  using T = __m128d;
  static constexpr int W = 2;
  static constexpr const char* name = "sse2";
  [[gnu::always_inline]] static T load(const double* p) noexcept { return _mm_loadu_pd(p); }
  [[gnu::always_inline]] static void store(double* p, T x) noexcept { _mm_storeu_pd(p, x); }
  [[gnu::always_inline]] static T set1(double x) noexcept { return _mm_set1_pd(x); }
  [[gnu::always_inline]] static T zero() noexcept { return _mm_setzero_pd(); }
  [[gnu::always_inline]] static T add(T a, T b) noexcept { return _mm_add_pd(a, b); }
  [[gnu::always_inline]] static T sub(T a, T b) noexcept { return _mm_sub_pd(a, b); }
  [[gnu::always_inline]] static T mul(T a, T b) noexcept { return _mm_mul_pd(a, b); }
  // Flips the sign bit, as unary minus does.
  [[gnu::always_inline]] static T neg(T a) noexcept { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
  [[gnu::always_inline]] static T reverse(T a) noexcept { return _mm_shuffle_pd(a, a, 1); }
  [[gnu::always_inline]] static T loadFloats(const float* p) noexcept {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  // Lanes last[0], last[-1].
  [[gnu::always_inline]] static T loadFloatsReversed(const float* last) noexcept {
    return reverse(loadFloats(last - 1));
  }
  [[gnu::always_inline]] static void loadEvenOdd(const float* p, T& even, T& odd) noexcept {
    const __m128 f = _mm_loadu_ps(p);
    even = _mm_cvtps_pd(_mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 0, 2, 0)));
    odd = _mm_cvtps_pd(_mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  [[gnu::always_inline]] static void storeFloats(float* p, T x) noexcept {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(x));
  }
  [[gnu::always_inline]] static void storeInterleavedFloats(float* p, T a, T b) noexcept {
    _mm_storeu_ps(p, _mm_unpacklo_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
  }
  // (re, im) pairs <-> lanes; the same call turns lanes back into pairs.
  [[gnu::always_inline]] static void unpack(T a, T b, T& lo, T& hi) noexcept {
    lo = _mm_unpacklo_pd(a, b);
    hi = _mm_unpackhi_pd(a, b);
  }
  static void orderForUnpack(double*) noexcept {}
  // Lane t of y0..y3 goes to dst[base[t]..base[t] + 3].
  [[gnu::always_inline]] static void storeColumns4(double* dst, const int* base, T y0, T y1, T y2, T y3) noexcept {
    _mm_storeu_pd(dst + base[0], _mm_unpacklo_pd(y0, y1));
    _mm_storeu_pd(dst + base[0] + 2, _mm_unpacklo_pd(y2, y3));
    _mm_storeu_pd(dst + base[1], _mm_unpackhi_pd(y0, y1));
    _mm_storeu_pd(dst + base[1] + 2, _mm_unpackhi_pd(y2, y3));
  }
  // Two blocks of 4 interleaved points: point i of block t in lane t of re[i], im[i].
  [[gnu::always_inline]] static void loadBlocks4(const double* z, T* re, T* im) noexcept {
    for (int i = 0; i < 4; ++i) unpack(load(z + 2 * i), load(z + 8 + 2 * i), re[i], im[i]);
  }
  [[gnu::always_inline]] static void storeBlocks4(double* z, const T* re, const T* im) noexcept {
    for (int i = 0; i < 4; ++i) {
      T a, b;
      unpack(re[i], im[i], a, b);
      store(z + 2 * i, a);
      store(z + 8 + 2 * i, b);
    }
  }
};

#include "dsp/fft/FftKernelBody.inc"

}  // namespace sse2

// Only these kernels may use AVX2; the rest of the program runs on any x86-64. Clang takes
// the target from an attribute applied to every function of the block instead of GCC's pragma.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2 {

struct V {
  using T = __m256d;
  static constexpr int W = 4;
  static constexpr const char* name = "avx2";
  [[gnu::always_inline]] static T load(const double* p) noexcept { return _mm256_loadu_pd(p); }
  [[gnu::always_inline]] static void store(double* p, T x) noexcept { _mm256_storeu_pd(p, x); }
  [[gnu::always_inline]] static T set1(double x) noexcept { return _mm256_set1_pd(x); }
  [[gnu::always_inline]] static T zero() noexcept { return _mm256_setzero_pd(); }
  [[gnu::always_inline]] static T add(T a, T b) noexcept { return _mm256_add_pd(a, b); }
  [[gnu::always_inline]] static T sub(T a, T b) noexcept { return _mm256_sub_pd(a, b); }
  [[gnu::always_inline]] static T mul(T a, T b) noexcept { return _mm256_mul_pd(a, b); }
  [[gnu::always_inline]] static T neg(T a) noexcept { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
  [[gnu::always_inline]] static T reverse(T a) noexcept { return _mm256_permute4x64_pd(a, 0x1B); }
  [[gnu::always_inline]] static T loadFloats(const float* p) noexcept { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  // Lanes last[0], last[-1], last[-2], last[-3].
  [[gnu::always_inline]] static T loadFloatsReversed(const float* last) noexcept {
    return reverse(loadFloats(last - 3));
  }
  [[gnu::always_inline]] static void loadEvenOdd(const float* p, T& even, T& odd) noexcept {
    const __m128 lo = _mm_loadu_ps(p);
    const __m128 hi = _mm_loadu_ps(p + 4);
    even = _mm256_cvtps_pd(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    odd = _mm256_cvtps_pd(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  [[gnu::always_inline]] static void storeFloats(float* p, T x) noexcept { _mm_storeu_ps(p, _mm256_cvtpd_ps(x)); }
  [[gnu::always_inline]] static void storeInterleavedFloats(float* p, T a, T b) noexcept {
    const __m128 fa = _mm256_cvtpd_ps(a);
    const __m128 fb = _mm256_cvtpd_ps(b);
    _mm_storeu_ps(p, _mm_unpacklo_ps(fa, fb));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(fa, fb));
  }
  // Pairs [p0 p1], [p2 p3] -> real lanes (p0 p2 p1 p3) and imaginary lanes in
  // the same order; the same call turns such lanes back into pairs.
  [[gnu::always_inline]] static void unpack(T a, T b, T& lo, T& hi) noexcept {
    lo = _mm256_unpacklo_pd(a, b);
    hi = _mm256_unpackhi_pd(a, b);
  }
  static void orderForUnpack(double* group) noexcept {
    const double second = group[1];
    group[1] = group[2];
    group[2] = second;
  }
  [[gnu::always_inline]] static void storeColumns4(double* dst, const int* base, T y0, T y1, T y2, T y3) noexcept {
    const T t0 = _mm256_unpacklo_pd(y0, y1);
    const T t1 = _mm256_unpackhi_pd(y0, y1);
    const T t2 = _mm256_unpacklo_pd(y2, y3);
    const T t3 = _mm256_unpackhi_pd(y2, y3);
    _mm256_storeu_pd(dst + base[0], _mm256_permute2f128_pd(t0, t2, 0x20));
    _mm256_storeu_pd(dst + base[1], _mm256_permute2f128_pd(t1, t3, 0x20));
    _mm256_storeu_pd(dst + base[2], _mm256_permute2f128_pd(t0, t2, 0x31));
    _mm256_storeu_pd(dst + base[3], _mm256_permute2f128_pd(t1, t3, 0x31));
  }
  // Four blocks of 4 interleaved points (16 points): point i of block t in lane t.
  [[gnu::always_inline]] static void loadBlocks4(const double* z, T* re, T* im) noexcept {
    for (int half = 0; half < 2; ++half) {
      const double* s = z + 4 * half;  // points 2 half, 2 half + 1 of each block
      const T b0 = load(s), b1 = load(s + 8), b2 = load(s + 16), b3 = load(s + 24);
      const T p = _mm256_permute2f128_pd(b0, b2, 0x20);  // point 2h of blocks 0, 2
      const T q = _mm256_permute2f128_pd(b0, b2, 0x31);  // point 2h + 1 of blocks 0, 2
      const T r = _mm256_permute2f128_pd(b1, b3, 0x20);  // point 2h of blocks 1, 3
      const T u = _mm256_permute2f128_pd(b1, b3, 0x31);
      unpack(p, r, re[2 * half], im[2 * half]);
      unpack(q, u, re[2 * half + 1], im[2 * half + 1]);
    }
  }
  [[gnu::always_inline]] static void storeBlocks4(double* z, const T* re, const T* im) noexcept {
    for (int half = 0; half < 2; ++half) {
      double* s = z + 4 * half;
      T p, r, q, u;
      unpack(re[2 * half], im[2 * half], p, r);
      unpack(re[2 * half + 1], im[2 * half + 1], q, u);
      store(s, _mm256_permute2f128_pd(p, q, 0x20));
      store(s + 16, _mm256_permute2f128_pd(p, q, 0x31));
      store(s + 8, _mm256_permute2f128_pd(r, u, 0x20));
      store(s + 24, _mm256_permute2f128_pd(r, u, 0x31));
    }
  }
};

#include "dsp/fft/FftKernelBody.inc"

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

std::atomic<bool> gWideAllowed{true};

}  // namespace

bool fftWideVectorsAvailable() noexcept {
  static const bool available = [] {
    __builtin_cpu_init();  // records may be built by static constructors
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}

void setFftWideVectorsAllowed(bool allowed) noexcept { gWideAllowed.store(allowed, std::memory_order_relaxed); }

const FftKernels& fftKernels() noexcept {
  if (fftWideVectorsAvailable() && gWideAllowed.load(std::memory_order_relaxed)) return avx2::kKernels;
  return sse2::kKernels;
}

}  // namespace zd::detail
