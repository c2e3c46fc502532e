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

}  // namespace zd
