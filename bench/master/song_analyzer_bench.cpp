// The song analyzer fed stereo 48 kHz in 16,384-frame blocks: "x_realtime" is seconds of
// audio analysed per second (target >= 150: the meter's feed and two 8192-point power
// spectra every 2048-sample hop), "allocs" the heap allocations of the timed loop (must be
// 0). Before the runs it prints the memory of a prepared analyzer and of the song
// listener's history while a listen runs.
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/dsp/dsp_bench_support.hpp"
#include "dsp/DenormalGuard.hpp"
#include "master/analysis/SongAnalyzer.hpp"
#include "master/analysis/SongListener.hpp"

namespace {

constexpr int kBlock = 16384;
constexpr int kSourceBlocks = 8;
constexpr double kRate = 48000.0;

std::vector<float> noise(unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, 0.1f);
  std::vector<float> x(static_cast<std::size_t>(kBlock) * kSourceBlocks);
  for (float& v : x) v = d(rng);
  return x;
}

void BM_SongAnalyzerProcess(benchmark::State& state) {
  zd::DenormalGuard guard;
  const std::vector<float> l = noise(1), r = noise(2);
  auto analyzer = std::make_unique<zd::master::SongAnalyzer>();
  analyzer->prepare(kRate);
  long block = 0;
  {
    zd::bench::AllocationScope scope(state);
    for (auto _ : state) {
      const std::size_t at = static_cast<std::size_t>(block % kSourceBlocks) * kBlock;
      analyzer->process(l.data() + at, r.data() + at, kBlock);
      ++block;
    }
  }
  benchmark::DoNotOptimize(analyzer->framesAnalysed());
  state.counters["x_realtime"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SongAnalyzerProcess)->Unit(benchmark::kMillisecond);

void printMemory() {
  auto analyzer = std::make_unique<zd::master::SongAnalyzer>();
  analyzer->prepare(kRate);
  std::printf("prepared song analyzer at 48 kHz: %.3f MB\n", static_cast<double>(analyzer->memoryBytes()) / 1e6);

  auto listener = std::make_unique<zd::master::SongListener>();
  listener->prepare(kRate);
  const auto historyBytes = [&] {
    return static_cast<double>((listener->historyLeft().capacity() + listener->historyRight().capacity()) *
                               sizeof(float));
  };
  std::printf("song listener history, idle: %.3f MB\n", historyBytes() / 1e6);
  listener->beginListen();
  std::printf("song listener history, listening at 48 kHz: %.3f MB\n", historyBytes() / 1e6);
  {
    std::lock_guard<std::mutex> lock(listener->mutex());
    listener->finish(false);
  }
  std::printf("song listener history, after the listen: %.3f MB\n", historyBytes() / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  printMemory();
  return zd::bench::runWithRatios(argc, argv, {});
}
