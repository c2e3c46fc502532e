// The runner and the player with real threads: an audio thread rendering while the worker
// publishes, and a user-interface thread firing random requests. Run under ThreadSanitizer
// (races) and AddressSanitizer (blocks freed while the audio thread still reads them).
//
// ZD_RUNNER_STRESS_SECONDS sets the length of the request stress (6 s unless set; 20 for the
// long run).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "zuzo/AudioFixtures.hpp"
#include "RunnerFakes.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/Playback.hpp"
#include "zuzo/Runner.hpp"

namespace zd {
namespace {

using namespace std::chrono_literals;
using prep::Player;
using prep::Runner;
using prep::Status;
using prep::StatusCode;

AudioBuffer rampTake(std::size_t frames, float scale) {
  AudioBuffer b;
  b.channels = 1;
  b.left.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) b.left[i] = scale * static_cast<float>(i) / 48000.0f;
  return b;
}

prep::Report unityGains() {
  prep::Report r;
  r.before.samplePeak = -20.0f;
  return r;
}

// Renders 256 frames per callback into one long capture until told to stop; the capture is
// sized up front so the audio thread never allocates.
template <typename P>
struct AudioLoop {
  explicit AudioLoop(P& p, std::chrono::microseconds period, std::size_t capacity = 0)
      : player(p), capture(capacity), thread([this, period] { loop(period); }) {}
  ~AudioLoop() { stop(); }

  void stop() {
    running = false;
    if (thread.joinable()) thread.join();
  }

  void loop(std::chrono::microseconds period) {
    float l[256], r[256];
    while (running.load()) {
      std::fill(l, l + 256, 0.0f);
      std::fill(r, r + 256, 0.0f);
      player.renderPlayback(l, r, 256, 48000.0);
      const std::size_t at = written.load();
      if (at + 256 <= capture.size()) {
        std::copy(l, l + 256, capture.begin() + static_cast<std::ptrdiff_t>(at));
        written.store(at + 256);
      }
      callbacks.fetch_add(1);
      if (period.count() > 0) std::this_thread::sleep_for(period);
    }
  }

