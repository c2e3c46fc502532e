// Real-time factors of the live loudness meter and the saturator, stereo at
// 48 kHz in 512-frame blocks: the "x_realtime" counter is seconds of audio
// processed per second of CPU. Targets: meter >= 200, saturator >= 30.
// "allocs" must read 0.
#include <algorithm>
#include <random>
#include <vector>

#include "bench/dsp/dsp_bench_support.hpp"
#include "dsp/loudness/LoudnessMeter.hpp"
#include "dsp/dynamics/Saturator.hpp"

namespace {

// Feeds fixed-seed noise to a loudness meter and a saturator and reports how fast they run. Each
// benchmark prepares its processor and generates 64 blocks of noise per channel first, so that the
// AllocationScope around the loop covers the processing alone. The loop then walks through the
// noise one block at a time and starts over at the end.
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

std::vector<float> noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> x(n);
  for (float& v : x) v = d(rng);
  return x;
}

void BM_LoudnessMeterFeedStereo(benchmark::State& state) {
  static zd::LoudnessMeter meter;  // large record: keep it off the stack
  meter.prepare(kRate);
  const auto l = noise(kBlock * 64, 1), r = noise(kBlock * 64, 2);
  std::size_t at = 0;
  {
    zd::bench::AllocationScope scope(state);
    for (auto _ : state) {
      meter.feed(l.data() + at, r.data() + at, kBlock);
      // The noise is exactly 64 blocks, 32768 samples, so at goes from 32256 back to 0 and no read
      // crosses the end.
      at = (at + kBlock) % l.size();
    }
  }
  benchmark::DoNotOptimize(meter.momentary);
  // One iteration is 512 / 48000 = 0.01067 s of audio; the flag multiplies that by the iteration
  // count and divides by CPU time.
  state.counters["x_realtime"] =
      benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoudnessMeterFeedStereo);

void saturatorLoop(benchmark::State& state, float mix, float air) {
  zd::Saturator s;
  s.prepare(2, kRate);
  s.type = static_cast<int>(state.range(0));
  s.configure(2.0f);
  // Value and target start equal, so there is no gap between them to ramp across during the
  // timing.
  s.mix = s.mixTarget = mix;
  s.air = s.airTarget = air;
  const auto l = noise(kBlock * 64, 3), r = noise(kBlock * 64, 4);
  std::vector<float> bl(kBlock), br(kBlock);
  std::size_t at = 0;
  {
    zd::bench::AllocationScope scope(state);
    for (auto _ : state) {
      // The saturator gets only these mutable buffers, so they are refilled on each pass to keep
      // the input the same; the copy is part of the measured time.
      std::copy(l.begin() + at, l.begin() + at + kBlock, bl.begin());
      std::copy(r.begin() + at, r.begin() + at + kBlock, br.begin());
      float* block[2] = {bl.data(), br.data()};
      s.process(block, kBlock);
      benchmark::DoNotOptimize(bl.data());
      at = (at + kBlock) % l.size();
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_SaturatorStereoMixAndAir(benchmark::State& state) { saturatorLoop(state, 1.0f, 1.0f); }
void BM_SaturatorStereoMixOnly(benchmark::State& state) { saturatorLoop(state, 1.0f, 0.0f); }
BENCHMARK(BM_SaturatorStereoMixAndAir)->Arg(0)->Arg(2);
BENCHMARK(BM_SaturatorStereoMixOnly)->Arg(0);

}  // namespace

int main(int argc, char** argv) { return zd::bench::runWithRatios(argc, argv, {}); }
