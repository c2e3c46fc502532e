#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dsp/fft/ComplexFft.hpp"
#include "dsp/fft/FftKernels.hpp"
#include "dsp/fft/RealFft.hpp"

// The SSE2 and AVX2 paths against each other, bit for bit, on every power-of-two
// size in use: a prepared take must not depend on the processor it ran on. How
// close the transforms come to the true DFT is held in fft_test.cpp.
namespace {

constexpr unsigned kSeed = 20250117u;
constexpr int kLargest = 65536;

// Uniform values, values spread over many octaves (so that rounding differs
// from bin to bin), sparse frames of exact zeros with a few spikes (signed
// zeros and exact cancellations), and frames with infinities and NaNs.
enum class Kind { uniform, wide, sparse, nonFinite };
constexpr int kKinds = 4;

template <typename T>
void fill(std::vector<T>& v, std::mt19937& rng, Kind kind) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> octave(-60, 20);
  std::uniform_int_distribution<int> pick(0, 15);
  for (T& x : v) {
    switch (kind) {
      case Kind::uniform:
        x = static_cast<T>(u(rng));
        break;
      case Kind::wide:
        x = static_cast<T>(std::ldexp(u(rng), octave(rng)));
        break;
      case Kind::sparse:
        x = pick(rng) == 0 ? static_cast<T>(u(rng)) : (pick(rng) < 8 ? T(0) : -T(0));
        break;
      case Kind::nonFinite: {
        const int p = pick(rng);
        x = p == 0   ? std::numeric_limits<T>::infinity()
            : p == 1 ? -std::numeric_limits<T>::infinity()
            : p == 2 ? std::numeric_limits<T>::quiet_NaN()
                     : static_cast<T>(u(rng));
        break;
      }
    }
  }
}

// Bit for bit. A NaN's sign and payload depend on which operand of a
// commutative operation the compiler put first, which differs even between two
// builds of one loop, so where inputs hold NaNs any NaN matches any NaN.
template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

template <typename T>
bool sameBitsOrBothNan(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return false;
  }
  return true;
}

bool sameBitsOrBothNan(const std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& b) {
  std::vector<double> x(2 * a.size()), y(2 * b.size());
  std::memcpy(x.data(), a.data(), x.size() * sizeof(double));
  std::memcpy(y.data(), b.data(), y.size() * sizeof(double));
  return sameBitsOrBothNan(x, y);
}

template <typename T>
bool same(const std::vector<T>& a, const std::vector<T>& b, Kind kind) {
  return kind == Kind::nonFinite ? sameBitsOrBothNan(a, b) : sameBits(a, b);
}

// Frames per size: many for the small sizes, at least a handful for the large.
int framesFor(int n) { return std::max(6, std::min(200, (1 << 18) / n)); }

// Selects a vector path for the records built while it lives.
class PathScope {
 public:
  explicit PathScope(bool wide) {
    zd::detail::setFftWideVectorsAllowed(wide);
    EXPECT_EQ(std::string(zd::detail::fftKernels().name), wide ? "avx2" : "sse2");
  }
  ~PathScope() { zd::detail::setFftWideVectorsAllowed(true); }
};

// One record built on each path: SSE2 first, AVX2 second.
template <typename Record>
std::pair<Record, Record> recordsOnBothPaths(int n) {
  std::pair<Record, Record> out;
  {
    PathScope narrow(false);
    out.first.init(n);
  }
  {
    PathScope wide(true);
    out.second.init(n);
  }
  return out;
}

// Where the processor has no AVX2 there is one path only, and nothing to compare.
bool twoPaths() { return zd::detail::fftWideVectorsAvailable(); }

