// Throughput of the lookahead limiter, the true-peak output stage and the
// compressor core on loud stereo pink noise at 48 kHz, as multiples of real
// time, with a count of the heap allocations made while processing (must be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "chain/dynamics/OutputLimiter.hpp"
#include "dsp/dynamics/CompressorCore.hpp"
#include "dsp/dynamics/Limiter.hpp"

namespace {

// Times three dynamics processors on looping noise and fails a run in which the heap was touched.
// The replaced operator new at the end counts allocations for the whole program in this atomic.
// Each benchmark builds its Source and configures its processor first, then hands a lambda to run,
// which reads the counter before and after the loop and reports the difference. Setup that
// allocates must therefore stay ahead of run.
std::atomic<long> allocations{0};

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Sums several filtered copies of white noise, then scales the whole buffer to the requested RMS
// level relative to 1.0; -6 dB gives an RMS of about 0.501. Peaks are not clipped and may exceed
// 1. frames must not be 0, as the mean energy divides by it.
std::vector<float> pinkNoise(std::size_t frames, std::uint32_t seed, double rmsDb) {
  std::mt19937 gen(seed);
  std::vector<double> pink(frames);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, energy = 0;
  for (auto& y : pink) {
    const double w = gen() / 4294967296.0 * 2.0 - 1.0;
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    y = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    // Updated after y is formed, so this term adds the white sample of the previous step.
    b6 = w * 0.115926;
    energy += y * y;
  }
  const double scale = std::pow(10.0, rmsDb / 20.0) / std::sqrt(energy / static_cast<double>(frames));
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<float>(pink[i] * scale);
  return out;
}

// Ten seconds of source audio, copied block by block into a work buffer so
// that every pass sees the same loud input.
struct Source {
  std::vector<float> left = pinkNoise(480000, 1, -6.0);
  std::vector<float> right = pinkNoise(480000, 2, -6.0);
  std::vector<float> workLeft = std::vector<float>(kBlock);
  std::vector<float> workRight = std::vector<float>(kBlock);
  std::size_t position = 0;

  float* const* next(float** block) {
    // Only whole blocks are served: 480000 frames hold 937 of them, so after frame 479744 the
    // position returns to 0 and the last 256 frames go unused.
    if (position + kBlock > left.size()) position = 0;
    std::memcpy(workLeft.data(), left.data() + position, kBlock * sizeof(float));
    std::memcpy(workRight.data(), right.data() + position, kBlock * sizeof(float));
    position += kBlock;
    block[0] = workLeft.data();
    block[1] = workRight.data();
    return block;
  }
};

template <typename Process>
void run(benchmark::State& state, Source& source, Process&& process) {
  float* block[2] = {nullptr, nullptr};
  const long before = allocations.load();
  for (auto _ : state) {
    process(source.next(block));
    benchmark::DoNotOptimize(block[0][0]);
  }
  const long made = allocations.load() - before;
  state.counters["allocations"] = static_cast<double>(made);
  // Here the iteration count is multiplied in by hand and kIsRate divides by the time: 1000 blocks
  // are 10.67 s of audio, which in 0.1 s reads about 107.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
  if (made != 0) state.SkipWithError("heap allocation while processing");
}

void limiterStereo(benchmark::State& state) {
  Source source;
  zd::Limiter limiter;
  limiter.prepare(144, kRate);  // 3 ms
  zd::LimiterParameters p;
  p.truePeak = state.range(0) != 0 ? 1.0f : 0.0f;
  limiter.setParameters(p, true);
  run(state, source, [&](float* const* block) { limiter.process(block, kBlock); });
}
BENCHMARK(limiterStereo)->ArgName("truePeak")->Arg(1)->Arg(0);

void outputStageStereo(benchmark::State& state) {
  Source source;
  zd::chain::OutputLimiter stage;
  stage.prepare(2, kRate, -1.0f);
  run(state, source, [&](float* const* block) { stage.process(block, kBlock); });
}
BENCHMARK(outputStageStereo);

void compressorStereo(benchmark::State& state) {
  Source source;
  zd::CompressorCore core;
  core.channels = 2;
  core.rmsMode = static_cast<int>(state.range(0));
  // The time constants are 10 ms here and 5, 100 and 500 ms below. This one is one minus the decay
  // factor, about 0.0021 per sample, while the others are the decay factor itself, about 0.9958
  // for the attack.
  core.rmsCoef = static_cast<float>(1.0 - std::exp(-1.0 / (0.01 * kRate)));
  core.attackCoef = static_cast<float>(std::exp(-1.0 / (0.005 * kRate)));
  core.releaseCoef = static_cast<float>(std::exp(-1.0 / (0.1 * kRate)));
  core.slowReleaseCoef = static_cast<float>(std::exp(-1.0 / (0.5 * kRate)));
  core.mixCoef = 0.1f;
  core.threshold = -18.0f;
  core.slope = 0.75f;
  core.knee = 6.0f;
  core.makeup = 4.0f;
  // The mix starts away from its target, unlike a settled state where both are equal.
  core.mix = 0.0f;
  core.mixTarget = 0.8f;
  // The cast only drops the const that next adds to its return type; the pointer array itself is a
  // plain local in run, so writing to it would be legal.
  run(state, source, [&](float* const* block) { core.process(const_cast<float**>(block), kBlock); });
}
BENCHMARK(compressorStereo)->ArgName("rmsMode")->Arg(0)->Arg(1);

}  // namespace

// Counting replacements of the global allocation functions. GCC cannot see
// that these replacements pair malloc with free and warns at the call sites.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc may return null for zero bytes, which would look like a failure, so at least one byte
  // is requested.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call this sized form instead of the plain one, so both must hand the memory to
// free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
