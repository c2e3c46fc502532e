// Phase rotation for headroom on three minutes of a voice-like take. Target:
// phaseRotateForHeadroom on 3 min within 0.15 s (the ten trial cascades on the
// 60-block excerpt plus the kept cascade over every channel).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zuzo/sound/PhaseRotation.hpp"

namespace {

constexpr double kSeconds = 180.0;
constexpr double kPi = 3.14159265358979323846;

// Buzzy syllables: a 120 Hz pulse-like tone (in-phase harmonics, which a rotation
// can flatten) under a slow envelope, with a little noise.
zd::AudioBuffer take(double rate, int channels) {
  const auto frames = static_cast<std::int64_t>(kSeconds * rate);
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  zd::AudioBuffer a;
  a.sampleRate = rate;
  a.channels = channels;
  a.left.resize(static_cast<std::size_t>(frames));
  for (std::int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    double tone = 0.0;
    for (int h = 1; h <= 8; ++h) tone += std::cos(2.0 * kPi * 120.0 * h * t) / h;
    const double env = 0.3 + 0.7 * std::fabs(std::sin(2.0 * kPi * 2.0 * t));
    a.left[static_cast<std::size_t>(i)] = static_cast<float>(0.15 * env * tone) + noise(rng);
  }
  if (channels == 2) {
    a.right = a.left;
    for (auto& v : a.right) v *= 0.8f;
  }
  return a;
}

void BM_PhaseRotateForHeadroom(benchmark::State& state) {
  const zd::AudioBuffer source = take(48000.0, static_cast<int>(state.range(0)));
  float won = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    zd::AudioBuffer a = source;
    state.ResumeTiming();
    won = zd::prep::phaseRotateForHeadroom(a, 3.0f);
    benchmark::DoNotOptimize(a.left.data());
  }
  state.counters["headroom_dB"] = won;
  std::vector<float> excerpt;
  std::vector<zd::prep::RotationTrial> trials;
  zd::prep::headroomExcerpt(source.left, source.sampleRate, excerpt);
  zd::prep::measureRotationTrials(excerpt, source.sampleRate, trials);
  const int kept = zd::prep::chooseRotationTrial(trials, 3.0f);
  state.counters["kept_Hz"] = kept < 0 ? 0.0 : trials[static_cast<std::size_t>(kept)].frequencyHz;
  state.counters["kept_sections"] = kept < 0 ? 0 : trials[static_cast<std::size_t>(kept)].sections;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.left.size()));
}
BENCHMARK(BM_PhaseRotateForHeadroom)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RotationTrialsOnExcerpt(benchmark::State& state) {
  const zd::AudioBuffer source = take(48000.0, 1);
  std::vector<float> excerpt;
  zd::prep::headroomExcerpt(source.left, source.sampleRate, excerpt);
  std::vector<zd::prep::RotationTrial> trials;
  for (auto _ : state) {
    zd::prep::measureRotationTrials(excerpt, source.sampleRate, trials);
    benchmark::DoNotOptimize(trials.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(excerpt.size()));
}
BENCHMARK(BM_RotationTrialsOnExcerpt)->Unit(benchmark::kMillisecond);

// Baseline for the ratio: a single all-pass section over the same 3 min mono
// take (one serial pass), the smallest job a rotation can be.
void BM_OneSectionBaseline(benchmark::State& state) {
  const zd::AudioBuffer source = take(48000.0, 1);
  std::vector<float> x = source.left;
  for (auto _ : state) {
    zd::prep::applyRotation(x, source.sampleRate, 220.0, 1);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
}
BENCHMARK(BM_OneSectionBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
