// The Suite rack through its driver at 48 kHz stereo in 256-frame calls, as a share of real time
// (rt_ratio = CPU time / audio time), with the heap allocations of the timed loop (must be 0).
// The chain's own output stage on the same audio is the yardstick of the machine's speed.
#include "bench/dsp/dsp_bench_support.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chain/dynamics/OutputLimiter.hpp"
#include "dsp/DenormalGuard.hpp"
#include "suite/comp/Comp.hpp"
#include "suite/comp/Multiband.hpp"
#include "suite/RackDriver.hpp"
#include "suite/fx/VocalFxParams.hpp"
#include "tools/rack/RackSettings.hpp"

namespace {

namespace idx = zd::suite::idx;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocksPerIteration = 188;  // about one second of audio

std::vector<float> voiceLikeNoise(std::size_t frames, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, 0.1f);
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    x[i] = dist(gen) * static_cast<float>(0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * static_cast<double>(i) / kRate));
  }
  return x;
}

zd::suite::ParamBlock withModules(std::initializer_list<std::size_t> on) {
  zd::suite::ParamBlock b = zd::suite::ParamBlock::defaults();
  for (std::size_t s : on) b[s] = 1.0f;
  return b;
}

// A sung-like tone: harmonics of a slowly bending pitch, so the shifter places voiced grains.
std::vector<float> sungTone(std::size_t frames) {
  std::vector<float> x(frames);
  double phase = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double hz = 220.0 * std::exp2(0.3 / 12.0 * std::sin(2.0 * M_PI * 5.0 * static_cast<double>(i) / kRate));
    phase += 2.0 * M_PI * hz / kRate;
    double v = 0.0;
    for (int k = 1; k <= 10; ++k) v += std::sin(k * phase) / k;
    x[i] = static_cast<float>(0.2 * v);
  }
  return x;
}

// mix: a reference the length of the iteration (on both channels), or empty; vocal: the input
// on both channels, or empty for voice-like noise.
void runRack(benchmark::State& state, const zd::suite::ParamBlock& block, const std::vector<float>& mix = {},
             const std::vector<float>& vocal = {}) {
  zd::DenormalGuard guard;
  zd::suite::Rack rack;
  zd::chain::OutputLimiter stage;
  zd::suite::RackDriver driver;
  rack.prepare(kRate, 1349, 48);
  stage.prepare(2, kRate, -1.0f);
  rack.setParameters(block);
  driver.prepare(rack, stage, kRate, 1349, 48);
  const auto attachMix = [&] {
    if (!mix.empty()) rack.attachMixReference(mix.data(), mix.data(), static_cast<int64_t>(mix.size()));
  };
  attachMix();
  const std::vector<float> srcL = vocal.empty() ? voiceLikeNoise(kBlock * kBlocksPerIteration, 1) : vocal;
  const std::vector<float> srcR = vocal.empty() ? voiceLikeNoise(kBlock * kBlocksPerIteration, 2) : vocal;
  std::vector<float> l = srcL, r = srcR;
  zd::bench::timeAgainstRealTime(
      state, kRate, kBlock * kBlocksPerIteration,
      [&] {
        for (int k = 0; k < kBlocksPerIteration; ++k) driver.process(l.data() + k * kBlock, r.data() + k * kBlock, kBlock);
        benchmark::DoNotOptimize(l.data());
      },
      [&] {
        l = srcL;
        r = srcR;
        attachMix();
      });
}

void BM_LevelerAndLimiter(benchmark::State& state) {
  runRack(state, withModules({idx::levOn, idx::limOn}));  // lim_tp defaults to on
}

void BM_BalanceAndBottom(benchmark::State& state) {
  runRack(state, withModules({idx::balOn, idx::botOn}));  // bot_warmth defaults to 30 %
}

// The rack engaged by nothing: it only listens. The yardstick of what a module adds.
void BM_IdleRack(benchmark::State& state) { runRack(state, withModules({})); }

