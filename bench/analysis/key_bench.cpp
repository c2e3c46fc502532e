// The key estimate of a generated 90 s sung take, the longest a key capture holds, at the
// capture's usual rates. "x_realtime" is seconds of audio estimated per second of wall time.
#include <benchmark/benchmark.h>

#include <vector>

#include "analysis/KeyEstimate.hpp"
#include "tests/support/VoiceGenerator.hpp"

namespace {

constexpr double kSeconds = 90.0;

void BM_EstimateKey90s(benchmark::State& state) {
  zd::test::VoiceOptions o;
  o.rate = static_cast<double>(state.range(0));
  o.seconds = kSeconds;
  const std::vector<float> take = zd::test::makeVoice(o).samples;
  zd::analysis::KeyEstimate e;
  for (auto _ : state) {
    e = zd::analysis::estimateKey(take.data(), static_cast<int64_t>(take.size()), o.rate);
    benchmark::DoNotOptimize(e);
  }
  state.counters["pitched_s"] = e.pitchedSeconds;
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EstimateKey90s)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
