/*
 * Runs radix-2 Fourier transforms in double precision, either in place on complex data in both
 * directions or from real input to a power spectrum. Each init builds the bit-reversal and twiddle
 * tables that its execute reads, so it has to come first. From a minimum size upwards execute
 * hands the work to a kernel set, and below it the portable butterflies run.
 */
#include "dsp/fft/ComplexFft.hpp"

#include <cmath>
#include <numbers>

#include "dsp/fft/FftKernels.hpp"
#include "dsp/fft/FftTables.hpp"

namespace zd {
namespace {

// Half a turn of e^(-2 pi i k / n), the forward sign; the inverse conjugates it on use. For n = 8,
// entry 2 has the angle -pi/2 and is about (0, -1).
void buildTwiddles(std::vector<std::complex<double>>& out, int n) {
  out.resize(static_cast<std::size_t>(n / 2));
  const double step = 1.0 / n;
  for (int k = 0; k < n / 2; ++k) {
    const double angle = k * (-2.0 * std::numbers::pi) * step;
    out[static_cast<std::size_t>(k)] = {std::cos(angle), std::sin(angle)};
  }
}

// Stage h's twiddles d = 0..h-1 are entries d (N / 2h) of the full table.
void buildStageTables(std::vector<double>& cosTable, std::vector<double>& sinTable,
                      const std::vector<std::complex<double>>& twiddles, int n) {
  // The stages lie end to end: stage h starts at h - 1, the summed length of the stages before it.
  // For n = 8, stages 1, 2 and 4 start at 0, 1 and 3 and fill 7 entries.
  cosTable.assign(static_cast<std::size_t>(n > 1 ? n - 1 : 0), 0.0);
  sinTable.assign(cosTable.size(), 0.0);
  for (int h = 1; 2 * h <= n; h *= 2) {
    const int stride = n / (2 * h);
    for (int d = 0; d < h; ++d) {
      const std::complex<double> w = twiddles[static_cast<std::size_t>(d * stride)];
      cosTable[static_cast<std::size_t>(h - 1 + d)] = w.real();
      sinTable[static_cast<std::size_t>(h - 1 + d)] = w.imag();
    }
  }
}

// Butterflies over data already in bit-reversed order. Complex products are
// written out by hand: the library operator guards against NaN and infinity
// through a slow path on every multiply.
template <bool Inverse>
void butterflies(double* z, const std::complex<double>* tw, int n) noexcept {
  // Each pass joins pairs of finished transforms of length h into one of length a, so n must be a
  // power of two.
  for (int a = 2; a <= n; a *= 2) {
    const int h = a / 2;
    const int stride = n / a;
    for (int j = 0; j < n; j += a) {
      for (int d = 0; d < h; ++d) {
        const std::complex<double> w = tw[d * stride];
        const double wr = w.real();
        const double wi = Inverse ? -w.imag() : w.imag();
        double* u = z + 2 * (j + d);
        double* v = z + 2 * (j + d + h);
        const double tr = wr * v[0] - wi * v[1];
        const double ti = wr * v[1] + wi * v[0];
        // The upper value is saved first because both outputs need it and u is overwritten before
        // v.
        const double ur = u[0];
        const double ui = u[1];
        u[0] = ur + tr;
        u[1] = ui + ti;
        v[0] = ur - tr;
        v[1] = ui - ti;
      }
    }
  }
}

}  // namespace

void ComplexFftPlan::init(int n) {
  size = n;
  kernels = nullptr;
  detail::buildBitReverse(bitReverse, n);
  buildTwiddles(twiddles, n);
  buildStageTables(stageCos, stageSin, twiddles, n);
  swapPairs.clear();
  for (int i = 0; i < n; ++i) {
    // Keeping i below its partner lists each swap once and leaves out fixed points. For n = 8 the
    // list is 1, 4, 3, 6, which is two pairs.
    if (i < bitReverse[static_cast<std::size_t>(i)]) {
      swapPairs.push_back(i);
      swapPairs.push_back(bitReverse[static_cast<std::size_t>(i)]);
    }
  }
  if (n >= detail::kFftKernelMinPoints) {
    kernels = &detail::fftKernels();
    // The reordering works on freshly built stage tables, so a repeated init does not apply it
    // twice. The portable path reads twiddles instead and is unaffected.
    kernels->orderInterleavedTwiddles(stageCos.data(), n);
    kernels->orderInterleavedTwiddles(stageSin.data(), n);
  }
}

void ComplexFftPlan::execute(std::complex<double>* data, bool inverse) const noexcept {
  if (kernels) {
    return kernels->planExecute({size, bitReverse.data(), stageCos.data(), stageSin.data(), nullptr, nullptr,
                                 swapPairs.data(), static_cast<int>(swapPairs.size() / 2)},
                                data, inverse);
  }
  for (int i = 0; i < size; ++i) {
    const int r = bitReverse[i];
    // Without the i < r test each pair would be swapped twice and end up where it began.
    if (i < r) std::swap(data[i], data[r]);
  }
  double* z = reinterpret_cast<double*>(data);
  if (inverse) {
    butterflies<true>(z, twiddles.data(), size);
    // Dividing by the size here makes a forward transform followed by an inverse return the input,
    // up to rounding.
    const double scale = 1.0 / size;
    for (int i = 0; i < 2 * size; ++i) z[i] *= scale;
  } else {
    butterflies<false>(z, twiddles.data(), size);
  }
}

void ComplexFft::init(int n) {
  size = n;
  kernels = nullptr;
  try {
    detail::buildBitReverse(bitReverse, n);
    buildTwiddles(twiddles, n);
    work.assign(static_cast<std::size_t>(n), {0.0, 0.0});
    buildStageTables(stageCos, stageSin, twiddles, n);
    if (n >= detail::kFftKernelMinPoints) kernels = &detail::fftKernels();
  } catch (...) {
    // Swapping with empty vectors releases the memory, which clear() need not do, before the
    // exception goes on to the caller.
    std::vector<int>().swap(bitReverse);
    std::vector<std::complex<double>>().swap(twiddles);
    std::vector<double>().swap(stageCos);
    std::vector<double>().swap(stageSin);
    std::vector<std::complex<double>>().swap(work);
    throw;
  }
}

void ComplexFft::execute(const double* input, double* power) noexcept {
  if (kernels) {
    // The kernel takes separate real and imaginary arrays, so the work buffer of size complex
    // values is split into two runs of size doubles.
    double* re = reinterpret_cast<double*>(work.data());
    return kernels->complexPower({size, bitReverse.data(), stageCos.data(), stageSin.data(), re, re + size, nullptr, 0},
                                 input, power);
  }
  // Writing to the reversed position does the reordering during the copy and leaves the input
  // untouched.
  for (int n = 0; n < size; ++n) work[bitReverse[n]] = {input[n], 0.0};
  butterflies<false>(reinterpret_cast<double*>(work.data()), twiddles.data(), size);
  // Real input makes the bins above size / 2 mirror images, so power receives size / 2 + 1
  // unscaled values: 5 for a size of 8.
  for (int k = 0; k <= size / 2; ++k) {
    const double re = work[k].real();
    const double im = work[k].imag();
    power[k] = re * re + im * im;
  }
}

}  // namespace zd