// The input stage (the others off): the gate and the hiss analysing every block and applying
// their gains, the mic EQ with every section working.
void BM_GateHissMic(benchmark::State& state) {
  zd::suite::ParamBlock b = withModules({idx::gateOn, idx::hissOn, idx::micOn});
  b[idx::micHpf] = 100.0f;
  b[idx::micProx] = 2.0f;
  b[idx::micMud] = -3.0f;
  b[idx::micPres] = 4.0f;
  b[idx::micAir] = 3.0f;
  runRack(state, b);
}

// The vocal FX lane with all seven effects on, each on its own step pattern of a "1 bar" lane
// (0 as the pattern: every effect active on every step, all seven stages running together).
void vocalFxLane(benchmark::State& state, bool patterns) {
  namespace vfx = zd::suite::vfx;
  zd::suite::ParamBlock b = withModules({idx::vfxOn, vfx::stutOn, vfx::tapeOn, vfx::ahpOn, vfx::alpOn, vfx::panOn,
                                         vfx::fadeOn, vfx::bendOn});
  if (patterns) {
    b[vfx::stutSteps] = 0x0F0F;
    b[vfx::tapeSteps] = 0x00F0;
    b[vfx::ahpSteps] = 0x3C3C;
    b[vfx::alpSteps] = 0xFF00;
    b[vfx::panSteps] = 0xF0F0;
    b[vfx::fadeSteps] = 0x0FF0;
    b[vfx::bendSteps] = 0xCCCC;
  }
  b[vfx::tapeTime] = 1.0f;  // "1/8": the stop ends inside its run and the tape restarts
  runRack(state, b);
}

void BM_VocalFxLanePatterns(benchmark::State& state) { vocalFxLane(state, true); }
void BM_VocalFxLaneEveryStep(benchmark::State& state) { vocalFxLane(state, false); }

// The de-esser, resonance smoother, softener and saturate together at their defaults, and the
// saturate module alone beside them.
void BM_SibilanceAndTone(benchmark::State& state) {
  runRack(state, withModules({idx::deOn, idx::smoothOn, idx::softOn, idx::satOn}));
}

void BM_SaturateAlone(benchmark::State& state) { runRack(state, withModules({idx::satOn})); }

void BM_TuneOn(benchmark::State& state) {
  zd::suite::ParamBlock b = withModules({idx::tuneOn});
  b[zd::suite::Tune::kScale] = 1.0f;  // C major: the bending pitch keeps a correction going
  runRack(state, b, {}, sungTone(kBlock * kBlocksPerIteration));
}

void BM_MixContextWithReference(benchmark::State& state) {
  runRack(state, withModules({idx::ctxOn}), voiceLikeNoise(kBlock * kBlocksPerIteration, 4));
}

// One module record alone on the same audio, switched on and past its fade.
template <typename Module>
void runModule(benchmark::State& state, Module& module, const zd::suite::ParamBlock& block) {
  zd::DenormalGuard guard;
  module.prepare(kRate);
  module.setParameters(block, true);
  const std::vector<float> srcL = voiceLikeNoise(kBlock * kBlocksPerIteration, 1);
  const std::vector<float> srcR = voiceLikeNoise(kBlock * kBlocksPerIteration, 2);
  std::vector<float> l = srcL, r = srcR;
  zd::bench::timeAgainstRealTime(
      state, kRate, kBlock * kBlocksPerIteration,
      [&] {
        for (int k = 0; k < kBlocksPerIteration; ++k) {
          zd::AudioBlock io;
          io.channels[0] = l.data() + k * kBlock;
          io.channels[1] = r.data() + k * kBlock;
          module.process(io, kBlock);
        }
        benchmark::DoNotOptimize(l.data());
      },
      [&] {
        l = srcL;
        r = srcR;
      });
}

// The compressor working on every sample: an RMS model with colour, the key presence filter
// and the automatic make-up.
void BM_Compressor(benchmark::State& state) {
  zd::suite::ParamBlock b = withModules({idx::compOn});
  b[idx::compModel] = 6.0f;  // Vari-Mu
  b[idx::compThr] = -40.0f;
  b[idx::compScemph] = 4.0f;
  zd::suite::Comp comp;
  runModule(state, comp, b);
}

