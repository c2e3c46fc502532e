/*
 * Computes N-point real transforms through a complex transform of N/2 points. init builds the
 * bit-reversal, stage and split tables and picks the kernels. If kernels is set, a public
 * transform passes them a view of the tables and returns; otherwise it fills workRe and workIm in
 * bit-reversed order, runs the butterflies in place and converts between the half-length and the
 * real spectrum. Each transform overwrites the same work vectors.
 */
#include "dsp/fft/RealFft.hpp"

#include <cmath>
#include <numbers>

#include "dsp/fft/FftKernels.hpp"
#include "dsp/fft/FftTables.hpp"

namespace zd {

// Swapping with an empty temporary gives the storage back, where clear() would keep the capacity.
void RealFft::release() noexcept {
  kernels = nullptr;
  std::vector<int>().swap(bitReverse);
  std::vector<double>().swap(stageCos);
  std::vector<double>().swap(stageSin);
  std::vector<double>().swap(postCos);
  std::vector<double>().swap(postSin);
  std::vector<double>().swap(workRe);
  std::vector<double>().swap(workIm);
}

void RealFft::init(int n) {
  size = n;
  half = n / 2;
  release();
  try {
    constexpr double pi = std::numbers::pi;
    detail::buildBitReverse(bitReverse, half);
    // Stages of 1, 2, 4, ..., half/2 twiddles add up to half - 1, so half = 8 needs 1 + 2 + 4 = 7.
    // The test keeps half = 0 from wrapping to a huge unsigned size.
    const std::size_t stageCount = half > 0 ? static_cast<std::size_t>(half - 1) : 0;
    stageCos.reserve(stageCount);
    stageSin.reserve(stageCount);
    for (int a = 2; a <= half; a *= 2) {
      for (int l = 0; l < a / 2; ++l) {
        const double angle = -2.0 * pi * l / a;
        stageCos.push_back(std::cos(angle));
        stageSin.push_back(std::sin(angle));
      }
    }
    postCos.resize(static_cast<std::size_t>(half + 1));
    postSin.resize(static_cast<std::size_t>(half + 1));
    for (int k = 0; k <= half; ++k) {
      const double angle = -2.0 * pi * k / n;
      postCos[static_cast<std::size_t>(k)] = std::cos(angle);
      postSin[static_cast<std::size_t>(k)] = std::sin(angle);
    }
    workRe.assign(static_cast<std::size_t>(half + 1), 0.0);
    workIm.assign(static_cast<std::size_t>(half + 1), 0.0);
    // The kernels work on half points, so they take over from N = 32. The choice holds until the
    // next init.
    if (half >= detail::kFftKernelMinPoints) kernels = &detail::fftKernels();
  } catch (...) {
    release();
    throw;
  }
}

namespace {

// One butterfly; the same arithmetic whatever loop order calls it.
template <bool Inverse>
inline void butterfly(double* __restrict re, double* __restrict im, int p, int q, double wr, double ws) noexcept {
  // The inverse needs the conjugate twiddle, so one table serves both directions.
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

// Narrow stages run block by block for each twiddle; wide ones run along the
// contiguous twiddles of a block, which the compiler vectorises (real and
// imaginary parts live in separate arrays).
template <bool Inverse>
void stageButterflies(double* __restrict re, double* __restrict im, const double* __restrict tc,
                      const double* __restrict ts, int half) noexcept {
  // offset must grow by a / 2 before a doubles: it runs 0, 1, 3, 7 for h = 1, 2, 4, 8, the order
  // in which init pushed the twiddles. A stage needs the previous one finished, but its own
  // butterflies touch separate pairs, so both loop orders below give the same result.
  for (int a = 2, offset = 0; a <= half; offset += a / 2, a *= 2) {
    const int h = a / 2;
    if (h < 4) {
      for (int d = 0; d < h; ++d) {
        const double wr = tc[offset + d];
        const double ws = ts[offset + d];
        for (int j = 0; j < half; j += a) butterfly<Inverse>(re, im, j + d, j + d + h, wr, ws);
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

detail::RealFftView view(RealFft& f) noexcept {
  return {f.size,           f.half,           f.bitReverse.data(), f.stageCos.data(), f.stageSin.data(),
          f.postCos.data(), f.postSin.data(), f.workRe.data(),     f.workIm.data()};
}

}  // namespace

void RealFft::butterflies(bool inverse) noexcept {
  if (inverse) {
    stageButterflies<true>(workRe.data(), workIm.data(), stageCos.data(), stageSin.data(), half);
  } else {
    stageButterflies<false>(workRe.data(), workIm.data(), stageCos.data(), stageSin.data(), half);
  }
}

void RealFft::forward(const float* input, float* outRe, float* outIm) noexcept {
  if (kernels) return kernels->realForward(view(*this), input, outRe, outIm);
  double* re = workRe.data();
  double* im = workIm.data();
  for (int j = 0; j < half; ++j) {
    re[bitReverse[j]] = input[2 * j];
    im[bitReverse[j]] = input[2 * j + 1];
  }
  butterflies(false);
  // The half-length spectrum Z has period half, so Z[half] is Z[0]. The copy lets k = 0 and k =
  // half read their mirror m without a special case and is why the work vectors have half + 1
  // entries.
  re[half] = re[0];
  im[half] = im[0];
  for (int k = 0; k <= half; ++k) {
    const int m = half - k;
    // (sr, di) is the spectrum of the even samples and (si, -dr) that of the odd ones, which is
    // turned by the twiddle (c, s) and added. For input 1, 2, 3, 4, Z[0] = 4 + 6i: bin 0 is 4 + 6
    // = 10, and bin 2, where c = -1, is 4 - 6 = -2.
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

void RealFft::inverse(const float* inRe, const float* inIm, float* output) noexcept {
  if (kernels) return kernels->realInverse(view(*this), inRe, inIm, output);
  double* re = workRe.data();
  double* im = workIm.data();
  // Undoes the split in forward: the odd-sample spectrum is turned back by the conjugate twiddle,
  // multiplied by i and added to the even one. Bin half is still read, as the mirror of bin 0.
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
  // The butterflies do not scale, and they run over N/2 points, so the factor is 1 / (N/2): 0.25
  // for N = 8.
  const double scale = 2.0 / size;
  for (int k = 0; k < half; ++k) {
    output[2 * k] = static_cast<float>(re[k] * scale);
    output[2 * k + 1] = static_cast<float>(im[k] * scale);
  }
}

void RealFft::packProducts(const float* a, const float* b) noexcept {
  double* re = workRe.data();
  double* im = workIm.data();
  for (int j = 0; j < half; ++j) {
    // Two 24-bit float significands multiply without rounding in double, hence the cast before the
    // product.
    re[bitReverse[j]] = static_cast<double>(a[2 * j]) * b[2 * j];
    im[bitReverse[j]] = static_cast<double>(a[2 * j + 1]) * b[2 * j + 1];
  }
}

void RealFft::powerSpectrum(const float* a, const float* b, double* power) noexcept {
  if (kernels) return kernels->realPower(view(*this), a, b, power);
  packProducts(a, b);
  butterflies(false);
  double* re = workRe.data();
  double* im = workIm.data();
  re[half] = re[0];
  im[half] = im[0];
  // The same split as in forward, but kept in double up to the squares.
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

}  // namespace zd
