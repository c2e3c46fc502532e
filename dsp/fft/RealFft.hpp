#pragma once
// Real-signal FFT of N points (N a power of two, N >= 2) computed through a
// complex transform of N/2 points: even samples in the real part, odd samples
// in the imaginary part, then a split into the N/2 + 1 bins of the real
// spectrum. All arithmetic is double; inputs and outputs are float except the
// power spectrum.
//
// Threads: init allocates and may throw std::bad_alloc (the record is then
// empty). The transforms allocate nothing and compute no trigonometry; they
// use the work vectors, so one record serves one thread at a time. Transforms
// do not check their arguments: arrays of the stated lengths are the caller's
// duty, and init must have run.
#include <vector>

namespace zd {
namespace detail {
struct FftKernels;
}

class RealFft {
 public:
  RealFft() = default;
  explicit RealFft(int n) { init(n); }

  // Builds the tables for N points. On an allocation failure every vector is
  // released and the failure propagates.
  void init(int n);

  // input: N floats; outRe, outIm: N/2 + 1 floats, X[k] = sum x[n] e^(-2 pi i k n / N)
  // for k = 0..N/2, unscaled.
  void forward(const float* input, float* outRe, float* outIm) noexcept;

  // inRe, inIm: bins 0..N/2 (the rest is their Hermitian mirror); output: N
  // floats, scaled by 1/N so that inverse(forward(x)) = x. The imaginary parts
  // of bins 0 and N/2 are used as given.
  void inverse(const float* inRe, const float* inIm, float* output) noexcept;

  // |X[k]|^2, k = 0..N/2, of the sample-by-sample product a[n] b[n] (a window
  // and a signal, in either order), unscaled.
  void powerSpectrum(const float* a, const float* b, double* power) noexcept;

  int size = 0;
  int half = 0;
  std::vector<int> bitReverse;  // N/2 entries
  std::vector<double> stageCos;  // per stage a = 2..N/2, the a/2 twiddles; N/2 - 1 in all
  std::vector<double> stageSin;
  std::vector<double> postCos;  // cos(-2 pi k / N), k = 0..N/2
  std::vector<double> postSin;
  std::vector<double> workRe;  // N/2 + 1, scratch
  std::vector<double> workIm;
  const detail::FftKernels* kernels = nullptr;  // chosen by init; null for N/2 below the kernels' minimum

 private:
  void release() noexcept;
  void butterflies(bool inverse) noexcept;
  void packProducts(const float* a, const float* b) noexcept;
};

}  // namespace zd
