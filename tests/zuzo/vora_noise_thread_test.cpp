// A cancel raised by another thread while the noise reduction runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "VoraNoiseFixtures.hpp"
#include "zuzo/sound/NoiseReduction.hpp"

namespace {

TEST(VoraNoiseCancelThread, ACancelDuringTheCallLeavesTheAudioAsItWas) {
  // 60 s at 48 kHz: 5 626 frames in 11 chunks. The watcher raises the cancel
  // once the second chunk has reported, so the call has already written
  // spectra and overlap-added output when it gives up.
  zd::test::NoiseRng rng(8);
  zd::AudioBuffer a;
  a.sampleRate = 48000.0;
  a.channels = 1;
  a.left.resize(static_cast<std::size_t>(60 * 48000));
  for (float& v : a.left) v = static_cast<float>(rng.noise(-30.0));
  const std::vector<float> before = a.left;
  zd::prep::NoiseProfile p;
  p.fftSize = 2048;
  p.power.assign(1025, 1e-6);

  std::atomic<float> progress{0.0f};
  std::atomic<bool> cancel{false};
  zd::prep::Progress view;
  view.progress = &progress;
  view.cancel = &cancel;
  std::thread watcher([&] {
    while (progress.load() <= 0.0f) std::this_thread::yield();
    cancel.store(true);
  });
  const bool done = zd::prep::reduceNoise(a, p, view, 12.0f, 1.0f);
  watcher.join();
  EXPECT_FALSE(done);
  EXPECT_GT(progress.load(), 0.0f);
  EXPECT_LT(progress.load(), 1.0f);
  EXPECT_EQ(std::memcmp(a.left.data(), before.data(), before.size() * sizeof(float)), 0);
}

}  // namespace