TEST(DspFftPaths, RealForwardInversePower) {
  if (!twoPaths()) GTEST_SKIP() << "no AVX2 here: one path only";
  for (int n = 2; n <= kLargest; n *= 2) {
    const int h = n / 2;
    auto [sse, avx] = recordsOnBothPaths<zd::RealFft>(n);
    std::mt19937 rng(kSeed + static_cast<unsigned>(n));
    std::vector<float> x(n), w(n), re(h + 1), im(h + 1), aRe(h + 1), aIm(h + 1), bRe(h + 1), bIm(h + 1);
    std::vector<float> aBack(n), bBack(n);
    std::vector<double> aPower(h + 1), bPower(h + 1);
    for (int f = 0; f < framesFor(n); ++f) {
      const Kind kind = static_cast<Kind>(f % kKinds);
      fill(x, rng, kind);
      fill(w, rng, Kind::uniform);
      fill(re, rng, kind);
      fill(im, rng, kind);
      const std::string where = "N " + std::to_string(n) + " frame " + std::to_string(f);

      sse.forward(x.data(), aRe.data(), aIm.data());
      avx.forward(x.data(), bRe.data(), bIm.data());
      ASSERT_TRUE(same(aRe, bRe, kind) && same(aIm, bIm, kind)) << "forward " << where;

      // The inverse of an arbitrary spectrum (bins 0 and N/2 with imaginary parts) and of a real one.
      sse.inverse(re.data(), im.data(), aBack.data());
      avx.inverse(re.data(), im.data(), bBack.data());
      ASSERT_TRUE(same(aBack, bBack, kind)) << "inverse " << where;
      sse.inverse(aRe.data(), aIm.data(), aBack.data());
      avx.inverse(aRe.data(), aIm.data(), bBack.data());
      ASSERT_TRUE(same(aBack, bBack, kind)) << "inverse of forward " << where;

      sse.powerSpectrum(w.data(), x.data(), aPower.data());
      avx.powerSpectrum(w.data(), x.data(), bPower.data());
      ASSERT_TRUE(same(aPower, bPower, kind)) << "power " << where;
    }
  }
}

TEST(DspFftPaths, ComplexPlanBothDirections) {
  if (!twoPaths()) GTEST_SKIP() << "no AVX2 here: one path only";
  for (int n = 2; n <= kLargest; n *= 2) {
    const auto [sse, avx] = recordsOnBothPaths<zd::ComplexFftPlan>(n);
    std::mt19937 rng(kSeed * 7u + static_cast<unsigned>(n));
    std::vector<double> parts(2 * static_cast<std::size_t>(n));
    std::vector<std::complex<double>> input(n), a(n), b(n);
    for (int f = 0; f < framesFor(n); ++f) {
      const Kind kind = static_cast<Kind>(f % kKinds);
      fill(parts, rng, kind);
      for (int j = 0; j < n; ++j) input[j] = {parts[2 * j], parts[2 * j + 1]};
      for (const bool inverse : {false, true}) {
        a = input;
        b = input;
        sse.execute(a.data(), inverse);
        avx.execute(b.data(), inverse);
        ASSERT_TRUE(same(a, b, kind)) << (inverse ? "inverse" : "forward") << " N " << n << " frame " << f;
      }
    }
  }
}

TEST(DspFftPaths, ComplexPowerSpectrum) {
  if (!twoPaths()) GTEST_SKIP() << "no AVX2 here: one path only";
  for (int n = 2; n <= kLargest; n *= 2) {
    auto [sse, avx] = recordsOnBothPaths<zd::ComplexFft>(n);
    std::mt19937 rng(kSeed * 11u + static_cast<unsigned>(n));
    std::vector<double> x(n), a(n / 2 + 1), b(n / 2 + 1);
    for (int f = 0; f < framesFor(n); ++f) {
      const Kind kind = static_cast<Kind>(f % kKinds);
      fill(x, rng, kind);
      sse.execute(x.data(), a.data());
      avx.execute(x.data(), b.data());
      ASSERT_TRUE(same(a, b, kind)) << "N " << n << " frame " << f;
    }
  }
}

}  // namespace
