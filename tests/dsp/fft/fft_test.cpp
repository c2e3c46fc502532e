#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "dsp/fft/ComplexFft.hpp"
#include "dsp/fft/RealFft.hpp"

// Allocation failure injection: when armed, the allocation numbered
// gFailAt (counting from 0 after arming) throws std::bad_alloc.
namespace {
thread_local long gFailAt = -1;
thread_local long gAllocations = 0;
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
  if (gFailAt >= 0 && gAllocations++ == gFailAt) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using LComplex = std::complex<long double>;

// Naive DFT in long double with exact-index twiddles; sign -1 forward, +1 inverse (unscaled).
std::vector<LComplex> naiveDft(const std::vector<LComplex>& x, int sign) {
  const std::size_t n = x.size();
  std::vector<LComplex> tw(n);
  const long double pi = 3.141592653589793238462643383279502884L;
  for (std::size_t m = 0; m < n; ++m) {
    const long double a = sign * 2.0L * pi * static_cast<long double>(m) / static_cast<long double>(n);
    tw[m] = {std::cos(a), std::sin(a)};
  }
  std::vector<LComplex> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    LComplex acc = 0;
    for (std::size_t j = 0; j < n; ++j) acc += x[j] * tw[(k * j) % n];
    out[k] = acc;
  }
  return out;
}

std::vector<float> randomSignal(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float& v : x) v = d(rng);
  return x;
}

constexpr unsigned kSeed = 20240601u;

// Every size 2..4096: forward against the naive DFT. Outputs are floats, so
// each bin may be off by its own rounding (6e-8 relative) plus the double
// arithmetic of the transform (well under 1e-10 of the largest bin).
TEST(DspFft, RealForwardMatchesNaiveDft) {
  std::printf("seed %u\n", kSeed);
  for (int n = 2; n <= 4096; n *= 2) {
    const auto x = randomSignal(n, kSeed + static_cast<unsigned>(n));
    std::vector<LComplex> lx(x.begin(), x.end());
    const auto ref = naiveDft(lx, -1);
    zd::RealFft fft(n);
    std::vector<float> re(static_cast<std::size_t>(n / 2 + 1)), im(re.size());
    fft.forward(x.data(), re.data(), im.data());
    long double peak = 0;
    for (const auto& v : ref) peak = std::max(peak, std::abs(v));
    for (int k = 0; k <= n / 2; ++k) {
      const double tol = 1.2e-7 * static_cast<double>(std::abs(ref[k])) + 1e-10 * static_cast<double>(peak);
      ASSERT_NEAR(re[k], static_cast<double>(ref[k].real()), tol) << "N " << n << " bin " << k;
      ASSERT_NEAR(im[k], static_cast<double>(ref[k].imag()), tol) << "N " << n << " bin " << k;
    }
  }
}

// The inverse against the naive inverse DFT of the Hermitian spectrum, and the
// imaginary parts of bins 0 and N/2 entering the merge like any other value:
// they add -(b0 + bN)/N to even samples and (b0 - bN)/N to odd ones.
TEST(DspFft, RealInverse) {
  for (int n = 2; n <= 4096; n *= 2) {
    const int h = n / 2;
    auto re = randomSignal(h + 1, kSeed * 3u + static_cast<unsigned>(n));
    auto im = randomSignal(h + 1, kSeed * 5u + static_cast<unsigned>(n));
    std::vector<LComplex> spectrum(static_cast<std::size_t>(n));
    for (int k = 0; k <= h; ++k) spectrum[k] = {re[k], (k == 0 || k == h) ? 0.0f : im[k]};
    for (int k = h + 1; k < n; ++k) spectrum[k] = std::conj(spectrum[n - k]);
    const auto ref = naiveDft(spectrum, +1);

    zd::RealFft fft(n);
    std::vector<float> out(static_cast<std::size_t>(n));
    fft.inverse(re.data(), im.data(), out.data());
    const double b0 = im[0], bN = im[h];
    for (int j = 0; j < n; ++j) {
      const double expect = static_cast<double>(ref[j].real()) / n + ((j % 2 == 0) ? -(b0 + bN) / n : (b0 - bN) / n);
      ASSERT_NEAR(out[j], expect, 1e-6) << "N " << n << " sample " << j;
    }
  }
  // inverse(forward(x)) gives x back to float rounding.
  const auto x = randomSignal(1024, kSeed);
  zd::RealFft fft(1024);
  std::vector<float> re(513), im(513), back(1024);
  fft.forward(x.data(), re.data(), im.data());
  fft.inverse(re.data(), im.data(), back.data());
  for (int j = 0; j < 1024; ++j) ASSERT_NEAR(back[j], x[j], 2e-6) << j;
}