// The multiband at 4 and 16 bands (mb_bands 1 and 4), automatic thresholds.
void BM_Multiband(benchmark::State& state) {
  zd::suite::ParamBlock b = withModules({idx::mbOn});
  b[idx::mbBands] = static_cast<float>(state.range(0));
  auto mb = std::make_unique<zd::suite::Multiband>();
  runModule(state, *mb, b);
}

// The space modules at their heaviest: four doubler voices, the Ensemble chorus, the widener
// and the Hall.
zd::suite::ParamBlock spaceModules() {
  zd::suite::ParamBlock b = withModules({idx::dblOn, idx::choOn, idx::widOn, idx::roomOn});
  b[idx::dblOn + 1] = 4.0f;   // dbl_voices
  b[idx::choOn + 1] = 2.0f;   // cho_mode: Ensemble
  b[idx::roomOn + 1] = 5.0f;  // room_type: Hall
  return b;
}

zd::suite::ParamBlock hall() {
  zd::suite::ParamBlock b = withModules({idx::roomOn});
  b[idx::roomOn + 1] = 5.0f;
  b[idx::roomOn + 3] = 8.0f;  // room_decay: the longest tail
  return b;
}

void BM_SpaceModules(benchmark::State& state) { runRack(state, spaceModules()); }

void BM_RoomSignal(benchmark::State& state) { runRack(state, hall()); }

// The room's tail after a loud burst with a silent input: each timed second of silence follows
// a quarter second of loud noise, untimed.
void BM_RoomSilentTail(benchmark::State& state) {
  zd::DenormalGuard guard;
  zd::suite::Rack rack;
  zd::chain::OutputLimiter stage;
  zd::suite::RackDriver driver;
  rack.prepare(kRate, 1349, 48);
  stage.prepare(2, kRate, -1.0f);
  rack.setParameters(hall());
  driver.prepare(rack, stage, kRate, 1349, 48);
  const int burstBlocks = kBlocksPerIteration / 4;
  std::vector<float> burstL = voiceLikeNoise(kBlock * burstBlocks, 4), burstR = voiceLikeNoise(kBlock * burstBlocks, 5);
  for (float& v : burstL) v *= 5.0f;
  for (float& v : burstR) v *= 5.0f;
  std::vector<float> bl(burstL.size()), br(burstR.size());
  std::vector<float> l(kBlock * kBlocksPerIteration), r(l.size());
  zd::bench::timeAgainstRealTime(
      state, kRate, kBlock * kBlocksPerIteration,
      [&] {
        for (int k = 0; k < kBlocksPerIteration; ++k) driver.process(l.data() + k * kBlock, r.data() + k * kBlock, kBlock);
        benchmark::DoNotOptimize(l.data());
      },
      [&] {  // a loud burst, untimed, then silence to time
        std::copy(burstL.begin(), burstL.end(), bl.begin());
        std::copy(burstR.begin(), burstR.end(), br.begin());
        for (int k = 0; k < burstBlocks; ++k) driver.process(bl.data() + k * kBlock, br.data() + k * kBlock, kBlock);
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
      });
}

// ----- the whole rack -----

// Every module on, as the whole-rack tests and tests/fixtures/rack_all_on.txt have it.
zd::suite::ParamBlock allOn() {
  zd::suite::ParamBlock b = zd::suite::ParamBlock::defaults();
  std::vector<std::string> lines;
  std::string why;
  zd::FileIdentity read;
  if (zd::racktool::readSettingsFile(ZD_RACK_ALL_ON, lines, why, read)) {
    for (const std::string& line : lines) zd::racktool::applySetting(line, b, why);
  }
  return b;
}

