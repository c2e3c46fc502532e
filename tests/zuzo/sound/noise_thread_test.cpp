// A cancel raised by another thread while the noise reduction runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "VoraNoiseFixtures.hpp"
#include "zuzo/sound/NoiseReduction.hpp"

#include <oneapi/tbb/task_arena.h>

namespace {

// Seeded white noise at 48 kHz, `seconds` long, on one channel.
zd::AudioBuffer noiseTake(double seconds, std::uint32_t seed, double rmsDb) {
  zd::test::NoiseRng rng(seed);
  zd::AudioBuffer a;
  a.sampleRate = 48000.0;
  a.channels = 1;
  a.left.resize(static_cast<std::size_t>(seconds * 48000.0));
  for (float& v : a.left) v = static_cast<float>(rng.noise(rmsDb));
  return a;
}

// A flat noise profile for the 2048-point reduction.
zd::prep::NoiseProfile flatProfile(double power) {
  zd::prep::NoiseProfile p;
  p.fftSize = 2048;
  p.power.assign(1025, power);
  return p;
}

TEST(VoraNoiseCancelThread, ACancelDuringTheCallStopsAndLeavesTheRestAsItWas) {
  // 60 s at 48 kHz: 5 626 frames in 11 chunks. The watcher raises the cancel
  // once the second chunk has reported, so the call has already written
  // spectra and handed reduced chunks back when it gives up; what it had not
  // reached is as it was.
  const zd::AudioBuffer a = noiseTake(60.0, 8, -30.0);
  const std::vector<float> before = a.left;
  const zd::prep::NoiseProfile p = flatProfile(1e-6);

  // On a loaded machine the watcher may first run after the call has finished, which is
  // not a fault (nothing was cancelled, and the call says so); the call is then made again
  // until a cancel lands inside it. Every call's outcome is checked.
  int cancelled = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int call = 0; cancelled == 0 && std::chrono::steady_clock::now() < end; ++call) {
    zd::AudioBuffer take = a;
    std::atomic<float> progress{0.0f};
    std::atomic<bool> cancel{false};
    zd::prep::Progress view;
    view.progress = &progress;
    view.cancel = &cancel;
    std::thread watcher([&] {
      while (progress.load() <= 0.0f) std::this_thread::yield();
      cancel.store(true);
    });
    const bool done = zd::prep::reduceNoise(take, p, view, 12.0f, 1.0f);
    watcher.join();
    if (done) {
      EXPECT_NE(std::memcmp(take.left.data(), before.data(), before.size() * sizeof(float)), 0) << "call " << call;
      continue;
    }
    ++cancelled;
    EXPECT_GT(progress.load(), 0.0f) << "call " << call;
    EXPECT_LT(progress.load(), 1.0f) << "call " << call;
    // The last report came at the chunk being started: nothing from three hops past
    // its first frame (in the take, after the fftSize samples of padding) was written.
    const double hop = p.fftSize / 4.0;
    const auto frames = static_cast<double>(before.size() + 2 * p.fftSize) / hop;
    const auto untouched = static_cast<std::size_t>(progress.load() * frames * hop + 3.0 * hop);
    ASSERT_LT(untouched, before.size()) << "call " << call;
    EXPECT_EQ(std::memcmp(take.left.data() + untouched, before.data() + untouched,
                          (before.size() - untouched) * sizeof(float)),
              0)
        << "call " << call;
  }
  EXPECT_EQ(cancelled, 1) << "no cancel landed inside a call in 60 s";
}

// The reduction splits each chunk's frames and bins over the threads of its arena in
// fixed groups: one thread or four give the same bits, on one channel and two, over
// chunks with their margins.
TEST(VoraNoiseReductionThreads, OneThreadOrFourGiveTheSameBits) {
  zd::AudioBuffer a = noiseTake(12.0, 21, -40.0);
  a.channels = 2;
  a.right = noiseTake(12.0, 22, -42.0).left;
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    // A tone coming and going over the noise, so the gains move from frame to frame.
    const float tone = (i / 24000) % 2 == 0 ? 0.1f * std::sin(0.05f * static_cast<float>(i % 24000)) : 0.0f;
    a.left[i] += tone;
    a.right[i] += 0.5f * tone;
  }
  const zd::prep::NoiseProfile p = flatProfile(1e-5);
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    zd::AudioBuffer take = a;
    take.channels = channels;
    if (channels == 1) take.right.clear();
    zd::AudioBuffer results[2] = {take, take};
    const int threads[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
      oneapi::tbb::task_arena arena(threads[k]);
      arena.execute([&] { ASSERT_TRUE(zd::prep::reduceNoise(results[k], p, zd::prep::Progress{}, 12.0f, 1.0f)); });
    }
    EXPECT_NE(results[0].left, take.left);
    EXPECT_EQ(results[1].left, results[0].left);
    EXPECT_EQ(results[1].right, results[0].right);
  }
}

}  // namespace
