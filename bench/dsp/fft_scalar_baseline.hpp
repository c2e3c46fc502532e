/*
 * Computes discrete Fourier transforms with radix-2 butterflies in double precision. The
 * constructors build the bit-reversal and twiddle tables, so the transforms themselves allocate
 * nothing. A transform first puts its input in bit-reversed order, then merges blocks of doubling
 * length until one spans the data. The real transform packs its samples into half as many complex
 * points and separates the two interleaved halves afterwards. Sizes must be powers of two, at
 * least 2 for the real one. RealFft and ComplexFft write to their own work arrays, so one object
 * must not run two transforms at once; ComplexFftPlan changes only the caller's data.
 */
#pragma once
// The plain radix-2 transforms in scalar loops, timed beside zd::RealFft,
// zd::ComplexFftPlan and zd::ComplexFft so that the benchmark shows what the
// vector kernels gain. Only the benchmark uses it; the tests hold the
// transforms against a naive DFT and the vector paths against each other.
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

namespace zd::fftref {

// Fills out[j] with the lowest bits of j in reverse order, using as many bits as n needs. For n =
// 8 that is three bits, so 3 (011) maps to 6 (110). n must be a power of two: with n = 6 the same
// entry would be 6, past the end of the data.
inline void buildBitReverse(std::vector<int>& out, int n) {
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  out.assign(static_cast<std::size_t>(n), 0);
  for (int j = 0; j < n; ++j) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((j >> b) & 1) << (bits - 1 - b);
    out[static_cast<std::size_t>(j)] = r;
  }
}

namespace detail {

// Multiplies element q by the twiddle, then stores the sum in p and the difference in q. The
// tables hold forward twiddles; the inverse uses their conjugate, hence the flipped sign.
template <bool Inverse>
inline void realButterfly(double* __restrict re, double* __restrict im, int p, int q, double wr, double ws) noexcept {
  const double wi = Inverse ? -ws : ws;
  const double tr = wr * re[q] - wi * im[q];
  const double ti = wr * im[q] + wi * re[q];
  const double ur = re[p];
  const double ui = im[p];
  re[p] = ur + tr;
  im[p] = ui + ti;
  re[q] = ur - tr;
  im[q] = ui - ti;
}

// Runs the stages on separate real and imaginary arrays. The twiddles lie stage after stage, a / 2
// of them for block length a, so the offsets run 0, 1, 3, 7. The loop header must advance offset
// before it doubles a, and the constructor of RealFft must push the entries in this same order.
template <bool Inverse>
void realStageButterflies(double* __restrict re, double* __restrict im, const double* __restrict tc,
                          const double* __restrict ts, int half) noexcept {
  for (int a = 2, offset = 0; a <= half; offset += a / 2, a *= 2) {
    const int h = a / 2;
    // With only one or two twiddles per block, the twiddle loop goes outside and the inner loop
    // steps over the blocks. Longer blocks are walked along consecutive elements instead; the
    // arithmetic is the same.
    if (h < 4) {
      for (int d = 0; d < h; ++d) {
        const double wr = tc[offset + d];
        const double ws = ts[offset + d];
        for (int j = 0; j < half; j += a) realButterfly<Inverse>(re, im, j + d, j + d + h, wr, ws);
      }
    } else {
      const double* __restrict c = tc + offset;
      const double* __restrict s = ts + offset;
      for (int j = 0; j < half; j += a) {
        double* __restrict r0 = re + j;
        double* __restrict i0 = im + j;
        double* __restrict r1 = re + j + h;
        double* __restrict i1 = im + j + h;
        for (int d = 0; d < h; ++d) {
          const double wr = c[d];
          const double wi = Inverse ? -s[d] : s[d];
          const double tr = wr * r1[d] - wi * i1[d];
          const double ti = wr * i1[d] + wi * r1[d];
          const double ur = r0[d];
          const double ui = i0[d];
          r0[d] = ur + tr;
          i0[d] = ui + ti;
          r1[d] = ur - tr;
          i1[d] = ui - ti;
        }
      }
    }
  }
}

// Stores exp(-2 pi i k / n) for the first half of the circle, which is as far as the last stage
// reaches.
inline void buildTwiddles(std::vector<std::complex<double>>& out, int n) {
  out.resize(static_cast<std::size_t>(n / 2));
  const double step = 1.0 / n;
  for (int k = 0; k < n / 2; ++k) {
    const double angle = k * (-2.0 * std::numbers::pi) * step;
    out[static_cast<std::size_t>(k)] = {std::cos(angle), std::sin(angle)};
  }
}

// Works on interleaved real and imaginary values that are already in bit-reversed order. One table
// serves the whole transform: a stage of length a takes every (n / a)-th entry. For n = 8 and a =
// 4 the stride is 2, so d = 1 reads tw[2], a quarter turn, as a 4-point transform needs. No
// scaling is done here.
template <bool Inverse>
void complexButterflies(double* z, const std::complex<double>* tw, int n) noexcept {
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

}  // namespace detail

class RealFft {
 public:
  explicit RealFft(int n) {
    size = n;
    half = n / 2;
    constexpr double pi = std::numbers::pi;
    buildBitReverse(bitReverse, half);
    for (int a = 2; a <= half; a *= 2) {
      for (int l = 0; l < a / 2; ++l) {
        const double angle = -2.0 * pi * l / a;
        stageCos.push_back(std::cos(angle));
        stageSin.push_back(std::sin(angle));
      }
    }
    // The separation step runs from bin 0 to bin half inclusive, so these tables and the work
    // arrays need one entry more than the complex transform has points.
    postCos.resize(static_cast<std::size_t>(half + 1));
    postSin.resize(static_cast<std::size_t>(half + 1));
    for (int k = 0; k <= half; ++k) {
      const double angle = -2.0 * pi * k / n;
      postCos[static_cast<std::size_t>(k)] = std::cos(angle);
      postSin[static_cast<std::size_t>(k)] = std::sin(angle);
    }
    workRe.assign(static_cast<std::size_t>(half + 1), 0.0);
    workIm.assign(static_cast<std::size_t>(half + 1), 0.0);
  }

