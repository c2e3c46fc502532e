#pragma once
// Half-band interpolation and decimation by two (Kaiser windows, beta 8).
// Only the odd offsets from the centre are stored: even ones are zero. Taps
// are double, states float.
//
// Threads: the tables are built once per process under a one-time
// initialisation and only read afterwards; a stage record belongs to one
// thread and never allocates.

namespace zd {

// The 32 odd taps b = -31, -29 .. 31 of the 63-tap filter, normalised so that
// all 63 taps sum to 1.
void designHalfband63(double* table) noexcept;
// The 12 odd taps i = 1, 3 .. 23 of the 25-tap filter, then its centre i = 12.
void designHalfband25(double* table, double beta) noexcept;
// The 8 odd taps i = 1, 3 .. 15 of the 17-tap filter, then its centre i = 8.
void designHalfband17(double* table, double beta) noexcept;

// The shared tables (built on first use).
struct HalfbandTables {
  double taps63[32];
  double up25[13];
  double down25[13];
  double up17[9];
  double down17[9];
  // The odd taps of each in reverse order, for halfbandDot.
  double reversed63[32];
  double reversedUp25[12];
  double reversedDown25[12];
  double reversedUp17[8];
  double reversedDown17[8];
};
const HalfbandTables& halfbandTables() noexcept;

// Sum over n = 0..N-1 of taps[n] * newest[-n] in double, N a multiple of 4,
// given reversed = taps in reverse order (so the values are read forwards,
// from newest - (N - 1)). Two-lane partial sums let the products vectorise;
// the grouping differs from a running sum only in double rounding, far
// below the float results.
template <int N>
inline double halfbandDot(const double* reversed, const float* newest) noexcept {
  static_assert(N % 4 == 0);
  typedef double Double2 __attribute__((vector_size(16)));
  typedef float Float2 __attribute__((vector_size(8)));
  const float* base = newest - (N - 1);
  Double2 s0 = {0.0, 0.0}, s1 = {0.0, 0.0};
  for (int j = 0; j < N; j += 4) {
    Float2 f0, f1;
    Double2 t0, t1;
    __builtin_memcpy(&f0, base + j, sizeof f0);
    __builtin_memcpy(&f1, base + j + 2, sizeof f1);
    __builtin_memcpy(&t0, reversed + j, sizeof t0);
    __builtin_memcpy(&t1, reversed + j + 2, sizeof t1);
    s0 += t0 * __builtin_convertvector(f0, Double2);
    s1 += t1 * __builtin_convertvector(f1, Double2);
  }
  const Double2 s = s0 + s1;
  return s[0] + s[1];
}

// halfbandDot for `count` consecutive outputs at once, from a history already in double:
// output k reads window[k .. k + N - 1], oldest first (the values halfbandDot reads from
// newest - (N - 1) for that output). The four outputs of a group go in the lanes of one
// vector, and each lane keeps halfbandDot's four partial sums in its order and adds them as
// it does ((taps 0, 4, .. + taps 2, 6, ..) + (taps 1, 5, .. + taps 3, 7, ..)), so every
// output has halfbandDot's bits; the history is converted once, not once a tap.
template <int N>
inline void halfbandDots(const double* reversed, const double* window, int count, double* out) noexcept {
  static_assert(N % 4 == 0);
  typedef double Double4 __attribute__((vector_size(32)));
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    Double4 a = {0.0, 0.0, 0.0, 0.0}, b = a, c = a, d = a;
    for (int j = 0; j < N; j += 4) {
      Double4 v0, v1, v2, v3;
      __builtin_memcpy(&v0, window + k + j, sizeof v0);
      __builtin_memcpy(&v1, window + k + j + 1, sizeof v1);
      __builtin_memcpy(&v2, window + k + j + 2, sizeof v2);
      __builtin_memcpy(&v3, window + k + j + 3, sizeof v3);
      a += reversed[j] * v0;
      b += reversed[j + 1] * v1;
      c += reversed[j + 2] * v2;
      d += reversed[j + 3] * v3;
    }
    const Double4 s = (a + c) + (b + d);
    __builtin_memcpy(out + k, &s, sizeof s);
  }
  for (; k < count; ++k) {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    for (int j = 0; j < N; j += 4) {
      a += reversed[j] * window[k + j];
      b += reversed[j + 1] * window[k + j + 1];
      c += reversed[j + 2] * window[k + j + 2];
      d += reversed[j + 3] * window[k + j + 3];
    }
    out[k] = (a + c) + (b + d);
  }
}

