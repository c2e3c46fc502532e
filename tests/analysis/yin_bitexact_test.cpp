// yinPitch against the frozen serial implementation, bit for bit: f0, the
// aperiodicity, every normalised difference left in the scratch and the double
// difference sums beneath them, for every difference loop this processor can
// run, over the window and lag settings the take analyzer and the voice
// tracker derive from their rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/AnalyzerHelpers.hpp"
#include "dsp/DenormalGuard.hpp"
#include "tests/analysis/yin_reference_impl.hpp"

namespace zd::analysis {
namespace {

using detail::YinLoop;

struct YinSetting {
  int window;
  int minLag;
  int maxLag;
  double rate;
  int factor;
};

// How both callers set YIN up for a take at this rate (pitch near 12 kHz).
YinSetting settingFor(double takeRate) {
  YinSetting s;
  s.factor = static_cast<int>(std::max(1L, std::lround(takeRate / 12000.0)));
  s.rate = takeRate / s.factor;
  s.window = static_cast<int>(0.035 * s.rate);
  s.minLag = std::max(2, static_cast<int>(s.rate / 1100.0));
  s.maxLag = static_cast<int>(s.rate / 55.0);
  return s;
}

const char* loopName(YinLoop loop) {
  switch (loop) {
    case YinLoop::Automatic: return "automatic";
    case YinLoop::Portable: return "portable";
    case YinLoop::Sse2: return "sse2";
    case YinLoop::Avx2: return "avx2";
  }
  return "?";
}

// Every loop this machine offers, the default choice included. The loop in
// force is put back to the default when the test ends.
class YinLoops : public ::testing::Test {
 protected:
  void TearDown() override { detail::useYinLoop(YinLoop::Automatic); }

  static std::vector<YinLoop> available() {
    std::vector<YinLoop> loops;
    for (YinLoop l : {YinLoop::Automatic, YinLoop::Portable, YinLoop::Sse2, YinLoop::Avx2}) {
      if (detail::useYinLoop(l)) loops.push_back(l);
    }
    detail::useYinLoop(YinLoop::Automatic);
    return loops;
  }
};
using AnalysisYinBitexact = YinLoops;

struct YinResult {
  float f0 = -7.0f;
  float aperiodicity = -7.0f;
  std::vector<float> scratch;
};

// Scratch of this size (it may be short: both must grow it alike) with the
// same contents for every run.
std::vector<float> scratchOf(std::size_t size) {
  std::vector<float> v(size);
  for (std::size_t k = 0; k < size; ++k) v[k] = 0.5f + static_cast<float>(k % 7);
  return v;
}

bool sameBits(const YinResult& a, const YinResult& b) {
  return std::memcmp(&a.f0, &b.f0, sizeof(float)) == 0 &&
         std::memcmp(&a.aperiodicity, &b.aperiodicity, sizeof(float)) == 0 && a.scratch.size() == b.scratch.size() &&
         std::memcmp(a.scratch.data(), b.scratch.data(), a.scratch.size() * sizeof(float)) == 0;
}

// Runs the reference once and yinPitch under every loop, and compares all they
// hand back: f0, the aperiodicity and the whole scratch. Returns the
// reference's result.
// Where the window and its lags lie inside the signal, the double difference
// sums are compared too: a changed summation order shows there at once, while
// the float results hide most such changes.
YinResult checkLoops(const std::vector<YinLoop>& loops, const std::vector<float>& x, std::int64_t start, int window,
                     int minLag, int maxLag, double rate, std::size_t scratchSize, const std::string& what) {
  YinResult want;
  want.scratch = scratchOf(scratchSize);
  test::yinPitchReference(x, start, window, minLag, maxLag, want.scratch, rate, want.f0, want.aperiodicity);
  const bool inside = start >= 0 && window >= 1 && maxLag >= 1 &&
                      start + window + maxLag <= static_cast<std::int64_t>(x.size());
  std::vector<double> wantSums;
  if (inside) test::yinDifferencesReference(x.data() + start, window, maxLag, wantSums);
  for (YinLoop loop : loops) {
    EXPECT_TRUE(detail::useYinLoop(loop));
    if (inside) {
      std::vector<double> gotSums;
      detail::yinDifferences(x.data() + start, window, maxLag, gotSums);
      EXPECT_TRUE(gotSums.size() == wantSums.size() &&
                  std::memcmp(gotSums.data(), wantSums.data(), wantSums.size() * sizeof(double)) == 0)
          << loopName(loop) << ", " << what << ": difference sums differ, start " << start << " window " << window
          << " lags 1.." << maxLag;
    }
    YinResult got;
    got.f0 = got.aperiodicity = -9.0f;
    got.scratch = scratchOf(scratchSize);
    yinPitch(x, start, window, minLag, maxLag, got.scratch, rate, got.f0, got.aperiodicity);
    EXPECT_TRUE(sameBits(want, got)) << loopName(loop) << ", " << what << ", start " << start << " window " << window
                                     << " lags " << minLag << ".." << maxLag << ": f0 " << want.f0 << " / " << got.f0
                                     << ", aperiodicity " << want.aperiodicity << " / " << got.aperiodicity;
    if (::testing::Test::HasFailure()) break;
  }
  return want;
}

// ---- Signals at a take's rate, decimated as the callers do ----

std::vector<float> whiteNoise(std::size_t n, unsigned seed, float amplitude) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-amplitude, amplitude);
  std::vector<float> x(n);
  for (float& v : x) v = u(rng);
  return x;
}