// A typical vocal chain: gate, mic, compressor, de-esser, leveler, saturate, room Studio, limiter.
zd::suite::ParamBlock typicalChain() {
  zd::suite::ParamBlock b = withModules({idx::gateOn, idx::micOn, idx::compOn, idx::deOn, idx::levOn, idx::satOn,
                                         idx::roomOn, idx::limOn});
  b[idx::roomOn + 1] = 2.0f;  // room_type: Studio
  return b;
}

enum class Load { Steady, Gliding, SilentTail };

// The rack through its driver at a rate, in 256-frame calls. Gliding: a new value for every
// continuous row each 32 calls (alternating two in-range values). SilentTail: each timed second
// of silence follows a second of loud input, untimed.
void runWhole(benchmark::State& state, const zd::suite::ParamBlock& block, double rate, Load load) {
  zd::DenormalGuard guard;
  auto rack = std::make_unique<zd::suite::Rack>();
  zd::chain::OutputLimiter stage;
  zd::suite::RackDriver driver;
  const int lookahead = static_cast<int>(std::lround(1349.0 * rate / 48000.0));
  const int limiterLookahead = static_cast<int>(std::lround(48.0 * rate / 48000.0));
  rack->prepare(rate, lookahead, limiterLookahead);
  stage.prepare(2, rate, -1.0f);
  rack->setParameters(block);
  driver.prepare(*rack, stage, rate, lookahead, limiterLookahead);
  const int blocks = static_cast<int>(rate / kBlock);  // about one second
  const std::vector<float> srcL = voiceLikeNoise(static_cast<std::size_t>(kBlock * blocks), 1);
  const std::vector<float> srcR = voiceLikeNoise(static_cast<std::size_t>(kBlock * blocks), 2);
  std::vector<float> l = srcL, r = srcR;
  zd::suite::ParamBlock a = block, b = block;
  for (std::size_t i = 0; i < zd::suite::ParamBlock::kSize; ++i) {
    const auto& param = zd::kModuleParams[i];
    if (param.kind != zd::kKindContinuous) continue;
    a[i] = param.min + 0.4f * (param.max - param.min);
    b[i] = param.min + 0.6f * (param.max - param.min);
  }
  long calls = 0;
  zd::bench::timeAgainstRealTime(
      state, rate, static_cast<long>(kBlock) * blocks,
      [&] {
        for (int k = 0; k < blocks; ++k) {
          if (load == Load::Gliding && calls % 32 == 0) rack->setParameters((calls / 32) % 2 == 0 ? a : b);
          driver.process(l.data() + k * kBlock, r.data() + k * kBlock, kBlock);
          ++calls;
        }
        benchmark::DoNotOptimize(l.data());
      },
      [&] {
        l = srcL;
        r = srcR;
        if (load != Load::SilentTail) return;
        // A loud second, untimed, then a second of silence to time.
        for (float& v : l) v *= 4.0f;
        for (float& v : r) v *= 4.0f;
        for (int k = 0; k < blocks; ++k) driver.process(l.data() + k * kBlock, r.data() + k * kBlock, kBlock);
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
      });
}

void BM_WholeRackAllOn(benchmark::State& state) {
  runWhole(state, allOn(), static_cast<double>(state.range(0)), Load::Steady);
}
void BM_WholeRackAllOnGliding(benchmark::State& state) { runWhole(state, allOn(), kRate, Load::Gliding); }
void BM_WholeRackAllOnSilentTail(benchmark::State& state) { runWhole(state, allOn(), kRate, Load::SilentTail); }
void BM_WholeRackTypical(benchmark::State& state) { runWhole(state, typicalChain(), kRate, Load::Steady); }

// One module of the all-on block alone (the others off): its own cost beside the idle rack.
void BM_WholeRackOneModule(benchmark::State& state) {
  const std::size_t sw = static_cast<std::size_t>(state.range(0));
  const zd::suite::ParamBlock all = allOn();
  zd::suite::ParamBlock b = all;
  for (std::size_t i = 0; i < zd::suite::ParamBlock::kSize; ++i) {
    if (zd::kModuleParams[i].kind == zd::kKindSwitch && i != idx::suiteOn && i != sw) b[i] = 0.0f;
  }
  // The lane keeps its effects' switches with its own.
  if (sw == idx::vfxOn) {
    for (std::size_t i = idx::vfxFirst; i < zd::suite::ParamBlock::kSize; ++i) {
      if (zd::kModuleParams[i].kind == zd::kKindSwitch) b[i] = all[i];
    }
  }
  state.SetLabel(zd::kModuleParams[sw].symbol);
  runWhole(state, b, kRate, Load::Steady);
}