  // Writes half + 1 unscaled bins. Even samples go in as real parts and odd ones as imaginary
  // parts; combining bin k with bin half - k separates their spectra, and the post twiddle joins
  // them. For the input 1, 2, 3, 4 the packed transform gives 4+6i and -2-2i, and the output bins
  // are 10, -2+2i and -2.
  void forward(const float* input, float* outRe, float* outIm) noexcept {
    double* re = workRe.data();
    double* im = workIm.data();
    for (int j = 0; j < half; ++j) {
      re[bitReverse[j]] = input[2 * j];
      im[bitReverse[j]] = input[2 * j + 1];
    }
    butterflies(false);
    // The half-point spectrum is periodic, so its first bin is repeated at the end; k = 0 and k =
    // half both read it.
    re[half] = re[0];
    im[half] = im[0];
    for (int k = 0; k <= half; ++k) {
      const int m = half - k;
      const double sr = (re[k] + re[m]) / 2.0;
      const double dr = (re[k] - re[m]) / 2.0;
      const double si = (im[k] + im[m]) / 2.0;
      const double di = (im[k] - im[m]) / 2.0;
      const double c = postCos[k];
      const double s = postSin[k];
      outRe[k] = static_cast<float>(sr + c * si + s * dr);
      outIm[k] = static_cast<float>(di - c * dr + s * si);
    }
  }

  // Undoes the separation of forward, then transforms back. It reads half + 1 bins, since k = 0
  // pairs with bin half. With the bins 10, -2+2i and -2, the first packed value is (10 - 2) / 2 +
  // i (10 + 2) / 2 = 4+6i again.
  void inverse(const float* inRe, const float* inIm, float* output) noexcept {
    double* re = workRe.data();
    double* im = workIm.data();
    for (int k = 0; k < half; ++k) {
      const int m = half - k;
      const double kr = inRe[k], ki = inIm[k];
      const double mr = inRe[m], mi = inIm[m];
      const double sr = (kr + mr) / 2.0;
      const double dr = (kr - mr) / 2.0;
      const double si = (ki + mi) / 2.0;
      const double di = (ki - mi) / 2.0;
      const double c = postCos[k];
      const double s = postSin[k];
      re[bitReverse[k]] = sr - c * si + s * dr;
      im[bitReverse[k]] = di + c * dr + s * si;
    }
    butterflies(true);
    // The unscaled inverse over half points grows by half, so 2 / size brings forward followed by
    // inverse back to the input.
    const double scale = 2.0 / size;
    for (int k = 0; k < half; ++k) {
      output[2 * k] = static_cast<float>(re[k] * scale);
      output[2 * k + 1] = static_cast<float>(im[k] * scale);
    }
  }

