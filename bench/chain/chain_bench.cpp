// The whole vocal chain engine at 48 kHz stereo in 256-frame blocks, as a share of real time
// (rt_ratio = CPU time / audio time, x_realtime its inverse), with the heap allocations of the
// timed loop (must be 0): every stage active (the five spectral repairs, plate, echo and ADT
// sending) without and with the idle Suite rack as insert, the default block switched on, and
// the chain off. The prepared engine's memory is printed before the runs.
#include "bench/dsp/dsp_bench_support.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "chain/Engine.hpp"
#include "dsp/DelayRing.hpp"
#include "dsp/DenormalGuard.hpp"
#include "suite/Rack.hpp"
#include "tests/chain/EngineTesting.hpp"  // the fully active block the engine tests use

namespace {

constexpr int kBlock = 256;
constexpr int kBlocksPerIteration = 188;  // about one second of audio

enum class Setup { active, activeWithRack, defaultOn, off };

// The loud voice of the engine tests with a little hiss under it, for the noise repair.
enginetest::Stereo source(double rate) {
  enginetest::Stereo s = enginetest::voice(rate, kBlock * kBlocksPerIteration, 1.0);
  std::mt19937 gen(7);
  std::normal_distribution<float> hiss(0.0f, 0.003f);
  for (std::size_t i = 0; i < s.size(); ++i) {
    s.left[i] += hiss(gen);
    s.right[i] += hiss(gen);
  }
  return s;
}

void configure(zd::chain::Engine& engine, zd::suite::Rack& rack, Setup setup, double rate) {
  engine.prepare(rate);
  if (setup == Setup::activeWithRack) {
    rack.prepare(rate, engine.fixedDelay(), engine.fixedDelayRemainder());
    rack.setParameters(zd::suite::ParamBlock::defaults());
    engine.insert = &rack;
  }
  if (setup == Setup::active || setup == Setup::activeWithRack) {
    engine.controls = enginetest::activeControls();
    engine.applySettings(enginetest::activeBlock(), true);
  } else if (setup == Setup::defaultOn) {
    engine.applySettings(enginetest::onBlock(), true);
  }
}

void run(benchmark::State& state, Setup setup) {
  constexpr double kRate = 48000.0;
  auto engine = std::make_unique<zd::chain::Engine>();
  auto rack = std::make_unique<zd::suite::Rack>();
  configure(*engine, *rack, setup, kRate);
  const enginetest::Stereo src = source(kRate);
  enginetest::Stereo io = src;
  zd::chain::Meters meters;
  zd::bench::timeAgainstRealTime(
      state, kRate, kBlock * kBlocksPerIteration,
      [&] {
        for (int k = 0; k < kBlocksPerIteration; ++k) {
          enginetest::renderOwned(*engine, io.left.data() + k * kBlock, io.right.data() + k * kBlock, kBlock, meters);
        }
        benchmark::DoNotOptimize(io.left.data());
      },
      [&] { io = src; });
  state.counters["latency"] = engine->fixedLatency + engine->insertLatency + engine->spectralLatency +
                              engine->declipLatency;
  if (setup == Setup::active || setup == Setup::activeWithRack) {
    // Show that the stages worked.
    state.counters["comp1_db"] = meters.comp1Reduction;
    state.counters["spectral_ran"] = meters.spectralRan ? 1 : 0;
  }
}

void BM_ChainEveryStage(benchmark::State& state) { run(state, Setup::active); }
void BM_ChainEveryStageWithIdleRack(benchmark::State& state) { run(state, Setup::activeWithRack); }
void BM_ChainDefaultBlockOn(benchmark::State& state) { run(state, Setup::defaultOn); }
void BM_ChainOff(benchmark::State& state) { run(state, Setup::off); }

BENCHMARK(BM_ChainEveryStage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainEveryStageWithIdleRack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainDefaultBlockOn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainOff)->Unit(benchmark::kMillisecond);

template <typename T>
std::size_t bytesOf(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}
std::size_t bytesOf(const zd::DelayRing& ring) { return ring.size() * sizeof(float); }

// The engine object and every buffer its prepare sizes.
std::size_t engineBytes(const zd::chain::Engine& e) {
  std::size_t n = sizeof(zd::chain::Engine) + e.spectral.memoryBytes();
  for (const auto& r : e.dryRings) n += bytesOf(r);
  for (const auto& r : e.processedRings) n += bytesOf(r);
  n += bytesOf(e.plosiveKeyRing);
  for (const auto& r : e.cleanup.rings) n += bytesOf(r);
  for (const auto& r : e.rider.rings) n += bytesOf(r);
  for (const auto* d : {&e.deEsser1, &e.deEsser2}) n += bytesOf(d->delayLeft) + bytesOf(d->delayRight);
  for (const auto& r : e.declip.rings) n += bytesOf(r);
  for (const auto& r : e.outputLimiter.delay) n += bytesOf(r);
  n += bytesOf(e.outputLimiter.peakRing) + bytesOf(e.outputLimiter.truePeakRing);
  const zd::chain::FxSends& fx = e.fxSends;
  n += bytesOf(fx.plate.preDelayLine);
  for (const auto& line : fx.plate.lines) n += bytesOf(line);
  for (const auto& line : fx.echo.lines) n += bytesOf(line);
  for (const auto& line : fx.adt.lines) n += bytesOf(line);
  return n;
}

void printMemory() {
  for (const double rate : {48000.0, 192000.0}) {
    auto engine = std::make_unique<zd::chain::Engine>();
    engine->prepare(rate);
    const std::size_t echo = bytesOf(engine->fxSends.echo.lines[0]) + bytesOf(engine->fxSends.echo.lines[1]);
    std::printf("prepared engine at %.0f Hz: %.2f MiB, %.2f MiB of it the echo's lines\n", rate,
                static_cast<double>(engineBytes(*engine)) / 1048576.0, static_cast<double>(echo) / 1048576.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  printMemory();
  return zd::bench::runWithRatios(argc, argv, {});
}
