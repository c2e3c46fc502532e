// yinPitch alone under each difference loop, with the voice tracker's setting
// for a 48 kHz take (window 420, lags 10..218 at 12 kHz): time per call. All
// loops give the same bits (analysis_yin_bitexact); this shows what each buys.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/AnalyzerHelpers.hpp"

namespace {

using zd::analysis::detail::YinLoop;

constexpr double kRate = 12000.0;

// Two seconds of a tone with eight harmonics, built once and shared by the runs. Its pitch swings
// between 140 and 220 Hz, so the top harmonic reaches 1760 Hz, well under the 6000 Hz Nyquist
// limit.
const std::vector<float>& signal() {
  static const std::vector<float> x = [] {
    std::vector<float> v(static_cast<std::size_t>(2.0 * kRate));
    double phase = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // Accumulating phase keeps the waveform continuous while the frequency changes.
      phase += 2.0 * 3.14159265358979323846 * (180.0 + 40.0 * std::sin(2.0 * 3.14159265358979323846 * 0.7 * t)) / kRate;
      double s = 0.0;
      for (int h = 1; h <= 8; ++h) s += std::sin(h * phase) / h;
      v[i] = static_cast<float>(0.3 * s);
    }
    return v;
  }();
  return x;
}

void BM_YinPitch(benchmark::State& state) {
  const auto loop = static_cast<YinLoop>(state.range(0));
  // Selects the loop before timing starts; a refusal skips the run instead of timing a different
  // loop under this label.
  if (!zd::analysis::detail::useYinLoop(loop)) {
    state.SkipWithError("this processor lacks the loop");
    return;
  }
  const std::vector<float>& x = signal();
  const int window = static_cast<int>(0.035 * kRate);
  const int minLag = static_cast<int>(kRate / 1100.0);
  const int maxLag = static_cast<int>(kRate / 55.0);
  std::vector<float> scratch(static_cast<std::size_t>(maxLag) + 2);
  std::int64_t start = 0;
  float f0 = 0.0f;
  float aperiodicity = 0.0f;
  for (auto _ : state) {
    zd::analysis::yinPitch(x, start, window, minLag, maxLag, scratch, kRate, f0, aperiodicity);
    benchmark::DoNotOptimize(f0);
    // Moves on 10 ms per call so that the timing covers varied pitches. Start stays below 20000 of
    // the 24000 samples, leaving ample room for the window plus the longest lag, 638 samples.
    start = (start + 120) % 20000;
  }
  // Hands the choice back so that the forced loop does not outlast this run.
  zd::analysis::detail::useYinLoop(YinLoop::Automatic);
  state.SetLabel(loop == YinLoop::Portable ? "portable" : loop == YinLoop::Sse2 ? "sse2" : "avx2");
}
BENCHMARK(BM_YinPitch)
    ->Arg(static_cast<int>(YinLoop::Portable))
    ->Arg(static_cast<int>(YinLoop::Sse2))
    ->Arg(static_cast<int>(YinLoop::Avx2))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