TEST(DspFft, RealSmallCases) {
  zd::RealFft two(2);
  const float pair[2] = {0.75f, -0.25f};
  float re[2], im[2];
  two.forward(pair, re, im);
  EXPECT_FLOAT_EQ(re[0], 0.5f);
  EXPECT_FLOAT_EQ(re[1], 1.0f);
  EXPECT_NEAR(im[0], 0.0f, 1e-12);
  EXPECT_NEAR(im[1], 0.0f, 1e-12);

  // A unit impulse: every bin 1 + 0i, power 1.
  const int n = 64;
  std::vector<float> impulse(n, 0.0f), ones(n, 1.0f), bre(n / 2 + 1), bim(n / 2 + 1);
  impulse[0] = 1.0f;
  zd::RealFft fft(n);
  fft.forward(impulse.data(), bre.data(), bim.data());
  std::vector<double> power(n / 2 + 1);
  fft.powerSpectrum(ones.data(), impulse.data(), power.data());
  for (int k = 0; k <= n / 2; ++k) {
    EXPECT_NEAR(bre[k], 1.0f, 1e-7);
    EXPECT_NEAR(bim[k], 0.0f, 1e-7);
    EXPECT_NEAR(power[k], 1.0, 1e-12);
  }
}

// The power spectrum works on the double product of window and signal.
TEST(DspFft, RealPowerSpectrumOfAWindowedSignal) {
  for (int n : {2, 16, 2048}) {
    const auto x = randomSignal(n, kSeed + 11u);
    std::vector<float> window(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) window[j] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * j / n));
    std::vector<LComplex> prod(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) prod[j] = static_cast<long double>(static_cast<double>(window[j]) * x[j]);
    const auto ref = naiveDft(prod, -1);
    zd::RealFft fft(n);
    std::vector<double> pa(static_cast<std::size_t>(n / 2 + 1)), pb(pa.size());
    fft.powerSpectrum(window.data(), x.data(), pa.data());
    fft.powerSpectrum(x.data(), window.data(), pb.data());
    long double peak = 0;
    for (const auto& v : ref) peak = std::max(peak, std::norm(v));
    for (int k = 0; k <= n / 2; ++k) {
      ASSERT_NEAR(pa[k], static_cast<double>(std::norm(ref[k])), 1e-12 * static_cast<double>(peak) + 1e-15) << n << " " << k;
      ASSERT_EQ(pa[k], pb[k]);
    }
  }
}

TEST(DspFft, ComplexPlanAgainstNaiveDft) {
  for (int n = 2; n <= 4096; n *= 2) {
    const auto a = randomSignal(n, kSeed + 101u * static_cast<unsigned>(n));
    const auto b = randomSignal(n, kSeed + 103u * static_cast<unsigned>(n));
    std::vector<std::complex<double>> data(static_cast<std::size_t>(n));
    std::vector<LComplex> lx(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      data[j] = {a[j], b[j]};
      lx[j] = {a[j], b[j]};
    }
    zd::ComplexFftPlan plan(n);
    const auto ref = naiveDft(lx, -1);
    plan.execute(data.data(), false);
    const double tol = 1e-12 * n;
    for (int k = 0; k < n; ++k) {
      ASSERT_NEAR(data[k].real(), static_cast<double>(ref[k].real()), tol) << n << " " << k;
      ASSERT_NEAR(data[k].imag(), static_cast<double>(ref[k].imag()), tol) << n << " " << k;
    }
    // The inverse alone: conjugate transform scaled by 1/N.
    const auto refInverse = naiveDft(lx, +1);
    for (int j = 0; j < n; ++j) data[j] = {a[j], b[j]};
    plan.execute(data.data(), true);
    for (int k = 0; k < n; ++k) {
      ASSERT_NEAR(data[k].real(), static_cast<double>(refInverse[k].real()) / n, tol / n) << n << " " << k;
      ASSERT_NEAR(data[k].imag(), static_cast<double>(refInverse[k].imag()) / n, tol / n) << n << " " << k;
    }
    // Forward then inverse returns the data.
    plan.execute(data.data(), false);
    for (int j = 0; j < n; ++j) {
      ASSERT_NEAR(data[j].real(), a[j], 1e-13) << n << " " << j;
      ASSERT_NEAR(data[j].imag(), b[j], 1e-13) << n << " " << j;
    }
  }
}

