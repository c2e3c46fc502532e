// Pitch tracking and de-esser detection costs, one second of audio per
// iteration. "x_realtime" is seconds of audio processed per second of wall
// time; the full-rate detector at 48 kHz must reach at least 50. "allocs" must
// read 0: nothing allocates once prepare has run. The printed ratio compares
// the whole detector with the bare cost of three N-point transforms per
// detection, measured in the same run, so it holds on a loaded machine too.
#include <cmath>
#include <numbers>
#include <vector>

#include "bench/dsp/dsp_bench_support.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "dsp/pitch/F0Tracker.hpp"
#include "dsp/pitch/PitchDetector.hpp"

namespace {

// A sung-like test signal: a sawtooth around 220 Hz with 5 Hz vibrato.
std::vector<float> voiceSecond(double fs) {
  std::vector<float> x(static_cast<std::size_t>(fs));
  double phase = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / fs;
    phase += 220.0 * (1.0 + 0.02 * std::sin(2.0 * std::numbers::pi * 5.0 * t)) / fs;
    phase -= std::floor(phase);
    x[i] = static_cast<float>(0.5 * (2.0 * phase - 1.0));
  }
  return x;
}

void realTimeCounter(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PitchDetector(benchmark::State& state) {
  const double fs = static_cast<double>(state.range(0));
  zd::PitchDetector d;
  d.prepare(fs);
  const auto x = voiceSecond(fs);
  {
    zd::bench::AllocationScope scope(state);
    for (auto _ : state) {
      for (float s : x) d.push(s);
      benchmark::DoNotOptimize(d.f0);
    }
  }
  realTimeCounter(state);
}
BENCHMARK(BM_PitchDetector)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the three N-point transforms a detection would cost without the
// packed forward and the half-length real inverse, as many as one second
// at 48 kHz needs (48000 / 256 detections).
void BM_ThreeTransforms48k(benchmark::State& state) {
  zd::PitchDetector d;
  d.prepare(48000.0);
  for (std::size_t i = 0; i < d.spectrumA.size(); ++i) d.spectrumA[i] = {std::sin(0.01 * i), 0.0};
  {
    zd::bench::AllocationScope scope(state);
    bool inverse = false;
    for (auto _ : state) {
      for (int k = 0; k < 3 * 48000 / 256; ++k) {
        d.plan.execute(d.spectrumA.data(), inverse);  // alternating keeps the values bounded
        inverse = !inverse;
      }
      benchmark::DoNotOptimize(d.spectrumA.data());
    }
  }
  realTimeCounter(state);
}
BENCHMARK(BM_ThreeTransforms48k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_F0Tracker(benchmark::State& state) {
  const double fs = static_cast<double>(state.range(0));
  zd::F0Tracker t;
  t.prepare(fs);
  const auto x = voiceSecond(fs);
  {
    zd::bench::AllocationScope scope(state);
    for (auto _ : state) {
      for (std::size_t i = 0; i < x.size(); i += 512) t.feed(x.data() + i, x.data() + i, 512 < x.size() - i ? 512 : static_cast<long>(x.size() - i));
      benchmark::DoNotOptimize(t.lastF0);
    }
  }
  realTimeCounter(state);
}
BENCHMARK(BM_F0Tracker)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeEsserStep(benchmark::State& state) {
  const double fs = static_cast<double>(state.range(0));
  zd::DeEsser d;
  d.prepare(1, fs, 0.8);
  const auto x = voiceSecond(fs);
  {
    zd::bench::AllocationScope scope(state);
    for (auto _ : state) {
      float level = 0.0f, amount = 0.0f, sum = 0.0f;
      for (float s : x) sum += d.step(s, level, amount);
      benchmark::DoNotOptimize(sum);
    }
  }
  realTimeCounter(state);
}
BENCHMARK(BM_DeEsserStep)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zd::bench::runWithRatios(
      argc, argv, {{"BM_PitchDetector/48000/real_time", "BM_ThreeTransforms48k/real_time", ""}});
}
