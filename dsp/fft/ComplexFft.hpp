#pragma once
// Full-length radix-2 complex transforms (N a power of two), double precision.
//
// ComplexFftPlan transforms the caller's buffer in place and holds no scratch,
// so one plan may serve several buffers on one thread. ComplexFft turns a real
// double signal into its power spectrum through a full N-point transform and
// uses its own work vector (one thread at a time).
//
// init allocates and may throw std::bad_alloc; the transforms allocate nothing,
// compute no trigonometry and do not check lengths (N complex values, N
// doubles in, N/2 + 1 doubles out are the caller's duty).
#include <complex>
#include <vector>

namespace zd {
namespace detail {
struct FftKernels;
}

class ComplexFftPlan {
 public:
  ComplexFftPlan() = default;
  explicit ComplexFftPlan(int n) { init(n); }

  void init(int n);

  // Forward: X[k] = sum x[n] e^(-2 pi i k n / N), unscaled. Inverse: the
  // conjugate twiddles and a factor 1/N.
  void execute(std::complex<double>* data, bool inverse) const noexcept;

  int size = 0;
  std::vector<int> bitReverse;                  // N entries
  std::vector<std::complex<double>> twiddles;  // e^(-2 pi i k / N), k = 0..N/2 - 1
  // The same twiddles laid out stage by stage (stage h = 1, 2, ..., N/2: entries
  // d (N / 2h), d < h, at offset h - 1) in the order the kernels read them.
  std::vector<double> stageCos;
  std::vector<double> stageSin;
  std::vector<int> swapPairs;  // (i, bitReverse[i]) for every i < bitReverse[i]
  const detail::FftKernels* kernels = nullptr;  // null below the kernels' minimum size
};

class ComplexFft {
 public:
  ComplexFft() = default;
  explicit ComplexFft(int n) { init(n); }

  // On an allocation failure the tables and the work vector are released and
  // the failure propagates.
  void init(int n);

  // input: N doubles; power: N/2 + 1 doubles, |X[k]|^2 unscaled.
  void execute(const double* input, double* power) noexcept;

  int size = 0;
  std::vector<int> bitReverse;
  std::vector<std::complex<double>> twiddles;
  std::vector<double> stageCos;  // as in the plan, in natural order
  std::vector<double> stageSin;
  std::vector<std::complex<double>> work;  // the kernels use it as N real parts, then N imaginary parts
  const detail::FftKernels* kernels = nullptr;
};

}  // namespace zd