// A sung line: harmonics with formant-like weights on a pitch that glides
// over 70..900 Hz with vibrato, a syllable envelope that falls to silence,
// breath noise and a quiet floor.
std::vector<float> voiceLike(double rate, double seconds, unsigned seed) {
  const auto sq = [](double v) { return v * v; };
  const auto n = static_cast<std::size_t>(seconds * rate);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> pick(0.0, 1.0);
  const double base = 70.0 + 300.0 * pick(rng);
  const double glide = 1.0 + 2.5 * pick(rng);
  std::vector<float> x(n);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f0 = base * std::pow(glide, t / seconds) * (1.0 + 0.02 * std::sin(2.0 * std::numbers::pi * 5.5 * t));
    phase = std::fmod(phase + 2.0 * std::numbers::pi * f0 / rate, 2.0 * std::numbers::pi);
    const double syllable = std::max(0.0, std::sin(2.0 * std::numbers::pi * 1.7 * t));
    // sin(h phase) by the Chebyshev recurrence.
    const double c2 = 2.0 * std::cos(phase);
    double previous = 0.0;
    double current = std::sin(phase);
    double v = 0.0;
    for (int h = 1; h * f0 < std::min(0.45 * rate, 6000.0); ++h) {
      const double hz = h * f0;
      const double formants = 1.0 / (1.0 + sq((hz - 700.0) / 300.0)) + 0.5 / (1.0 + sq((hz - 1800.0) / 400.0)) + 0.05;
      v += formants / h * current;
      const double next = c2 * current - previous;
      previous = current;
      current = next;
    }
    v = 0.4 * syllable * syllable * v + (0.02 * (1.0 - syllable) + 0.0003) * noise(rng);
    x[i] = static_cast<float>(v);
  }
  return x;
}

std::vector<float> decimated(const std::vector<float>& x, int factor) {
  std::vector<float> out;
  decimate(x.data(), static_cast<std::int64_t>(x.size()), factor, out);
  return out;
}

// The starts both callers use on a signal of this length, and the last few
// starts before and after the window runs off the end.
std::vector<std::int64_t> callerStarts(double takeRate, const YinSetting& s, std::int64_t decimatedLength) {
  std::vector<std::int64_t> starts;
  const std::int64_t takeLength = decimatedLength * s.factor;
  const std::int64_t n = takeRate > 30000.0 ? 4096 : 2048;  // analyzer: frame n, hop n / 2
  for (std::int64_t f = 0; f * (n / 2) + n <= takeLength; ++f) {
    starts.push_back((f * (n / 2) + n / 2) / s.factor - s.window / 2);
  }
  const std::int64_t hop = std::max(1L, std::lround(0.01 * takeRate));  // voice tracker: 10 ms
  for (std::int64_t t = 0; t * hop < takeLength; t += 3) {
    starts.push_back((t * hop + hop / 2) / s.factor - s.window / 2);
  }
  const std::int64_t last = decimatedLength - s.window - s.maxLag - 2;
  for (std::int64_t d = -2; d <= 2; ++d) starts.push_back(last + d);
  return starts;
}

// ---- Tests ----

TEST_F(AnalysisYinBitexact, CallerSettingsAtEveryRate) {
  const std::vector<YinLoop> loops = available();
  for (double takeRate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                          192000.0}) {
    const YinSetting s = settingFor(takeRate);
    int clear = 0;
    int gaveUp = 0;
    for (unsigned seed : {1u, 2u, 3u}) {
      const std::string what = std::to_string(takeRate) + " Hz, seed " + std::to_string(seed);
      const std::vector<float> voice = decimated(voiceLike(takeRate, 1.2, seed), s.factor);
      const std::vector<float> noise =
          decimated(whiteNoise(static_cast<std::size_t>(0.6 * takeRate), seed, 0.8f), s.factor);
      for (const auto* x : {&voice, &noise}) {
        for (std::int64_t start : callerStarts(takeRate, s, static_cast<std::int64_t>(x->size()))) {
          const YinResult r = checkLoops(loops, *x, start, s.window, s.minLag, s.maxLag, s.rate,
                                         static_cast<std::size_t>(s.maxLag) + 2, what);
          ASSERT_FALSE(HasFailure());
          clear += r.f0 > 0.0f && r.aperiodicity < 0.15f ? 1 : 0;
          gaveUp += r.aperiodicity == 1.0f ? 1 : 0;
        }
      }
    }
    // The voice reaches the threshold and the refinement, the edges give up.
    EXPECT_GT(clear, 0) << takeRate;
    EXPECT_GT(gaveUp, 0) << takeRate;
  }
}

