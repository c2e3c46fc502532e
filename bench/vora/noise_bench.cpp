// The spectral noise reduction on 3 minutes of mono at 48 kHz (time per take),
// and the noise profile at 384 kHz (the peak heap held during the call, beside
// what one copy of every frame's spectrum would hold).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "dsp/fft/RealFft.hpp"
#include "tests/zuzo/sound/VoraNoiseFixtures.hpp"
#include "zuzo/measure/NoiseProfile.hpp"
#include "zuzo/sound/NoiseReduction.hpp"

namespace {
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

void noteAllocation(void* p) {
  const long long size = static_cast<long long>(malloc_usable_size(p));
  const long long now = gLive.fetch_add(size) + size;
  long long peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  noteAllocation(p);
  return p;
}
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  if (p) noteAllocation(p);
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p) gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Tone bursts over white noise at -60 dB: the gains move in every frame.
zd::AudioBuffer take(double seconds, double rate) {
  zd::AudioBuffer a;
  a.sampleRate = rate;
  a.channels = 1;
  a.left.resize(static_cast<std::size_t>(seconds * rate));
  zd::test::NoiseRng rng(1);
  for (std::size_t n = 0; n < a.left.size(); ++n) {
    const bool voice = std::fmod(static_cast<double>(n) / rate, 1.5) > 0.6;
    a.left[n] = static_cast<float>(rng.noise(-60.0) + (voice ? zd::test::voiceSample(static_cast<std::int64_t>(n), rate, -20.0) : 0.0));
  }
  return a;
}

void reduceNoiseBench(benchmark::State& state) {
  const zd::AudioBuffer source = take(180.0, 48000.0);
  zd::prep::NoiseProfile profile;
  zd::prep::learnNoiseProfile(source, {}, 480, profile);
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    zd::AudioBuffer a = source;
    state.ResumeTiming();
    ok = zd::prep::reduceNoise(a, profile, {}, 18.0f, 1.0f) && ok;
    benchmark::DoNotOptimize(a.left.data());
  }
  state.counters["ok"] = ok ? 1.0 : 0.0;
  state.counters["audioSecondsPerSecond"] = benchmark::Counter(180.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(reduceNoiseBench)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Baseline in the same run: the forward and inverse transforms the reduction
// needs (one of each per frame), on their own.
void transformsAloneBench(benchmark::State& state) {
  const zd::AudioBuffer source = take(180.0, 48000.0);
  const int n = 2048;
  const std::int64_t frames = (static_cast<std::int64_t>(source.left.size()) + 2 * n - 1) / (n / 4) + 1;
  zd::RealFft fft(n);
  std::vector<float> re(n / 2 + 1), im(n / 2 + 1), out(n);
  for (auto _ : state) {
    for (std::int64_t t = 0; t < frames; ++t) {
      const std::int64_t at = std::min<std::int64_t>(t * (n / 4), static_cast<std::int64_t>(source.left.size()) - n);
      fft.forward(source.left.data() + at, re.data(), im.data());
      fft.inverse(re.data(), im.data(), out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(transformsAloneBench)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The whole-take path keeps up to 8000 frames per bin, the pause path up to 3000.
void learnNoiseProfileBench(benchmark::State& state) {
  const double rate = 384000.0;
  const double seconds = static_cast<double>(state.range(0));
  const zd::AudioBuffer a = take(seconds, rate);
  const bool pauses = state.range(1) != 0;
  const std::vector<std::uint8_t> marks(pauses ? a.left.size() / 3840 + 1 : 0, 1);
  long long peakAbove = 0;
  zd::prep::NoiseProfile p;
  for (auto _ : state) {
    const long long base = gLive.load();
    gPeak.store(base);
    zd::prep::learnNoiseProfile(a, marks, 3840, p);
    peakAbove = std::max(peakAbove, gPeak.load() - base);
    benchmark::DoNotOptimize(p.power.data());
  }
  state.counters["frames"] = p.frames;
  state.counters["peakMiB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
  state.counters["allSpectraMiB"] = static_cast<double>(p.frames) * (p.fftSize / 2 + 1) * sizeof(double) / (1024.0 * 1024.0);
}
BENCHMARK(learnNoiseProfileBench)->Args({180, 0})->Args({180, 1})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
