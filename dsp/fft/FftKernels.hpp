#pragma once
// Vector kernels behind zd::RealFft, zd::ComplexFftPlan and zd::ComplexFft.
//
// Every path (SSE2 on every x86-64, AVX2 where the processor has it) performs
// the butterflies of the plain radix-2 algorithm with the same twiddles, the
// same operations in the same order on the same operands; only the layout of
// the work and the number of lanes differ, so every path gives the same bits.
// Two butterfly stages run per pass over the data, the first two stages run
// in registers straight from the input (which also does the bit-reversed
// placement), and lanes hold neighbouring butterflies.
//
// The kernels need at least 16 points (RealFft: N/2 >= 16); the records keep
// their scalar loops for smaller sizes.
#include <complex>

namespace zd::detail {

// The smallest transform length (complex points) the kernels take.
inline constexpr int kFftKernelMinPoints = 16;

// A RealFft record's tables and scratch, as the kernels read them.
struct RealFftView {
  int size;  // N
  int half;  // N/2 complex points
  const int* bitReverse;
  const double* stageCos;  // per stage h = 1, 2, ..., N/4: h entries at offset h - 1
  const double* stageSin;
  const double* postCos;
  const double* postSin;
  double* re;  // N/2 + 1
  double* im;
};

// An N-point complex transform's tables. Stage tables: per stage h = 1, 2,
// ..., N/2, the h twiddles of that stage at offset h - 1; for in-place
// interleaved data (the plan) each group of lanes is stored in the order the
// kernel set's orderInterleavedTwiddles gives.
struct ComplexFftView {
  int size;
  const int* bitReverse;
  const double* stageCos;
  const double* stageSin;
  double* re;  // split scratch (power spectrum only)
  double* im;
  const int* swapPairs;  // in-place bit reversal (plan only): pairs (i, r), i < r
  int swapCount;
};

struct FftKernels {
  const char* name;
  void (*realForward)(const RealFftView&, const float* input, float* outRe, float* outIm) noexcept;
  void (*realInverse)(const RealFftView&, const float* inRe, const float* inIm, float* output) noexcept;
  void (*realPower)(const RealFftView&, const float* a, const float* b, double* power) noexcept;
  void (*complexPower)(const ComplexFftView&, const double* input, double* power) noexcept;
  void (*planExecute)(const ComplexFftView&, std::complex<double>* data, bool inverse) noexcept;
  // Reorders the stage tables of an N-point plan for interleaved data.
  void (*orderInterleavedTwiddles)(double* table, int size) noexcept;
};

// The widest kernel set this processor runs (and the tests allow).
const FftKernels& fftKernels() noexcept;

// Whether the AVX2 kernels can run here.
bool fftWideVectorsAvailable() noexcept;

// For tests: false makes records built afterwards take the SSE2 kernels.
void setFftWideVectorsAllowed(bool allowed) noexcept;

}  // namespace zd::detail
