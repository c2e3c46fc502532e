// The take analyzer on a generated 60 s vocal at 48 kHz: time per take and the
// peak heap held during the call, beside the K-weighting pass it contains.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>

#include "analysis/TakeAnalysis.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "tests/support/VoiceGenerator.hpp"

namespace {
// Bytes currently held through the replaced operators, measured by usable size because a plain
// delete is not told the requested size.
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

// fetch_add returns the total before the addition, so the size is added again to get the new one.
// A failed exchange reloads peak, and the loop ends once the stored peak is at least this total,
// even if another thread raised it.
void noteAllocation(void* p) {
  const long long now = gLive.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                        static_cast<long long>(malloc_usable_size(p));
  long long peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

// Replacing the global operators also counts allocations made inside the analyzer. A zero size
// becomes one because malloc(0) may return null, which would be mistaken for exhausted memory.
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
  // The size must be read before free, while the block still belongs to the program.
  if (p) gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Keeps one generated take, so repeated runs of the same length skip synthesis. A call with
// another length overwrites the vector that earlier references point to.
const std::vector<float>& take(double seconds) {
  static std::vector<float> samples;
  static double made = 0.0;
  if (made != seconds) {
    zd::test::VoiceOptions o;
    o.seconds = seconds;
    samples = zd::test::makeVoice(o).samples;
    made = seconds;
  }
  return samples;
}

void analyzeTakeBench(benchmark::State& state) {
  const double seconds = static_cast<double>(state.range(0));
  const std::vector<float>& x = take(seconds);
  long long peakAbove = 0;
  bool valid = true;
  for (auto _ : state) {
    const long long base = gLive.load();
    // Restarting the peak from the current level leaves the input take out of the figure;
    // peakAbove keeps the largest rise over the iterations.
    gPeak.store(base);
    zd::analysis::TakeAnalysis a =
        zd::analysis::analyzeTake(x.data(), static_cast<std::int64_t>(x.size()), nullptr, 48000.0);
    peakAbove = std::max(peakAbove, gPeak.load() - base);
    valid = valid && a.valid;
    benchmark::DoNotOptimize(a.f0Median);
  }
  // Counts whole 4096-sample frames at a hop of 2048: 2,880,000 samples give 1405. The subtraction
  // is unsigned, so the take must hold at least 4096 samples.
  const double frames = static_cast<double>((x.size() - 4096) / 2048 + 1);
  state.counters["peakMiB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
  state.counters["inputMiB"] = static_cast<double>(x.size() * sizeof(float)) / (1024.0 * 1024.0);
  // What one float copy of every frame's spectrum would have held.
  state.counters["allSpectraMiB"] = frames * 2049.0 * sizeof(float) / (1024.0 * 1024.0);
  state.counters["valid"] = valid ? 1.0 : 0.0;
  // The rate counter multiplies by the iteration count and divides by the elapsed time, so 60 s
  // analyzed in 0.5 s reads 120.
  state.counters["audioSecondsPerSecond"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(analyzeTakeBench)->Arg(60)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);

void kWeightBench(benchmark::State& state) {
  const std::vector<float>& x = take(60.0);
  for (auto _ : state) {
    std::vector<float> y = zd::kWeight(std::span<const float>(x), 48000.0);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(kWeightBench)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