// One input sample in, two out at twice the rate; the pair sits at delays
// 15.5 and 15 input samples.
struct Upsampler2x {
  float ring[128] = {};  // 64 values, each written at i and i + 64
  int index = 0;

  void reset() noexcept { *this = Upsampler2x{}; }
  void process(float x, float& first, float& second) noexcept;
  // n inputs to 2n outputs (first, second of each), the same as n calls.
  void process(const float* in, float* out, int n) noexcept;
};

// Two samples in at twice the rate, one out. In cascade after the upsampler
// the input comes back delayed by 31 samples.
struct Downsampler2x {
  float ringFirst[128] = {};
  float ringSecond[128] = {};
  int index = 0;

  void reset() noexcept { *this = Downsampler2x{}; }
  float process(float first, float second) noexcept;
  // 2n inputs (pairs) to n outputs, the same as n calls.
  void process(const float* in, float* out, int n) noexcept;
};

// The block forms read from a straight history buffer in double (the ring's older values,
// then the block); the ring takes the block's values afterwards, so its state is the same as
// after per-sample calls. They are inline so that a caller compiled for wider vectors (see
// Saturator) gets them in its own registers; the bits are the per-sample calls' on every path.
inline void Upsampler2x::process(const float* in, float* out, int n) noexcept {
  const double* taps = halfbandTables().reversed63;
  double window[31 + 256];
  double dots[256];
  const float* newest = ring + index + 64;
  for (int j = 0; j < 31; ++j) window[j] = newest[-(30 - j)];
  for (int done = 0; done < n; done += 256) {
    const int count = n - done < 256 ? n - done : 256;
    for (int k = 0; k < count; ++k) window[31 + k] = in[done + k];
    halfbandDots<32>(taps, window, count, dots);
    for (int k = 0; k < count; ++k) {
      out[2 * (done + k)] = static_cast<float>(2.0 * dots[k]);
      out[2 * (done + k) + 1] = static_cast<float>(window[31 + k - 15]);
    }
    __builtin_memmove(window, window + count, sizeof(double) * 31);
  }
  int i = index;
  for (int k = 0; k < n; ++k) {
    i = (i + 1) & 63;
    ring[i] = ring[i + 64] = in[k];
  }
  index = i;
}

inline void Downsampler2x::process(const float* in, float* out, int n) noexcept {
  const double* taps = halfbandTables().reversed63;
  double first[31 + 256];
  double dots[256];
  float second[16 + 256];
  const float* oldFirst = ringFirst + index + 64;
  const float* oldSecond = ringSecond + index + 64;
  for (int j = 0; j < 31; ++j) first[j] = oldFirst[-(30 - j)];
  for (int j = 0; j < 16; ++j) second[j] = oldSecond[-(15 - j)];
  for (int done = 0; done < n; done += 256) {
    const int count = n - done < 256 ? n - done : 256;
    for (int k = 0; k < count; ++k) {
      first[31 + k] = in[2 * (done + k)];
      second[16 + k] = in[2 * (done + k) + 1];
    }
    halfbandDots<32>(taps, first, count, dots);
    for (int k = 0; k < count; ++k) out[done + k] = static_cast<float>(dots[k] + 0.5 * second[k]);
    __builtin_memmove(first, first + count, sizeof(double) * 31);
    __builtin_memmove(second, second + count, sizeof(float) * 16);
  }
  int i = index;
  for (int k = 0; k < n; ++k) {
    i = (i + 1) & 63;
    ringFirst[i] = ringFirst[i + 64] = in[2 * k];
    ringSecond[i] = ringSecond[i + 64] = in[2 * k + 1];
  }
  index = i;
}

}  // namespace zd