// The heap the rack and its driver take in prepare (bytes asked for while preparing).
void BM_WholeRackPreparedMemory(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  double bytes = 0.0;
  for (auto _ : state) {
    const long long before = zd::bench::gAllocatedBytes.load();
    auto rack = std::make_unique<zd::suite::Rack>();
    zd::chain::OutputLimiter stage;
    zd::suite::RackDriver driver;
    const int lookahead = static_cast<int>(std::lround(1349.0 * rate / 48000.0));
    const int limiterLookahead = static_cast<int>(std::lround(48.0 * rate / 48000.0));
    rack->prepare(rate, lookahead, limiterLookahead);
    rack->setParameters(allOn());
    driver.prepare(*rack, stage, rate, lookahead, limiterLookahead);
    bytes = static_cast<double>(zd::bench::gAllocatedBytes.load() - before);
    benchmark::DoNotOptimize(rack.get());
  }
  state.counters["MiB"] = bytes / (1024.0 * 1024.0);
}

void BM_ChainOutputStage(benchmark::State& state) {
  zd::DenormalGuard guard;
  zd::chain::OutputLimiter stage;
  stage.prepare(2, kRate, -1.0f);
  std::vector<float> l = voiceLikeNoise(kBlock * kBlocksPerIteration, 3), r = l;
  zd::bench::timeAgainstRealTime(
      state, kRate, kBlock * kBlocksPerIteration,
      [&] {
        for (int k = 0; k < kBlocksPerIteration; ++k) {
          float* io[2] = {l.data() + k * kBlock, r.data() + k * kBlock};
          stage.process(io, kBlock);
        }
        benchmark::DoNotOptimize(l.data());
      },
      [] {});
}

BENCHMARK(BM_LevelerAndLimiter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BalanceAndBottom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleRack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GateHissMic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VocalFxLanePatterns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VocalFxLaneEveryStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SibilanceAndTone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaturateAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TuneOn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixContextWithReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compressor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Multiband)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpaceModules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoomSilentTail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRackAllOn)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRackAllOnGliding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRackAllOnSilentTail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRackTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRackOneModule)
    ->Arg(idx::gateOn)->Arg(idx::hissOn)->Arg(idx::micOn)->Arg(idx::tuneOn)->Arg(idx::compOn)->Arg(idx::mbOn)
    ->Arg(idx::deOn)->Arg(idx::smoothOn)->Arg(idx::softOn)->Arg(idx::satOn)->Arg(idx::balOn)->Arg(idx::botOn)
    ->Arg(idx::levOn)->Arg(idx::dblOn)->Arg(idx::choOn)->Arg(idx::widOn)->Arg(idx::roomOn)->Arg(idx::ctxOn)
    ->Arg(idx::limOn)->Arg(idx::vfxOn)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRackPreparedMemory)->Arg(48000)->Arg(192000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainOutputStage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zd::bench::runWithRatios(argc, argv,
                                  {{"BM_LevelerAndLimiter", "BM_ChainOutputStage", ""},
                                   {"BM_BalanceAndBottom", "BM_ChainOutputStage", ""},
                                   {"BM_RoomSilentTail", "BM_RoomSignal", ""},
                                   {"BM_WholeRackAllOnGliding", "BM_WholeRackAllOn/48000", ""},
                                   {"BM_WholeRackAllOnSilentTail", "BM_WholeRackAllOn/48000", ""},
                                   {"BM_WholeRackAllOn/96000", "BM_WholeRackAllOn/48000", ""}});
}