TEST(DspFft, ComplexPowerSpectrum) {
  for (int n = 2; n <= 4096; n *= 2) {
    const auto x = randomSignal(n, kSeed + 7u * static_cast<unsigned>(n));
    std::vector<double> input(x.begin(), x.end());
    std::vector<LComplex> lx(x.begin(), x.end());
    const auto ref = naiveDft(lx, -1);
    zd::ComplexFft fft(n);
    std::vector<double> power(static_cast<std::size_t>(n / 2 + 1));
    fft.execute(input.data(), power.data());
    for (int k = 0; k <= n / 2; ++k) {
      ASSERT_NEAR(power[k], static_cast<double>(std::norm(ref[k])), 1e-12 * n * n) << n << " " << k;
    }
  }
  // A constant c: (N c)^2 at bin 0, nothing elsewhere.
  const int n = 256;
  const double c = 0.3;
  std::vector<double> constant(n, c), power(n / 2 + 1);
  zd::ComplexFft fft(n);
  fft.execute(constant.data(), power.data());
  EXPECT_NEAR(power[0], (n * c) * (n * c), 1e-9);
  for (int k = 1; k <= n / 2; ++k) EXPECT_NEAR(power[k], 0.0, 1e-20) << k;
}

// The sizes too large for a whole naive DFT in a unit test, up to the largest in use:
// bins spread over the spectrum (the ends, both sides of N/4, and random ones), each the
// direct long double sum, on every transform.
// e^(sign 2 pi i m / N) for m = 0..N-1, so that one bin costs N multiply-adds.
std::vector<LComplex> unitRoots(std::size_t n, int sign) {
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<LComplex> w(n);
  for (std::size_t m = 0; m < n; ++m) {
    const long double a = sign * 2.0L * pi * static_cast<long double>(m) / static_cast<long double>(n);
    w[m] = {std::cos(a), std::sin(a)};
  }
  return w;
}

LComplex dftBin(const std::vector<LComplex>& x, std::size_t k, const std::vector<LComplex>& roots) {
  const std::size_t n = x.size();
  LComplex acc = 0;
  for (std::size_t j = 0; j < n; ++j) acc += x[j] * roots[(k * j) % n];
  return acc;
}

std::vector<int> spreadBins(int n, unsigned seed) {
  std::vector<int> bins{0, 1, 2, n / 4 - 1, n / 4, n / 4 + 1, n / 2 - 1, n / 2};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, n / 2);
  for (int i = 0; i < 24; ++i) bins.push_back(pick(rng));
  return bins;
}

