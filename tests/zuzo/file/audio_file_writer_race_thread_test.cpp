// The WAV writer against a rename racing its save: a thread renames the source onto the
// target at a random moment of the save, and the source must come through whole every time,
// whichever of the two got there first.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zuzo/AudioFixtures.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd {
namespace {

using Clock = std::chrono::steady_clock;

// Saves raced, about two seconds' worth. At this count a check of the target followed by a
// plain rename lost the source in 56 to 109 saves on every run measured, so a return of that
// window cannot pass unseen.
constexpr int kSaves = 6000;

std::string contentOf(const std::string& path) {
  const std::vector<unsigned char> b = test::readBytes(path);
  return std::string(b.begin(), b.end());
}

bool writeSource(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// A thread that renames `from` to `to` once per round, a set time after the round starts.
class Renamer {
 public:
  Renamer(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)), thread_([this] { loop(); }) {}
  ~Renamer() {
    stop_.store(true);
    thread_.join();
  }
  void start(std::chrono::nanoseconds after) {
    delay_.store(after.count());
    done_.store(false);
    round_.fetch_add(1, std::memory_order_release);
  }
  void wait() const {
    while (!done_.load(std::memory_order_acquire)) std::this_thread::yield();
  }

 private:
  void loop() {
    int seen = 0;
    while (!stop_.load()) {
      const int round = round_.load(std::memory_order_acquire);
      if (round == seen) {
        std::this_thread::yield();
        continue;
      }
      seen = round;
      const Clock::time_point at = Clock::now() + std::chrono::nanoseconds(delay_.load());
      while (Clock::now() < at) {
      }
      ::rename(from_.c_str(), to_.c_str());
      done_.store(true, std::memory_order_release);
    }
  }
  const std::string from_, to_;
  std::atomic<long long> delay_{0};
  std::atomic<int> round_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A folder in memory where there is one: a save's time is then its own work and not the
// disk's, so the moments drawn below fall where they are meant to.
std::string raceFolder() {
  char name[] = "/dev/shm/tesk-race-XXXXXX";
  if (::mkdtemp(name) != nullptr) return name;
  return test::makeTempFolder("race");
}

TEST(AudioFileWriterRace, ASourceRenamedOntoTheTargetMidSaveIsNeverReplaced) {
  const std::string dir = raceFolder();
  const std::string source = dir + "/take.wav";
  const std::string target = dir + "/out.wav";
  AudioBuffer audio;
  audio.sampleRate = 48000.0;
  audio.channels = 1;
  audio.left.assign(64, 0.25f);

  // How long a save takes here; the renames are drawn from its whole length and half as much
  // past its end, so they land before the look at the target, between the look and the
  // replace, and after the replace.
  std::vector<Clock::duration> took;
  for (int i = 0; i < 31; ++i) {
    std::string error;
    const Clock::time_point begun = Clock::now();
    ASSERT_TRUE(writeWavFile(target, audio, 16, error)) << error;
    took.push_back(Clock::now() - begun);
  }
  std::sort(took.begin(), took.end());
  const auto save = std::chrono::duration_cast<std::chrono::nanoseconds>(took[took.size() / 2]);
  std::mt19937 random(81);
  std::uniform_int_distribution<long long> moment(0, save.count() * 3 / 2);
  Renamer renamer(source, target);
  int lost = 0, refused = 0;
  for (int i = 0; i < kSaves; ++i) {
    const std::string recording = "recording " + std::to_string(i);
    ASSERT_TRUE(writeSource(source, recording));
    if (i % 2 == 0) ::unlink(target.c_str());  // every other save makes its target new
    const FileIdentity identity = fileIdentityOf(source);
    renamer.start(std::chrono::nanoseconds(moment(random)));
    std::string error;
    const bool saved = writeWavFile(target, audio, 16, error, identity);
    renamer.wait();
    if (!saved) {
      ++refused;
      EXPECT_EQ(error, zuzo::texts::kSourceNeverOverwritten) << "save " << i;
    }
    if (contentOf(target) != recording) ++lost;
  }
  std::printf("save %lld ns, %d saves, %d refused, %d lost the source\n", static_cast<long long>(save.count()), kSaves,
              refused, lost);
  EXPECT_EQ(lost, 0);
  EXPECT_GT(refused, 0);  // the renames did land inside saves
  EXPECT_TRUE(test::namesContaining(dir, ".tesk-part").empty());
  EXPECT_TRUE(test::namesContaining(dir, ".tesk-swap").empty());
  ::unlink(source.c_str());
  ::unlink(target.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace zd