TEST_F(AnalysisYinBitexact, LagCountsAroundTheVectorBlocks) {
  // Every lag count from 1 to 80 crosses each loop's block and lane remainders;
  // short windows, minimum lags of 0 and 1, empty lag ranges, scratch to grow.
  const std::vector<YinLoop> loops = available();
  const std::vector<float> noise = whiteNoise(2000, 7, 1.0f);
  const std::vector<float> tone = [] {
    std::vector<float> x(2000);
    for (std::size_t k = 0; k < x.size(); ++k) {
      x[k] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * k / 13.25) +
                                0.2 * std::sin(2.0 * std::numbers::pi * k / 6.625));
    }
    return x;
  }();
  for (const auto* x : {&noise, &tone}) {
    const std::string what = x == &tone ? "tone" : "noise";
    for (int maxLag = 1; maxLag <= 80; ++maxLag) {
      for (int window : {1, 2, 3, 17, 64, 250}) {
        for (int minLag : {0, 1, 2, maxLag / 2, maxLag - 1, maxLag + 3}) {
          checkLoops(loops, *x, 5 + maxLag, window, minLag, maxLag, 12000.0, static_cast<std::size_t>(maxLag) + 2,
                     what);
          ASSERT_FALSE(HasFailure());
        }
      }
      checkLoops(loops, *x, 40, 100, 2, maxLag, 12000.0, 0, what + ", empty scratch");
      ASSERT_FALSE(HasFailure());
    }
  }
}

TEST_F(AnalysisYinBitexact, ExtremeSamplesAndFlushToZero) {
  const std::vector<YinLoop> loops = available();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<float> x;
  };
  std::vector<Case> cases;
  cases.push_back({"silence", std::vector<float>(1500, 0.0f)});
  // Energy just under and just over the gate of window x 1e-10 (window 420).
  cases.push_back({"under the energy gate", std::vector<float>(1500, 9.99e-6f)});
  cases.push_back({"over the energy gate", std::vector<float>(1500, 1.01e-5f)});
  {
    std::vector<float> x = whiteNoise(1500, 11, 1.0f);
    for (std::size_t k = 0; k < x.size(); k += 3) x[k] *= 1e-40f;  // denormal floats among normal ones
    cases.push_back({"denormal samples", x});
  }
  cases.push_back({"near the float maximum", whiteNoise(1500, 12, 3e38f)});
  {
    std::vector<float> x = whiteNoise(1500, 13, 1.0f);
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = (k % 97 < 3) ? tiny * static_cast<float>(k % 5) : x[k] * 1e-3f;
    cases.push_back({"mixed scales", x});
  }
  {
    std::vector<float> x = whiteNoise(1500, 14, 1.0f);
    x[600] = inf;
    x[900] = -inf;
    cases.push_back({"infinities", x});
  }
  {
    std::vector<float> x(1500);
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = (k / 20) % 2 ? 0.25f : -0.25f;  // exact square wave
    cases.push_back({"square wave", x});
  }
  for (bool flush : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (flush ? ", flush to zero" : "");
      for (std::int64_t start : {0, 123, 500, 800}) {
        if (flush) {
          const DenormalGuard guard;
          checkLoops(loops, c.x, start, 420, 10, 218, 12000.0, 220, what);
        } else {
          checkLoops(loops, c.x, start, 420, 10, 218, 12000.0, 220, what);
        }
        ASSERT_FALSE(HasFailure());
      }
    }
  }
}

TEST_F(AnalysisYinBitexact, WindowsBeyondTheStackBuffer) {
  // A window and lag range far past what a decimated take needs (here a
  // 96 kHz signal analysed at full rate) still gives the same bits.
  const std::vector<YinLoop> loops = available();
  const std::vector<float> voice = voiceLike(96000.0, 0.3, 5);
  const int window = static_cast<int>(0.035 * 96000.0);
  const int maxLag = static_cast<int>(96000.0 / 55.0);
  for (std::int64_t start : {0, 7001, 20000}) {
    checkLoops(loops, voice, start, window, 87, maxLag, 96000.0, static_cast<std::size_t>(maxLag) + 2, "96 kHz");
    ASSERT_FALSE(HasFailure());
  }
}

}  // namespace
}  // namespace zd::analysis
