// The master chain at 48 kHz stereo in 256-frame blocks, as a share of real time (rt_ratio =
// CPU time / audio time, x_realtime its inverse), with the heap allocations of the timed loop
// (must be 0): the full chain with every stage working (eight tone bands, two of them cutting
// dynamically, three compressors, LOW, WIDTH, GLUE and the limiter), the tone EQ alone with
// eight active bands, and the glue saturator alone as the reference measured in the same run.
#include "bench/dsp/dsp_bench_support.hpp"

#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "dsp/DenormalGuard.hpp"
#include "dsp/dynamics/Saturator.hpp"
#include "master/engine/Engine.hpp"
#include "master/engine/ToneEq.hpp"

namespace {

using namespace zd::master::settings;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocksPerIteration = 188;  // about one second of audio

// A song-like mix: a kick and bass pulse, a chord, hats and a vocal-like band, with some width.
std::vector<float> songLike(std::size_t frames, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double beat = std::fmod(t, 0.5);
    const double kick = std::exp(-beat * 18.0) * std::sin(2.0 * M_PI * (55.0 + 90.0 * std::exp(-beat * 30.0)) * beat);
    double chord = 0.0;
    for (double f : {220.0, 277.2, 329.6, 440.0}) chord += std::sin(2.0 * M_PI * f * t + seed);
    const double hat = std::fmod(t, 0.125) < 0.02 ? 0.08 * noise(gen) : 0.01 * noise(gen);
    const double voice = 0.15 * std::sin(2.0 * M_PI * 3000.0 * t) * (0.5 + 0.5 * std::sin(2.0 * M_PI * 2.0 * t));
    x[i] = static_cast<float>(0.4 * kick + 0.06 * chord + hat + voice);
  }
  return x;
}

zd::master::ChainSettings everyStageOn() {
  zd::master::ChainSettings s;
  const float bands[8][6] = {
      {1, 60, 2, 0.7f, 0, 0},      {0, 200, -1.5f, 1.0f, 0, 0}, {0, 500, 1, 1.2f, 0, 0},   {0, 1200, -1, 1.0f, 0, 0},
      {0, 2500, 0.5f, 1.5f, 0, 0}, {0, 3500, 0, 2.0f, 4, -6},   {0, 6000, 0, 2.0f, 3, -10}, {2, 10000, 2, 0.7f, 0, 0}};
  for (int k = 0; k < 8; ++k) {
    for (int f = 0; f < 6; ++f) s[band(k, f)] = bands[k][f];
  }
  s[kLowHz] = 120.0f;
  s[kWidthSideDb] = 2.0f;
  s[kGlueMix] = 0.6f;
  s[kGainToTargetDb] = 6.0f;
  return s;
}

template <typename Body>
void runBlocks(benchmark::State& state, Body body) {
  zd::DenormalGuard guard;
  zd::bench::timeStereoBlocks<zd::AudioBlock>(state, kRate, songLike(kBlock * kBlocksPerIteration, 1),
                                              songLike(kBlock * kBlocksPerIteration, 2), kBlock, body);
}

void BM_MasterChainEveryStageOn(benchmark::State& state) {
  auto engine = std::make_unique<zd::master::Engine>();
  engine->prepare(kRate);
  engine->apply(everyStageOn(), true);
  runBlocks(state, [&](zd::AudioBlock b) { engine->process(b, kBlock); });
  // The dynamic parts did their work during the run.
  state.counters["tone_cut_db"] = engine->toneEq().largestCut()[5];
  state.counters["comp_low_db"] = engine->compressor(0).maxReduction;
  state.counters["limiter_db"] = engine->limiter().maxReduction;
}

void BM_ToneEqEightBands(benchmark::State& state) {
  zd::master::ToneEq eq;
  eq.prepare(2, kRate);
  const float bands[8][4] = {{1, 60, 2, 0.7f},    {0, 200, -1.5f, 1},  {0, 500, 1, 1.2f},  {0, 1200, -1, 1},
                             {0, 2500, 0.5f, 1.5f}, {0, 3500, -2, 2},  {0, 6000, 1.5f, 2}, {2, 10000, 2, 0.7f}};
  for (int k = 0; k < 8; ++k) eq.setBand(k, {1.0f, bands[k][0], bands[k][1], bands[k][2], bands[k][3], 0.0f, 0.0f}, true);
  runBlocks(state, [&](zd::AudioBlock b) { eq.process(b, kBlock); });
}

// A mono song's tone EQ as the master runs it: eight bands, the presence and sibilance bands
// cutting dynamically.
void BM_ToneEqMonoTwoCutting(benchmark::State& state) {
  zd::master::ToneEq eq;
  eq.prepare(1, kRate);
  const float bands[8][6] = {{1, 55, 3, 0.7f, 0, 0},     {0, 95, 1.7f, 1, 0, 0},     {0, 260, -1, 1, 0, 0},
                             {0, 1200, -0.5f, 1, 0, 0},  {0, 3300, -0.9f, 2, 2.2f, -6}, {0, 7000, 2.3f, 2, 1.2f, -10},
                             {2, 10500, 2.2f, 0.7f, 0, 0}, {0, 500, 0.4f, 1.2f, 0, 0}};
  for (int k = 0; k < 8; ++k)
    eq.setBand(k, {1.0f, bands[k][0], bands[k][1], bands[k][2], bands[k][3], bands[k][4], bands[k][5]}, true);
  const std::vector<float> song = songLike(kBlock * kBlocksPerIteration, 1);
  std::vector<float> x(song.size());
  for (auto _ : state) {
    x = song;
    for (std::size_t at = 0; at < x.size(); at += kBlock) eq.process(zd::AudioBlock{{x.data() + at, nullptr}}, kBlock);
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["tone_cut_db"] = eq.largestCut()[4];
}

void BM_GlueSaturatorAlone(benchmark::State& state) {
  auto glue = std::make_unique<zd::Saturator>();
  glue->prepare(2, kRate);
  glue->type = 1;
  glue->configure(0.6f);
  glue->mix = glue->mixTarget = 0.6f;
  runBlocks(state, [&](zd::AudioBlock b) { glue->process(b.channels, kBlock); });
}

BENCHMARK(BM_MasterChainEveryStageOn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToneEqEightBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToneEqMonoTwoCutting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlueSaturatorAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zd::bench::runWithRatios(argc, argv, {{"BM_MasterChainEveryStageOn", "BM_GlueSaturatorAlone", ""},
                                               {"BM_ToneEqEightBands", "BM_GlueSaturatorAlone", ""}});
}
