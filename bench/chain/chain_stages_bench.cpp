// The chain's stages at 48 kHz stereo in 256-frame blocks: "x_realtime" is seconds of audio
// processed per second of CPU, "allocs" the heap allocations of the timed loop (must be 0).
// Front stages: the low cut, hum notches, cleanup, rider, plosive guard and high cut all
// acting together (both cuts at four sections with their corners always gliding, eight
// notches, the cleanup and the plosive guard reducing, the rider with its 25 ms look-ahead);
// target x_realtime >= 125. Each front stage also runs alone for the breakdown.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/dsp/dsp_bench_support.hpp"
#include "chain/front/Cleanup.hpp"
#include "chain/front/HumNotches.hpp"
#include "chain/front/PlosiveGuard.hpp"
#include "chain/front/Rider.hpp"
#include "chain/front/SlopeFilter.hpp"
#include "dsp/DenormalGuard.hpp"

namespace {

using namespace zd::chain;

constexpr int kBlock = 256;
constexpr int kSourceBlocks = 64;
constexpr double kRate = 48000.0;

// Noise at about -20 dBFS over a steady 70 Hz tone that keeps the plosive guard reducing.
std::vector<float> source(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.17f, 0.17f);
  std::vector<float> x(kBlock * kSourceBlocks);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = d(rng) + 0.6f * static_cast<float>(std::sin(2.0 * M_PI * 70.0 * static_cast<double>(i) / kRate));
  return x;
}

const HumNotch kHum[8] = {{50, 18, 8}, {100, 12, 8}, {150, 10, 8}, {200, 8, 8},
                          {250, 6, 8}, {300, 6, 8},  {350, 4, 8},  {400, 4, 8}};

// The front of the chain, prepared and set as the engine's update would.
struct Front {
  SlopeFilter lowCut, highCut;
  HumNotches hum;
  Cleanup cleanup;
  Rider rider;
  PlosiveGuard plosive;

  Front() {
    lowCut.prepare(2, kRate, true);
    lowCut.set(true, true, 100.0f, 48.0f);
    highCut.prepare(2, kRate, false);
    highCut.set(true, true, 12000.0f, 48.0f);
    hum.prepare(2, kRate);
    hum.set(kHum, 8, true, 1.0f);
    cleanup.prepare(2, kRate, 1.5f);
    cleanup.set(-10.0f, 2.0f, 12.0f);  // everything here lies under the threshold
    rider.prepare(2, kRate);
    rider.lookahead = static_cast<int32_t>(std::lround(0.025 * kRate));
    rider.target = -18.0f;
    rider.range = 6.0f;
    rider.gate = -50.0f;
    plosive.prepare(2, kRate);
    plosive.update(150.0f, 80.0f, 6.0f, 10.0f);
  }

  // A new corner pair every 64 blocks (341 ms): an octave's glide takes longer than that to
  // settle, so the corners never stop gliding.
  void retarget(long block) {
    const bool up = (block / 64) % 2 == 0;
    lowCut.set(true, false, up ? 200.0f : 100.0f, 48.0f);
    highCut.set(true, false, up ? 6000.0f : 12000.0f, 48.0f);
  }
};

template <typename Run>
void loop(benchmark::State& state, Run run) {
  zd::DenormalGuard guard;
  const std::vector<float> l = source(1), r = source(2);
  std::vector<float> bl(kBlock), br(kBlock);
  long block = 0;
  {
    zd::bench::AllocationScope scope(state);
    for (auto _ : state) {
      const std::size_t at = static_cast<std::size_t>(block % kSourceBlocks) * kBlock;
      std::copy(l.begin() + at, l.begin() + at + kBlock, bl.begin());
      std::copy(r.begin() + at, r.begin() + at + kBlock, br.begin());
      zd::AudioBlock b;
      b.channels[0] = bl.data();
      b.channels[1] = br.data();
      run(b, block);
      benchmark::DoNotOptimize(bl.data());
      ++block;
    }
  }
  state.counters["x_realtime"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FrontStages(benchmark::State& state) {
  static Front front;  // rings off the stack
  // The plosive guard is keyed by the mono input taken before the low cut, which would
  // otherwise remove what it listens for.
  float key[kBlock];
  loop(state, [&](zd::AudioBlock b, long block) {
    for (int i = 0; i < kBlock; ++i) key[i] = (b.channels[0][i] + b.channels[1][i]) * 0.5f;
    front.retarget(block);
    front.lowCut.process(b, kBlock);
    front.hum.process(b, kBlock);
    front.cleanup.process(b, kBlock);
    front.rider.process(b.channels, kBlock);
    front.plosive.process(b, kBlock, key);
    front.highCut.process(b, kBlock);
  });
  state.counters["cleanup_dB"] = front.cleanup.reduction;
  state.counters["plosive_dB"] = front.plosive.reduction;
  state.counters["cut_gliding"] = front.lowCut.currentLog2 != front.lowCut.targetLog2 ? 1.0 : 0.0;
}
BENCHMARK(BM_FrontStages);

void BM_FrontLowCutGliding(benchmark::State& state) {
  static Front front;
  loop(state, [&](zd::AudioBlock b, long block) {
    front.retarget(block);
    front.lowCut.process(b, kBlock);
  });
}
BENCHMARK(BM_FrontLowCutGliding);

void BM_FrontHumNotches(benchmark::State& state) {
  static Front front;
  loop(state, [&](zd::AudioBlock b, long) { front.hum.process(b, kBlock); });
}
BENCHMARK(BM_FrontHumNotches);

void BM_FrontCleanup(benchmark::State& state) {
  static Front front;
  loop(state, [&](zd::AudioBlock b, long) { front.cleanup.process(b, kBlock); });
}
BENCHMARK(BM_FrontCleanup);

void BM_FrontRider(benchmark::State& state) {
  static Front front;
  loop(state, [&](zd::AudioBlock b, long) { front.rider.process(b.channels, kBlock); });
}
BENCHMARK(BM_FrontRider);

void BM_FrontPlosiveGuard(benchmark::State& state) {
  static Front front;
  loop(state, [&](zd::AudioBlock b, long) { front.plosive.process(b, kBlock, nullptr); });
}
BENCHMARK(BM_FrontPlosiveGuard);

}  // namespace

BENCHMARK_MAIN();