TEST(DspFft, LargeSizesAgreeWithTheDftAtSpreadBins) {
  for (int n = 8192; n <= 65536; n *= 2) {
    const int h = n / 2;
    const auto x = randomSignal(n, kSeed + 13u * static_cast<unsigned>(n));
    const std::vector<LComplex> lx(x.begin(), x.end());
    const std::vector<int> bins = spreadBins(n, kSeed + static_cast<unsigned>(n));
    const auto forwardRoots = unitRoots(static_cast<std::size_t>(n), -1);
    const auto inverseRoots = unitRoots(static_cast<std::size_t>(n), +1);
    long double peak = 0;  // bounds every bin of a signal in [-1, 1]
    for (const float v : x) peak += std::abs(static_cast<long double>(v));

    zd::RealFft real(n);
    std::vector<float> re(static_cast<std::size_t>(h + 1)), im(re.size());
    real.forward(x.data(), re.data(), im.data());
    zd::ComplexFft complexPower(n);
    const std::vector<double> input(x.begin(), x.end());
    std::vector<double> power(static_cast<std::size_t>(h + 1));
    complexPower.execute(input.data(), power.data());
    for (const int k : bins) {
      const LComplex ref = dftBin(lx, static_cast<std::size_t>(k), forwardRoots);
      const double tol = 1.2e-7 * static_cast<double>(std::abs(ref)) + 1e-10 * static_cast<double>(peak);
      ASSERT_NEAR(re[k], static_cast<double>(ref.real()), tol) << "real forward N " << n << " bin " << k;
      ASSERT_NEAR(im[k], static_cast<double>(ref.imag()), tol) << "real forward N " << n << " bin " << k;
      ASSERT_NEAR(power[k], static_cast<double>(std::norm(ref)), 1e-12 * static_cast<double>(peak * peak))
          << "complex power N " << n << " bin " << k;
    }

    // The plan on a complex signal, forward and inverse, over the whole circle of bins.
    const auto b = randomSignal(n, kSeed + 17u * static_cast<unsigned>(n));
    std::vector<std::complex<double>> data(static_cast<std::size_t>(n));
    std::vector<LComplex> lz(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      data[j] = {x[j], b[j]};
      lz[j] = {x[j], b[j]};
    }
    std::vector<std::complex<double>> back = data;
    const zd::ComplexFftPlan plan(n);
    plan.execute(data.data(), false);
    plan.execute(back.data(), true);
    for (const int half : bins) {
      for (const int k : {half, n - 1 - half}) {
        const LComplex fwd = dftBin(lz, static_cast<std::size_t>(k), forwardRoots);
        const LComplex inv = dftBin(lz, static_cast<std::size_t>(k), inverseRoots) / static_cast<long double>(n);
        const double tol = 1e-12 * 2.0 * static_cast<double>(peak);
        ASSERT_NEAR(data[k].real(), static_cast<double>(fwd.real()), tol) << "plan N " << n << " bin " << k;
        ASSERT_NEAR(data[k].imag(), static_cast<double>(fwd.imag()), tol) << "plan N " << n << " bin " << k;
        ASSERT_NEAR(back[k].real(), static_cast<double>(inv.real()), tol / n) << "plan inverse N " << n << " bin " << k;
        ASSERT_NEAR(back[k].imag(), static_cast<double>(inv.imag()), tol / n) << "plan inverse N " << n << " bin " << k;
      }
    }

    // The real inverse of a Hermitian spectrum, at spread samples: the direct sum over both halves.
    const auto sRe = randomSignal(h + 1, kSeed * 19u + static_cast<unsigned>(n));
    auto sIm = randomSignal(h + 1, kSeed * 23u + static_cast<unsigned>(n));
    sIm[0] = 0.0f;
    sIm[static_cast<std::size_t>(h)] = 0.0f;
    std::vector<LComplex> spectrum(static_cast<std::size_t>(n));
    for (int k = 0; k <= h; ++k) spectrum[k] = {sRe[k], sIm[k]};
    for (int k = h + 1; k < n; ++k) spectrum[k] = std::conj(spectrum[n - k]);
    std::vector<float> out(static_cast<std::size_t>(n));
    real.inverse(sRe.data(), sIm.data(), out.data());
    for (const int j : bins) {
      const LComplex ref = dftBin(spectrum, static_cast<std::size_t>(j), inverseRoots) / static_cast<long double>(n);
      ASSERT_NEAR(out[j], static_cast<double>(ref.real()), 1e-6) << "real inverse N " << n << " sample " << j;
    }
  }
}

// A failed allocation anywhere in init leaves the record empty and reaches the
// caller; a later init at the same size works.
TEST(DspFft, InitFailureReleasesEverything) {
  for (long failAt = 0; failAt < 8; ++failAt) {
    zd::RealFft real(8);
    zd::ComplexFft power(8);
    gAllocations = 0;
    gFailAt = failAt;
    bool realThrew = false, powerThrew = false;
    try {
      real.init(64);
    } catch (const std::bad_alloc&) {
      realThrew = true;
    }
    gAllocations = 0;
    try {
      power.init(64);
    } catch (const std::bad_alloc&) {
      powerThrew = true;
    }
    gFailAt = -1;
    if (realThrew) {
      EXPECT_EQ(real.bitReverse.capacity() + real.stageCos.capacity() + real.stageSin.capacity() +
                    real.postCos.capacity() + real.postSin.capacity() + real.workRe.capacity() + real.workIm.capacity(),
                0u)
          << failAt;
    }
    if (powerThrew) {
      EXPECT_EQ(power.bitReverse.capacity() + power.twiddles.capacity() + power.work.capacity(), 0u) << failAt;
    }
    if (failAt < 3) {
      EXPECT_TRUE(realThrew && powerThrew) << failAt;
    }
    real.init(64);
    EXPECT_EQ(real.workRe.size(), 33u);
  }
}

}  // namespace