  P& player;
  std::vector<float> capture;
  std::atomic<std::size_t> written{0};
  std::atomic<long> callbacks{0};
  std::atomic<bool> running{true};
  std::thread thread;
};

TEST(VoraRunnerThread, NewResultFadesOutSwapsAndFadesInAtTheSamePosition) {
  AudioBuffer source = rampTake(96000, 1.0f);
  Player player;
  player.publish(prep::makePlaybackBlock(rampTake(96000, 1.0f), &source, unityGains()));
  player.playing = true;
  AudioLoop<Player> audio(player, 1ms, 48000);
  ASSERT_TRUE(test::waitUntil([&] { return audio.written.load() >= 4096; }));
  const double before = player.positionSeconds.load();
  player.publish(prep::makePlaybackBlock(rampTake(96000, 0.5f), &source, unityGains()));
  ASSERT_TRUE(test::waitUntil([&] { return audio.written.load() >= 24000; }));
  audio.stop();

  // At full level the old take gives the position in seconds and the new one half of it.
  const std::vector<float>& x = audio.capture;
  const std::size_t n = audio.written.load();
  const auto silent = std::find(x.begin() + 4096, x.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
  ASSERT_NE(silent, x.begin() + static_cast<std::ptrdiff_t>(n));
  const std::size_t at = static_cast<std::size_t>(silent - x.begin());
  float largestStep = 0.0f;
  for (std::size_t i = 1; i < n; ++i) largestStep = std::max(largestStep, std::fabs(x[i] - x[i - 1]));
  EXPECT_LT(largestStep, 0.01f);  // no click: the swap happened in silence
  const double after = player.positionSeconds.load();
  EXPECT_GT(after, before);
  EXPECT_NEAR(x[n - 1], 0.5 * after, 1e-4);  // the new take goes on from the old position
  EXPECT_GT(at, 4096u);
}

TEST(VoraRunnerThread, PublishStormAgainstASpinningReader) {
  AudioBuffer source = rampTake(9600, 1.0f);
  Player player;
  player.playing = true;
  player.publish(prep::makePlaybackBlock(rampTake(9600, 0.5f), &source, unityGains()));
  AudioLoop<Player> audio(player, 0us);
  ASSERT_TRUE(test::waitUntil([&] { return audio.callbacks.load() > 0; }));
  std::mt19937 rng(1234);
  for (int i = 0; i < 300; ++i) {
    const std::size_t frames = 2 + rng() % 9600;
    prep::PlaybackBlock* next =
        i % 7 == 3 ? nullptr : prep::makePlaybackBlock(rampTake(frames, 0.5f), &source, unityGains());
    player.publish(next);
    player.playing = true;
    if (i % 5 == 0) player.seekSeconds = static_cast<double>(rng() % 300) / 1000.0;
    if (i % 11 == 0) player.requestedSource = static_cast<int>(rng() % 2);
  }
  const long callbacks = audio.callbacks.load();
  audio.stop();
  player.publish(nullptr);
  EXPECT_GT(callbacks, 300);
}

int stressSeconds() {
  const char* text = std::getenv("ZD_RUNNER_STRESS_SECONDS");
  const int s = text != nullptr ? std::atoi(text) : 0;
  return s > 0 ? s : 6;
}

TEST(VoraRunnerThread, RandomRequestsAgainstAudioAndStatusCopies) {
  const std::string dir = test::makeTempFolder("runner-stress");
  const std::vector<std::string> takes = {
      test::writeTake(dir, "mono.wav", 0.1f, 0.6, 48000.0, 1),
      test::writeTake(dir, "stereo.wav", 0.2f, 0.7, 44100.0, 2),
      test::writeTake(dir, "high.wav", 0.3f, 0.6, 96000.0, 1),
      dir + "/missing.wav",
  };
  const std::string garbage = dir + "/garbage.wav";
  ASSERT_TRUE(test::writeText(garbage, "no audio in here"));
  std::vector<std::vector<unsigned char>> originals;
  for (std::size_t i = 0; i < 3; ++i) originals.push_back(test::readBytes(takes[i]));

  auto control = std::make_shared<test::FakeControl>();
  control->analyseGate.busyMs = 15;
  control->prepareGate.busyMs = 25;
  auto runner = std::make_unique<Runner>(std::make_unique<test::FakeSteps>(control));
  AudioLoop<Runner> audio(*runner, 5ms);

  std::mt19937 rng(20240611);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(stressSeconds());
  auto nextCopy = std::chrono::steady_clock::now();
  Status copy;
  prep::Settings settingsCopy;
  prep::WaveOverview overviewCopy;
  int overviewGeneration = -1;
  long copies = 0;
  int bad = 0;
  while (std::chrono::steady_clock::now() < end) {
    switch (rng() % 12) {
      case 0:
      case 1: runner->requestLoad(takes[rng() % takes.size()]); break;
      case 2: runner->requestLoad(garbage); break;
      case 3: {
        prep::Settings s;
        s.level = static_cast<float>(rng() % 150) / 100.0f;
        s.cleanup = static_cast<float>(rng() % 3) / 2.0f;
        runner->setSettings(s);
        break;
      }
      case 4: {
        // Now and then over the take the status says is loaded, which must never be written.
        // Never over another take: that one is a file like any other and may be replaced.
        const int generation = copy.generation - static_cast<int>(rng() % 2);
        const bool overSource = rng() % 4 == 0 && !copy.filePath.empty();
        const std::string target = overSource ? copy.filePath : dir + "/out.wav";
        runner->requestSave(target, 16 + 8 * static_cast<int>(rng() % 3), generation);
        break;
      }
      case 5:
        if (rng() % 2 == 0)
          runner->requestClear();
        else
          runner->requestCancel();
        break;
      case 6: runner->requestLead(rng() % 3 == 0 ? std::string() : (rng() % 2 ? takes[0] : garbage)); break;
      case 7: runner->seekSeconds = static_cast<double>(rng() % 900) / 1000.0; break;
      case 8: runner->requestedSource = static_cast<int>(rng() % 2); break;
      default: runner->playing = rng() % 3 != 0; break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 12));
    if (std::chrono::steady_clock::now() >= nextCopy) {
      nextCopy += 16ms;
      runner->copyForFrame(copy, settingsCopy, overviewCopy, overviewGeneration);
      ++copies;
      // The status and the curves come from one lock: curves without a result mean a copy
      // that mixed two moments.
      if (!copy.hasResult && overviewCopy.points != 0) ++bad;
      const int code = static_cast<int>(copy.code);
      const bool running = code == 1 || code == 2 || code == 3 || code == 6;
      const float progress = runner->progress.load();
      const double position = runner->positionSeconds.load();
      if (code < 0 || code > 6 || copy.busy != running || !(progress >= 0.0f && progress <= 1.0f) ||
          !(position >= 0.0 && position < 1.0)) {
        ++bad;
      }
    }
  }
  EXPECT_EQ(bad, 0);
  EXPECT_GT(copies, 0);

  runner->requestClear();
  ASSERT_TRUE(test::waitUntil([&] {
    const Status s = runner->statusCopy();
    return s.code == StatusCode::Idle && !s.busy && !s.leadPending;
  }, 60000ms));
  audio.stop();
  runner.reset();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(test::readBytes(takes[i]), originals[i]) << takes[i];
}

}  // namespace
}  // namespace zd