  // Transforms the product of a and b, multiplied in double, and writes half + 1 unscaled squared
  // magnitudes. The separation is that of forward, but the result is never rounded to float.
  void powerSpectrum(const float* a, const float* b, double* power) noexcept {
    double* re = workRe.data();
    double* im = workIm.data();
    for (int j = 0; j < half; ++j) {
      re[bitReverse[j]] = static_cast<double>(a[2 * j]) * b[2 * j];
      im[bitReverse[j]] = static_cast<double>(a[2 * j + 1]) * b[2 * j + 1];
    }
    butterflies(false);
    re[half] = re[0];
    im[half] = im[0];
    for (int k = 0; k <= half; ++k) {
      const int m = half - k;
      const double sr = (re[k] + re[m]) / 2.0;
      const double dr = (re[k] - re[m]) / 2.0;
      const double si = (im[k] + im[m]) / 2.0;
      const double di = (im[k] - im[m]) / 2.0;
      const double xr = sr + postCos[k] * si + postSin[k] * dr;
      const double xi = di - postCos[k] * dr + postSin[k] * si;
      power[k] = xr * xr + xi * xi;
    }
  }

  int size = 0;
  int half = 0;
  std::vector<int> bitReverse;
  std::vector<double> stageCos;
  std::vector<double> stageSin;
  std::vector<double> postCos;
  std::vector<double> postSin;
  std::vector<double> workRe;
  std::vector<double> workIm;

 private:
  // Chooses the direction once per transform, so the inner loops carry no test for it.
  void butterflies(bool inverse) noexcept {
    if (inverse) {
      detail::realStageButterflies<true>(workRe.data(), workIm.data(), stageCos.data(), stageSin.data(), half);
    } else {
      detail::realStageButterflies<false>(workRe.data(), workIm.data(), stageCos.data(), stageSin.data(), half);
    }
  }
};

class ComplexFftPlan {
 public:
  explicit ComplexFftPlan(int n) {
    size = n;
    buildBitReverse(bitReverse, n);
    detail::buildTwiddles(twiddles, n);
  }

  void execute(std::complex<double>* data, bool inverse) const noexcept {
    for (int i = 0; i < size; ++i) {
      const int r = bitReverse[i];
      // Bit reversal is its own inverse, so each pair comes up twice; swapping only when i < r
      // keeps the second visit from undoing the first.
      if (i < r) std::swap(data[i], data[r]);
    }
    double* z = reinterpret_cast<double*>(data);
    if (inverse) {
      detail::complexButterflies<true>(z, twiddles.data(), size);
      // Only the inverse is scaled, so a forward and an inverse pass together return the original
      // data.
      const double scale = 1.0 / size;
      for (int i = 0; i < 2 * size; ++i) z[i] *= scale;
    } else {
      detail::complexButterflies<false>(z, twiddles.data(), size);
    }
  }

  int size = 0;
  std::vector<int> bitReverse;
  std::vector<std::complex<double>> twiddles;
};

class ComplexFft {
 public:
  explicit ComplexFft(int n) {
    size = n;
    buildBitReverse(bitReverse, n);
    detail::buildTwiddles(twiddles, n);
    work.assign(static_cast<std::size_t>(n), {0.0, 0.0});
  }

  // Scatters the real input straight into bit-reversed places in work, so no swaps are needed.
  // Bins above size / 2 mirror the lower ones for real input and are left out, which makes size /
  // 2 + 1 outputs.
  void execute(const double* input, double* power) noexcept {
    for (int n = 0; n < size; ++n) work[bitReverse[n]] = {input[n], 0.0};
    detail::complexButterflies<false>(reinterpret_cast<double*>(work.data()), twiddles.data(), size);
    for (int k = 0; k <= size / 2; ++k) {
      const double re = work[k].real();
      const double im = work[k].imag();
      power[k] = re * re + im * im;
    }
  }

  int size = 0;
  std::vector<int> bitReverse;
  std::vector<std::complex<double>> twiddles;
  std::vector<std::complex<double>> work;
};

}  // namespace zd::fftref
