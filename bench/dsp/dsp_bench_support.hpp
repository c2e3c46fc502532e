#pragma once
// Shared by the dsp benchmark programs (each includes this once): a counting
// global operator new, so a benchmark can show that its timed loop allocates
// nothing, and a console reporter that also prints time ratios between named
// benchmarks measured in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace zd::bench {
inline std::atomic<long> gAllocations{0};
inline std::atomic<long long> gAllocatedBytes{0};  // every byte asked for, never given back

// Allocations made while the benchmark loop ran, as a counter.
class AllocationScope {
 public:
  explicit AllocationScope(benchmark::State& state) : state_(state), start_(gAllocations.load()) {}
  ~AllocationScope() {
    state_.counters["allocs"] = static_cast<double>(gAllocations.load() - start_);
  }

 private:
  benchmark::State& state_;
  long start_;
};

// Process CPU time in seconds: the real-time shares are CPU time over audio time.
inline double cpuSeconds() noexcept { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Times `render()` with the process CPU clock, each call rendering `framesPerCall` frames at
// `rate`; `between()` runs once before the loop and after every timed call with the timer
// paused (putting the input back, reading meters). Counts the loop's allocations and sets
// rt_ratio = CPU time / audio time and x_realtime, its inverse; returns rt_ratio.
template <typename Render, typename Between>
double timeAgainstRealTime(benchmark::State& state, double rate, long framesPerCall, Render render,
                           Between between) {
  between();
  double cpu = 0.0;
  long frames = 0;
  {
    AllocationScope allocs(state);
    for (auto _ : state) {
      const double start = cpuSeconds();
      render();
      cpu += cpuSeconds() - start;
      frames += framesPerCall;
      state.PauseTiming();
      between();
      state.ResumeTiming();
    }
  }
  const double ratio = frames > 0 ? cpu / (static_cast<double>(frames) / rate) : 0.0;
  state.counters["rt_ratio"] = ratio;
  state.counters["x_realtime"] = ratio > 0.0 ? 1.0 / ratio : 0.0;
  return ratio;
}

// Times `body(block)` over srcL/srcR in stereo blocks of `frames` (the input put back between
// iterations), as timeAgainstRealTime does.
template <typename Block, typename Body>
double timeStereoBlocks(benchmark::State& state, double rate, const std::vector<float>& srcL,
                        const std::vector<float>& srcR, int frames, Body body) {
  std::vector<float> l = srcL, r = srcR;
  const int blocks = static_cast<int>(srcL.size()) / frames;
  return timeAgainstRealTime(
      state, rate, static_cast<long>(blocks) * frames,
      [&] {
        for (int k = 0; k < blocks; ++k) body(Block{{l.data() + k * frames, r.data() + k * frames}});
        benchmark::DoNotOptimize(l.data());
      },
      [&] {
        l = srcL;
        r = srcR;
      });
}

// A ratio of real times: numerator / (denominator - baseline), the baseline
// (optional) being work that the denominator's loop does only to set itself up.
struct Ratio {
  std::string numerator;
  std::string denominator;
  std::string baseline;
};

// Prints the console report, then the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& r : ratios_) {
      if (!times_.count(r.numerator) || !times_.count(r.denominator)) continue;
      const bool base = !r.baseline.empty() && times_.count(r.baseline);
      const double den = times_[r.denominator] - (base ? times_[r.baseline] : 0.0);
      std::printf("ratio %s / (%s%s%s) = %.3f\n", r.numerator.c_str(), r.denominator.c_str(), base ? " - " : "",
                  base ? r.baseline.c_str() : "", times_[r.numerator] / den);
    }
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> times_;
};

inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace zd::bench

[[gnu::noinline]] void* operator new(std::size_t n) {
  zd::bench::gAllocations.fetch_add(1, std::memory_order_relaxed);
  zd::bench::gAllocatedBytes.fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
