// Whole-take Vora measures and appliers on three minutes of audio. Targets:
// integrated loudness of 3 min mono within 40 ms; the appliers at 200 M
// samples/s or more (items_per_second counts samples per channel pass).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/sound/PeakLimit.hpp"

namespace {

constexpr double kSeconds = 180.0;

// A voice-like test take: noise under a slow syllable envelope, peaks near -3 dBFS.
zd::AudioBuffer take(double rate, int channels) {
  const auto frames = static_cast<std::int64_t>(kSeconds * rate);
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 0.12f);
  zd::AudioBuffer a;
  a.sampleRate = rate;
  a.channels = channels;
  a.left.resize(frames);
  for (std::int64_t i = 0; i < frames; ++i) {
    const double env = 0.2 + 0.8 * std::fabs(std::sin(2.0 * 3.14159265358979 * 3.0 * static_cast<double>(i) / rate));
    a.left[i] = static_cast<float>(env) * noise(rng);
  }
  if (channels == 2) {
    a.right = a.left;
    for (auto& v : a.right) v *= 0.8f;
  }
  return a;
}

std::vector<float> curveFor(const zd::prep::CurveGrid& grid) {
  std::vector<float> c(static_cast<std::size_t>(grid.points));
  for (std::size_t j = 0; j < c.size(); ++j) c[j] = -6.0f + 5.0f * std::sin(static_cast<float>(j) * 0.001f);
  return c;
}

void BM_IntegratedLoudnessMono(benchmark::State& state) {
  const zd::AudioBuffer a = take(static_cast<double>(state.range(0)), 1);
  for (auto _ : state) benchmark::DoNotOptimize(zd::prep::integratedLoudness(a, 0.0f));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.left.size()));
}
BENCHMARK(BM_IntegratedLoudnessMono)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

void BM_IntegratedLoudnessStereo(benchmark::State& state) {
  const zd::AudioBuffer a = take(48000.0, 2);
  for (auto _ : state) benchmark::DoNotOptimize(zd::prep::integratedLoudness(a, 0.0f));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.left.size()));
}
BENCHMARK(BM_IntegratedLoudnessStereo)->Unit(benchmark::kMillisecond);

void BM_TruePeakMono(benchmark::State& state) {
  const zd::AudioBuffer a = take(48000.0, 1);
  for (auto _ : state) benchmark::DoNotOptimize(zd::prep::truePeakDb(a));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.left.size()));
}
BENCHMARK(BM_TruePeakMono)->Unit(benchmark::kMillisecond);

void BM_SamplePeakStereo(benchmark::State& state) {
  const zd::AudioBuffer a = take(48000.0, 2);
  for (auto _ : state) benchmark::DoNotOptimize(zd::prep::samplePeakDb(a));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.left.size()) * 2);
}
BENCHMARK(BM_SamplePeakStereo)->Unit(benchmark::kMillisecond);

// The floor the appliers are held against: one multiply per sample over the same take.
void BM_ScaleBaseline(benchmark::State& state) {
  zd::AudioBuffer a = take(48000.0, 1);
  float g = 0.5f;
  for (auto _ : state) {
    for (float& v : a.left) v *= g;
    g = 1.0f / g;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.left.size()));
}
BENCHMARK(BM_ScaleBaseline)->Unit(benchmark::kMillisecond);

void BM_ApplyGainCurve(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  zd::AudioBuffer a = take(rate, 1);
  const auto grid = zd::prep::CurveGrid::forTake(rate, static_cast<std::int64_t>(a.left.size()));
  const auto curve = curveFor(grid);
  // Alternating the sign of the curve keeps the samples in range over the iterations.
  auto inverse = curve;
  for (auto& v : inverse) v = -v;
  bool flip = false;
  for (auto _ : state) {
    zd::prep::applyGainCurve(flip ? inverse : curve, grid, 1, a.left);
    flip = !flip;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.left.size()));
}
BENCHMARK(BM_ApplyGainCurve)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_ApplyBandGain(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  zd::AudioBuffer a = take(48000.0, 1);
  const auto grid = zd::prep::CurveGrid::forTake(48000.0, static_cast<std::int64_t>(a.left.size()));
  auto curve = curveFor(grid);
  auto inverse = curve;
  for (auto& v : inverse) v = -v;
  bool flip = false;
  for (auto _ : state) {
    zd::prep::applyBandGain(a, flip ? inverse : curve, grid, kind, 1, 3000.0, 1.0);
    flip = !flip;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.left.size()));
}
BENCHMARK(BM_ApplyBandGain)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The band applier as the pipeline calls it on stereo takes: the de-esser's two
// passes of the high band and the pops stage's one pass of the low band.
void BM_ApplyBandGainStereo(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int passes = static_cast<int>(state.range(1));
  zd::AudioBuffer a = take(48000.0, 2);
  const auto grid = zd::prep::CurveGrid::forTake(48000.0, static_cast<std::int64_t>(a.left.size()));
  auto curve = curveFor(grid);
  auto inverse = curve;
  for (auto& v : inverse) v = -v;
  bool flip = false;
  for (auto _ : state) {
    zd::prep::applyBandGain(a, flip ? inverse : curve, grid, kind, passes, kind == 2 ? 170.0 : 5000.0, 0.7071);
    flip = !flip;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.left.size()) * 2 * passes);
}
BENCHMARK(BM_ApplyBandGainStereo)->Args({1, 2})->Args({2, 1})->Unit(benchmark::kMillisecond);

// The band meter's pairs as the stages call them on a mono take: the boom build-up's low
// band beside its reference (0), the mud's band beside it (1), the de-esser's high and low
// cascades (2).
void BM_BandEnvelopes(benchmark::State& state) {
  using namespace zd::prep;
  const int pair = static_cast<int>(state.range(0));
  const zd::AudioBuffer a = take(48000.0, 1);
  const auto grid = CurveGrid::forTake(48000.0, static_cast<std::int64_t>(a.left.size()));
  const EnvelopeBand reference{kEnvelopeBand, 1, 1700.0, 0.5, 12.0f};
  const EnvelopeBand first = pair == 0   ? EnvelopeBand{kEnvelopeLow, 1, 150.0, 0.7071, 12.0f}
                             : pair == 1 ? EnvelopeBand{kEnvelopeBand, 1, 380.0, 1.0, 12.0f}
                                         : EnvelopeBand{kEnvelopeHigh, 2, 3900.0, 0.7071, 1.5f};
  const EnvelopeBand second = pair == 2 ? EnvelopeBand{kEnvelopeLow, 2, 3900.0, 0.7071, 1.5f} : reference;
  std::vector<float> outA;
  std::vector<float> outB;
  for (auto _ : state) {
    bandEnvelopes(a.left, grid, 48000.0, first, outA, second, outB);
    benchmark::DoNotOptimize(outA.data());
    benchmark::DoNotOptimize(outB.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.left.size()));
}
BENCHMARK(BM_BandEnvelopes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_LimitPeaksStereo(benchmark::State& state) {
  const zd::AudioBuffer source = take(48000.0, 2);
  zd::AudioBuffer work;
  for (auto _ : state) {
    state.PauseTiming();
    zd::prep::copyAudio(work, source);
    state.ResumeTiming();
    benchmark::DoNotOptimize(zd::prep::limitPeaks(work, -12.0f));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.left.size()));
}
BENCHMARK(BM_LimitPeaksStereo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
