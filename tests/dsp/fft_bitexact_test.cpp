#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/ComplexFft.hpp"
#include "dsp/FftKernels.hpp"
#include "dsp/RealFft.hpp"
#include "tests/dsp/fft_reference_impl.hpp"

// The tuned transforms against the frozen reference, bit for bit, on every
// power-of-two size in use and on every vector path this machine can run.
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

std::vector<std::string> paths() {
  std::vector<std::string> out{"sse2"};
  if (zd::detail::fftWideVectorsAvailable()) out.push_back("avx2");
  return out;
}

// Selects a vector path for the records built while it lives.
class PathScope {
 public:
  explicit PathScope(const std::string& path) {
    zd::detail::setFftWideVectorsAllowed(path == "avx2");
    EXPECT_EQ(std::string(zd::detail::fftKernels().name), path);
  }
  ~PathScope() { zd::detail::setFftWideVectorsAllowed(true); }
};

TEST(dsp_fft_bitexact, RealForwardInversePower) {
  for (const std::string& path : paths()) {
    PathScope scope(path);
    for (int n = 2; n <= kLargest; n *= 2) {
      const int h = n / 2;
      zd::fftref::RealFft ref(n);
      zd::RealFft fft(n);
      std::mt19937 rng(kSeed + static_cast<unsigned>(n));
      std::vector<float> x(n), w(n), re(h + 1), im(h + 1), outRe(h + 1), outIm(h + 1), refRe(h + 1), refIm(h + 1);
      std::vector<float> back(n), refBack(n);
      std::vector<double> power(h + 1), refPower(h + 1);
      for (int f = 0; f < framesFor(n); ++f) {
        const Kind kind = static_cast<Kind>(f % kKinds);
        fill(x, rng, kind);
        fill(w, rng, Kind::uniform);
        fill(re, rng, kind);
        fill(im, rng, kind);
        const std::string where = path + " N " + std::to_string(n) + " frame " + std::to_string(f);

        ref.forward(x.data(), refRe.data(), refIm.data());
        fft.forward(x.data(), outRe.data(), outIm.data());
        ASSERT_TRUE(same(outRe, refRe, kind) && same(outIm, refIm, kind)) << "forward " << where;

        // The inverse of an arbitrary spectrum (bins 0 and N/2 with imaginary parts) and of a real one.
        ref.inverse(re.data(), im.data(), refBack.data());
        fft.inverse(re.data(), im.data(), back.data());
        ASSERT_TRUE(same(back, refBack, kind)) << "inverse " << where;
        ref.inverse(refRe.data(), refIm.data(), refBack.data());
        fft.inverse(refRe.data(), refIm.data(), back.data());
        ASSERT_TRUE(same(back, refBack, kind)) << "inverse of forward " << where;

        ref.powerSpectrum(w.data(), x.data(), refPower.data());
        fft.powerSpectrum(w.data(), x.data(), power.data());
        ASSERT_TRUE(same(power, refPower, kind)) << "power " << where;
      }
    }
  }
}

TEST(dsp_fft_bitexact, ComplexPlanBothDirections) {
  for (const std::string& path : paths()) {
    PathScope scope(path);
    for (int n = 2; n <= kLargest; n *= 2) {
      zd::fftref::ComplexFftPlan ref(n);
      const zd::ComplexFftPlan plan(n);
      ASSERT_TRUE(sameBits(plan.twiddles, ref.twiddles)) << "twiddles N " << n;
      std::mt19937 rng(kSeed * 7u + static_cast<unsigned>(n));
      std::vector<double> parts(2 * static_cast<std::size_t>(n));
      std::vector<std::complex<double>> data(n), expect(n);
      for (int f = 0; f < framesFor(n); ++f) {
        const Kind kind = static_cast<Kind>(f % kKinds);
        fill(parts, rng, kind);
        for (int j = 0; j < n; ++j) expect[j] = {parts[2 * j], parts[2 * j + 1]};
        for (const bool inverse : {false, true}) {
          data = expect;
          std::vector<std::complex<double>> want = expect;
          ref.execute(want.data(), inverse);
          plan.execute(data.data(), inverse);
          ASSERT_TRUE(same(data, want, kind)) << path << (inverse ? " inverse" : " forward") << " N " << n << " frame " << f;
        }
      }
    }
  }
}

TEST(dsp_fft_bitexact, ComplexPowerSpectrum) {
  for (const std::string& path : paths()) {
    PathScope scope(path);
    for (int n = 2; n <= kLargest; n *= 2) {
      zd::fftref::ComplexFft ref(n);
      zd::ComplexFft fft(n);
      std::mt19937 rng(kSeed * 11u + static_cast<unsigned>(n));
      std::vector<double> x(n), power(n / 2 + 1), refPower(n / 2 + 1);
      for (int f = 0; f < framesFor(n); ++f) {
        const Kind kind = static_cast<Kind>(f % kKinds);
        fill(x, rng, kind);
        ref.execute(x.data(), refPower.data());
        fft.execute(x.data(), power.data());
        ASSERT_TRUE(same(power, refPower, kind)) << path << " N " << n << " frame " << f;
      }
    }
  }
}

}  // namespace
