// Voice tracking and the loudness curve on three minutes of a voice-like take at
// 48 kHz. Targets: trackVoice within 1.0 s, loudnessCurve within 60 ms. The
// integrated loudness of the same take (target 40 ms in its own benchmark) runs
// beside them as the yardstick of a shared machine: compare the ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Noise.hpp"
#include "zuzo/measure/VoiceTrack.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr double kSeconds = 180.0;
constexpr double kPi = 3.14159265358979323846;

// Phrases of a gliding harmonic vowel (2.4 s sung, 0.6 s rest) over a quiet
// noise floor, with a short hiss at the end of each phrase.
std::vector<float> take() {
  const auto frames = static_cast<std::int64_t>(kSeconds * kRate);
  std::vector<float> x(static_cast<std::size_t>(frames));
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  double phase = 0.0;
  for (std::int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double inPhrase = std::fmod(t, 3.0);
    double v = 0.0003 * noise(rng);
    if (inPhrase < 2.4) {
      const double f0 = 180.0 + 40.0 * std::sin(2.0 * kPi * 0.7 * t);
      phase += 2.0 * kPi * f0 / kRate;
      const double env = 0.3 * (0.6 + 0.4 * std::sin(2.0 * kPi * 4.0 * t));
      for (int h = 1; h <= 8; ++h) v += env / h * std::sin(h * phase);
    } else if (inPhrase < 2.5) {
      v += 0.05 * noise(rng);
    }
    x[static_cast<std::size_t>(i)] = static_cast<float>(v);
  }
  return x;
}

const std::vector<float>& sharedTake() {
  static const std::vector<float> x = take();
  return x;
}

void BM_TrackVoice(benchmark::State& state) {
  const std::vector<float>& x = sharedTake();
  zd::prep::VoiceTrack track;
  const zd::prep::Progress progress;
  for (auto _ : state) {
    zd::prep::trackVoice(kRate, x, track, progress, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(track.voicedSeconds) + " s voiced, " + std::to_string(track.phraseCount) +
                 " phrases");
}
BENCHMARK(BM_TrackVoice)->Unit(benchmark::kMillisecond);

void BM_LoudnessCurve(benchmark::State& state) {
  const std::vector<float>& x = sharedTake();
  zd::prep::VoiceTrack track;
  zd::prep::trackVoice(kRate, x, track, zd::prep::Progress{}, nullptr);
  zd::prep::LoudnessCurve curve;
  for (auto _ : state) {
    zd::prep::loudnessCurve(x, track, curve, kRate);
    benchmark::ClobberMemory();
  }
  state.SetLabel("phrase spread " + std::to_string(curve.phraseSpreadDb) + " dB");
}
BENCHMARK(BM_LoudnessCurve)->Unit(benchmark::kMillisecond);

void BM_IntegratedLoudnessYardstick(benchmark::State& state) {
  zd::AudioBuffer a;
  a.sampleRate = kRate;
  a.channels = 1;
  a.left = sharedTake();
  for (auto _ : state) benchmark::DoNotOptimize(zd::prep::integratedLoudness(a, 0.0f));
}
BENCHMARK(BM_IntegratedLoudnessYardstick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
