// The player and the hand-over, each against a baseline in the same run:
// - one callback of 512 stereo frames at full level (the steady state, where both
//   interpolations run every frame), for a prepared take at the output's rate and one at
//   44.1 kHz, against copying the same frames unconverted;
// - publishing a ten-second stereo result while the player is idle (the swap and the free
//   of the old block), against freeing such a block alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "zuzo/Playback.hpp"

namespace {

using zd::AudioBuffer;
using zd::prep::makePlaybackBlock;
using zd::prep::PlaybackBlock;
using zd::prep::Player;

AudioBuffer stereoTake(double seconds, double rate) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = 2;
  const std::size_t n = static_cast<std::size_t>(seconds * rate);
  b.left.resize(n);
  b.right.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    b.left[i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 220.0 * t));
    b.right[i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 330.0 * t));
  }
  return b;
}

zd::prep::Report report() {
  zd::prep::Report r;
  r.abOffsetDb = 2.0f;
  r.before.samplePeak = -6.0f;
  return r;
}

void renderStereo512(benchmark::State& state, double fileRate) {
  AudioBuffer source = stereoTake(60.0, fileRate);
  Player player;
  player.publish(makePlaybackBlock(stereoTake(60.0, fileRate), &source, report()));
  player.playing = true;
  std::vector<float> l(512), r(512);
  for (int i = 0; i < 8; ++i) player.renderPlayback(l.data(), r.data(), 512, 48000.0);  // past the fade-in
  for (auto _ : state) {
    std::memset(l.data(), 0, 512 * sizeof(float));
    std::memset(r.data(), 0, 512 * sizeof(float));
    player.renderPlayback(l.data(), r.data(), 512, 48000.0);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
    if (!player.playing.load()) {  // at the end of the take: start again (rare)
      player.playing = true;
    }
  }
  state.SetItemsProcessed(state.iterations() * 512);
}

void BM_RenderPlayback512Stereo(benchmark::State& state) { renderStereo512(state, 48000.0); }
BENCHMARK(BM_RenderPlayback512Stereo);

void BM_RenderPlayback512Stereo44k(benchmark::State& state) { renderStereo512(state, 44100.0); }
BENCHMARK(BM_RenderPlayback512Stereo44k);

void BM_Baseline_Copy512Stereo(benchmark::State& state) {
  AudioBuffer take = stereoTake(60.0, 48000.0);
  std::vector<float> l(512), r(512);
  std::size_t at = 0;
  for (auto _ : state) {
    std::memcpy(l.data(), take.left.data() + at, 512 * sizeof(float));
    std::memcpy(r.data(), take.right.data() + at, 512 * sizeof(float));
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
    at = at + 1024 < take.left.size() ? at + 512 : 0;
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_Baseline_Copy512Stereo);

// Each publish swaps in a fresh block and frees the one it replaces; the blocks are built
// outside the timed region.
void BM_PublishWhileIdle(benchmark::State& state) {
  AudioBuffer source = stereoTake(10.0, 48000.0);
  const AudioBuffer shape = stereoTake(10.0, 48000.0);
  Player player;
  player.publish(makePlaybackBlock(AudioBuffer(shape), &source, report()));
  for (auto _ : state) {
    PlaybackBlock* next = makePlaybackBlock(AudioBuffer(shape), &source, report());
    const auto start = std::chrono::steady_clock::now();
    player.publish(next);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_PublishWhileIdle)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_Baseline_FreeBlock(benchmark::State& state) {
  AudioBuffer source = stereoTake(10.0, 48000.0);
  const AudioBuffer shape = stereoTake(10.0, 48000.0);
  for (auto _ : state) {
    PlaybackBlock* b = makePlaybackBlock(AudioBuffer(shape), &source, report());
    const auto start = std::chrono::steady_clock::now();
    delete b;
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_Baseline_FreeBlock)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
