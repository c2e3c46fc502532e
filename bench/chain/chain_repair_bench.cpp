// The chain's spectral repair at 48 kHz stereo in 256-frame calls with every repair working
// (resonance with a prominence map, noise, room, breath, de-click), as a share of real time
// (rt_ratio = CPU time / audio time, x_realtime its inverse), with the heap allocations of the
// timed loop (must be 0). The same audio's forward and inverse FFTs alone, one pair per channel
// per hop, show how much of the time is the per-bin work. The prepared processor's memory is
// printed first.
#include "bench/dsp/dsp_bench_support.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "chain/repair/Repair.hpp"
#include "dsp/DenormalGuard.hpp"
#include "dsp/fft/RealFft.hpp"

namespace {

namespace idx = zd::chain::idx;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocksPerIteration = 375;  // two seconds of audio

zd::chain::Settings everyRepair() {
  zd::chain::Settings block;
  block[idx::kResonanceDepth] = 6.0f;
  block[idx::kResonanceMapValid] = 1.0f;
  for (int i = 20; i < 45; ++i) block[idx::kResonanceMap + i] = 3.0f;
  block[idx::kNoiseDepth] = 9.0f;
  block[idx::kNoiseAllowed] = 1.0f;
  for (int i = 0; i < 52; ++i) block[idx::kPauseNoiseSpectrum + i] = -75.0f;
  block[idx::kNoiseFloor] = -55.0f;
  block[idx::kRoomDepth] = 6.0f;
  block[idx::kRoomTailRatio] = 0.3f;
  block[idx::kBreathDepth] = 6.0f;
  block[idx::kDeClickDepth] = 12.0f;
  block[idx::kBreathCeiling] = -25.0f;
  return block;
}

// Phrases of a harmonic voice over noise, with pauses, and a short 3 kHz burst every 190 ms.
std::vector<float> voiceLike(size_t frames, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> noise(0.0f, 0.0013f);
  std::vector<float> x(frames);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = std::fmod(t, 0.8) < 0.45 ? 0.08 : 0.0;
    double v = noise(gen);
    for (int h = 1; h <= 12; ++h) v += env / h * std::sin(2.0 * M_PI * 160.0 * h * t);
    x[i] = static_cast<float>(v);
  }
  for (size_t i = 4000; i < frames; i += 9000) {
    for (size_t j = 0; j < 48 && i + j < frames; ++j) {
      x[i + j] += static_cast<float>(0.05 * std::sin(M_PI * j / 48.0) * std::sin(2.0 * M_PI * 3000.0 * j / kRate));
    }
  }
  return x;
}

void prepare(zd::chain::Spectral& sp) {
  sp.settings = everyRepair();
  sp.enabled = true;
  sp.prepare(2, kRate);
}

void BM_EveryRepair(benchmark::State& state) {
  zd::DenormalGuard guard;
  zd::chain::Spectral sp;
  prepare(sp);
  const std::vector<float> srcL = voiceLike(kBlock * kBlocksPerIteration, 1);
  const std::vector<float> srcR = voiceLike(kBlock * kBlocksPerIteration, 2);
  std::vector<float> l = srcL, r = srcR;
  zd::bench::timeAgainstRealTime(
      state, kRate, kBlock * kBlocksPerIteration,
      [&] {
        for (int k = 0; k < kBlocksPerIteration; ++k) {
          zd::AudioBlock b;
          b.channels[0] = l.data() + k * kBlock;
          b.channels[1] = r.data() + k * kBlock;
          sp.process(b, kBlock);
        }
        benchmark::DoNotOptimize(l.data());
      },
      [&] {
        l = srcL;
        r = srcR;
      });
  state.counters["clicks"] = sp.clicksCounted;
}

// The transforms alone: per hop and channel one forward and one inverse FFT of N.
void BM_FftsAlone(benchmark::State& state) {
  const int n = 2048, hop = n / 4;
  zd::RealFft forward(n), inverse(n);
  const std::vector<float> src = voiceLike(static_cast<size_t>(n), 3);
  std::vector<float> time = src, re(n / 2 + 1), im(n / 2 + 1);
  const long hops = static_cast<long>(kBlock) * kBlocksPerIteration / hop;
  zd::bench::timeAgainstRealTime(
      state, kRate, hops * hop,
      [&] {
        for (long h = 0; h < hops; ++h) {
          for (int ch = 0; ch < 2; ++ch) {
            forward.forward(src.data(), re.data(), im.data());
            inverse.inverse(re.data(), im.data(), time.data());
            benchmark::DoNotOptimize(time.data());
          }
        }
      },
      [] {});
}

BENCHMARK(BM_EveryRepair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftsAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  {
    zd::chain::Spectral sp;
    prepare(sp);
    std::printf("prepared spectral repair at 48 kHz, 2 channels: %zu bytes (%.3f MB)\n", sp.memoryBytes(),
                static_cast<double>(sp.memoryBytes()) / 1e6);
  }
  return zd::bench::runWithRatios(argc, argv, {{"BM_FftsAlone", "BM_EveryRepair", ""}});
}
