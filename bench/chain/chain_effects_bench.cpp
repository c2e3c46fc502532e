// The chain's protection and effect stages at 48 kHz stereo in 256-frame blocks, as a share
// of real time (rt_ratio = CPU time / audio time, x_realtime its inverse), with the heap
// allocations of the timed loop (must be 0): the de-clip repairing, both de-esser stages
// reducing, the FX sends with the plate, the echo and the double all sending, and all of
// them in chain order. The memory the effects hold is printed before the runs.
#include "bench/dsp/dsp_bench_support.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "chain/repair/DeClip.hpp"
#include "chain/fx/EchoTime.hpp"
#include "chain/fx/FxSends.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "dsp/DenormalGuard.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocksPerIteration = 188;  // about one second of audio
constexpr float kClip = 0.3f;

// A pulsing voice-like tone, hard-clipped so that the de-clip has runs to redraw, with bursts
// of bright noise for the de-essers.
std::vector<float> voiceWithClipsAndHiss(std::size_t frames, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> hiss(0.0f, 0.15f);
  std::vector<float> x(frames);
  float previous = 0.0f;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = 0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * t);
    const bool sibilant = std::fmod(t, 0.25) < 0.06;
    const float h = hiss(gen);
    const float bright = h - previous;  // a first difference tilts the noise up
    previous = h;
    const float v = static_cast<float>(0.5 * env * std::sin(2.0 * M_PI * 180.0 * t)) + (sibilant ? bright : 0.0f);
    x[i] = std::fmax(-kClip, std::fmin(kClip, v));
  }
  return x;
}

struct Stages {
  zd::chain::DeClip declip;
  zd::DeEsser deEsser1, deEsser2;
  zd::chain::FxSends fx;
  bool runDeClip = false, runDeEssers = false, runFx = false;

  void prepare() {
    declip.prepare(2, kRate);
    declip.threshold = kClip;
    deEsser1.prepare(2, kRate, 0.8);
    deEsser2.prepare(2, kRate, 0.0);
    for (zd::DeEsser* d : {&deEsser1, &deEsser2}) {
      d->enabled = true;
      d->threshold = -24.0f;
      d->slope = 0.8f;
      d->range = 10.0f;
    }
    fx.prepare(kRate);
    fx.setPlate(1.0f, 1.8f, 20.0f, 300.0f, 8000.0f, 0.35f);
    fx.echo.setFilters(300.0f, 5000.0f);
    zd::chain::Settings settings;
    zd::chain::applyEchoTiming(fx.echo, settings, 3, 96.0, true);
    fx.setSends(0.3f, 0.25f, 0.2f, true);
    fx.setDuckDepths(6.0f, 6.0f);
    fx.setLevelOffset(-18.0f);
    fx.setAdtWidth(0.8f);
  }

  void process(float* l, float* r) {
    float* io[2] = {l, r};
    if (runDeClip) declip.process(io, kBlock);
    if (runDeEssers) deEsser1.process({{l, r}}, kBlock);
    if (runDeEssers) deEsser2.process({{l, r}}, kBlock);
    if (runFx) fx.process({{l, r}}, 2, kBlock);
  }
};

void run(benchmark::State& state, bool declip, bool deEssers, bool fx) {
  zd::DenormalGuard guard;
  static Stages stages;  // the echo's lines are 2 MiB: keep them off the stack
  stages.prepare();
  stages.runDeClip = declip;
  stages.runDeEssers = deEssers;
  stages.runFx = fx;
  const std::vector<float> srcL = voiceWithClipsAndHiss(kBlock * kBlocksPerIteration, 1);
  const std::vector<float> srcR = voiceWithClipsAndHiss(kBlock * kBlocksPerIteration, 2);
  std::vector<float> l = srcL, r = srcR;
  float reduction = 0.0f;
  int repaired = 0;
  zd::bench::timeAgainstRealTime(
      state, kRate, kBlock * kBlocksPerIteration,
      [&] {
        for (int k = 0; k < kBlocksPerIteration; ++k) stages.process(l.data() + k * kBlock, r.data() + k * kBlock);
        benchmark::DoNotOptimize(l.data());
      },
      [&] {
        reduction = std::fmax(reduction, std::fmax(stages.deEsser1.reductionMeter, stages.deEsser2.reductionMeter));
        repaired += stages.declip.repaired;
        stages.declip.repaired = 0;
        l = srcL;
        r = srcR;
      });
  // Show that the stages worked: runs redrawn per second and the deepest de-ess reduction.
  if (declip) {
    const double seconds = static_cast<double>(state.iterations()) * kBlock * kBlocksPerIteration / kRate;
    state.counters["repairs_per_s"] = repaired / seconds;
  }
  if (deEssers) state.counters["deess_db"] = reduction;
}

void BM_DeClip(benchmark::State& state) { run(state, true, false, false); }
void BM_BothDeEssers(benchmark::State& state) { run(state, false, true, false); }
void BM_FxSendsPlateEchoAdt(benchmark::State& state) { run(state, false, false, true); }
void BM_ProtectionAndEffectsTogether(benchmark::State& state) { run(state, true, true, true); }

BENCHMARK(BM_DeClip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BothDeEssers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FxSendsPlateEchoAdt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtectionAndEffectsTogether)->Unit(benchmark::kMillisecond);

void printMemory() {
  zd::chain::FxSends fx;
  fx.prepare(kRate);
  std::size_t plate = fx.plate.preDelayLine.size();
  for (const auto& line : fx.plate.lines) plate += line.size();
  const std::size_t echo = fx.echo.lines[0].size() + fx.echo.lines[1].size();
  const std::size_t adt = fx.adt.lines[0].size() + fx.adt.lines[1].size();
  std::printf("memory at 48 kHz: echo lines 2 x %zu floats (%.2f MiB), plate's 13 lines %zu floats (%.2f MiB), "
              "double's lines %zu floats (%.3f MiB)\n",
              static_cast<std::size_t>(fx.echo.lines[0].size()), echo * 4.0 / 1048576.0, plate, plate * 4.0 / 1048576.0, adt,
              adt * 4.0 / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  printMemory();
  return zd::bench::runWithRatios(argc, argv, {});
}
