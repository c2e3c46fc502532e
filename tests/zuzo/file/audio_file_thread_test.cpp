// The reader with other threads around it: a cancel raised from another thread, and
// several reads (good and refused files) running at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "zuzo/AudioFixtures.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace zd {
namespace {

TEST(AudioFileCancel, RaisedFromAnotherThreadDuringALongRead) {
  const std::string path = test::makeTempFolder("cancel") + "/long.wav";
  // 16 MB read in 4 KiB pieces and decoded in 65536-frame chunks: tens of milliseconds of
  // work, while the flag goes up microseconds after the reader starts.
  ASSERT_TRUE(test::writeBytes(path, test::pcm16WavBytes(1, 48000, std::vector<std::int16_t>(8000000, 300))));
  AudioReadLimits limits;
  limits.pieceBytes = 4096;

  std::atomic<bool> cancel{false};
  // Raised just before the read call, so the main thread's cancel can't come before the reader
  // thread is running.
  std::atomic<bool> started{false};
  AudioBuffer out;
  AudioFileInfo info;
  // Starts non-empty so that the empty check below proves the cancelled read cleared it; `ok`
  // starts true for the same reason.
  std::string error = "stale";
  bool ok = true;
  std::thread reader([&] {
    started.store(true);
    ok = readAudioFile(path, out, info, error, &cancel, 1200.0, limits);
  });
  while (!started.load()) std::this_thread::yield();
  cancel.store(true);
  // The results are plain variables written by the reader thread, so they may be looked at only
  // after this join.
  reader.join();

  EXPECT_FALSE(ok);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(out.channels, 0);
  EXPECT_TRUE(out.left.empty());
  EXPECT_EQ(info.frames, 0u);
}

TEST(AudioFileCancel, ReadsOnSeveralThreadsAtOnce) {
  const std::string dir = test::makeTempFolder("parallel");
  // 200000 interleaved samples over 2 channels make 100000 frames, so the last index in each
  // channel is 99999.
  ASSERT_TRUE(test::writeBytes(dir + "/good.wav", test::pcm16WavBytes(2, 44100, std::vector<std::int16_t>(200000, -7))));
  ASSERT_TRUE(test::writeBytes(dir + "/bad.wav", std::vector<unsigned char>(5000, 0x55)));
  ASSERT_TRUE(test::writeBytes(dir + "/bad.flac", std::vector<unsigned char>(5000, 0x33)));

  constexpr int kThreads = 6;
  constexpr int kRounds = 20;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop goes on changing it; the rest is shared by reference and must
    // outlive the joins below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        AudioBuffer out;
        AudioFileInfo info;
        std::string error;
        // Staggers the files: in round 0 threads 0 to 5 take cases 0, 1, 2, 0, 1, 2, so each file
        // has two readers. The 120 reads split into 40 per file.
        switch ((t + round) % 3) {
          case 0:
            // The order matters: a failed read or a wrong left length is counted before
            // `right[99999]` is indexed.
            if (!readAudioFile(dir + "/good.wav", out, info, error, nullptr, 1200.0) || out.left.size() != 100000 ||
                out.right[99999] != -7.0f / 32768.0f) {
              ++wrong;
            }
            break;
          case 1:
            if (readAudioFile(dir + "/bad.wav", out, info, error, nullptr, 1200.0) || error != zuzo::texts::kBadWav) {
              ++wrong;
            }
            break;
          default:
            if (readAudioFile(dir + "/bad.flac", out, info, error, nullptr, 1200.0) ||
                error != zuzo::texts::kBadFlac) {
              ++wrong;
            }
            break;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zd
