// The song listener's two sides at once: an audio-side writer feeding the history and the
// moment queue while the service side collects excerpts under the listener's mutex. Every
// excerpt kept must be an exact copy of the history it names, however the two interleave.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "master/analysis/SongListener.hpp"

namespace {

using zd::master::SongListener;

float stamp(std::int64_t s) { return static_cast<float>(s % 1048576) / 1048576.0f; }

bool copiesAreExact(const SongListener& l) {
  for (std::size_t i = 0; i < l.excerpts().size(); ++i) {
    const zd::master::Excerpt& e = l.excerpts()[i];
    const auto start = static_cast<std::int64_t>(l.excerptStarts()[i]);
    if (static_cast<std::int64_t>(e.left.size()) != l.excerptLength()) return false;
    for (std::int64_t j = 0; j < l.excerptLength(); ++j) {
      if (e.left[static_cast<std::size_t>(j)] != stamp(start + j)) return false;
      if (e.right[static_cast<std::size_t>(j)] != -stamp(start + j)) return false;
    }
  }
  return true;
}

TEST(SongListenerThread, WriterFeedsWhileTheServiceSideCollects) {
  constexpr double fs = 8000.0;
  constexpr int kBlock = 256;
  constexpr std::int64_t kTotal = 2400000;  // 300 s: the history wraps more than three times
  SongListener listener;
  listener.prepare(fs);
  ASSERT_TRUE(listener.beginListen());
  const std::int64_t history = listener.historyLength();
  const std::int64_t excerpt = listener.excerptLength();

  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<float> left(kBlock), right(kBlock);
    std::int64_t written = 0;
    for (int block = 0; written < kTotal; ++block) {
      for (int i = 0; i < kBlock; ++i) {
        left[static_cast<std::size_t>(i)] = stamp(written + i);
        right[static_cast<std::size_t>(i)] = -stamp(written + i);
      }
      listener.appendBlock(left.data(), right.data(), kBlock);
      written += kBlock;
      const float level = -30.0f + 0.25f * static_cast<float>(block % 97);
      listener.pushMoment(written, level);
      // A moment near the oldest history the collector may still take: the writer keeps
      // running towards it while it is copied.
      if (block % 2 == 0 && written > history) {
        const std::int64_t start = written - (history - static_cast<std::int64_t>(fs)) + 200;
        listener.pushMoment(start + excerpt, level + 1.0f);
      }
    }
    done.store(true);
  });

  int passes = 0;
  bool exact = true;
  while (!done.load()) {
    std::lock_guard<std::mutex> lock(listener.mutex());
    listener.collectLoudMoments();
    exact = exact && copiesAreExact(listener);
    ++passes;
  }
  writer.join();
  {
    std::lock_guard<std::mutex> lock(listener.mutex());
    listener.collectLoudMoments();
    exact = exact && copiesAreExact(listener);
  }
  EXPECT_TRUE(exact);
  EXPECT_GT(passes, 0);
  EXPECT_EQ(listener.momentsPending(), 0u);
  EXPECT_EQ(listener.historyWritten(), kTotal);
  EXPECT_GE(listener.excerpts().size(), 1u);
  EXPECT_LE(listener.excerpts().size(), SongListener::kMaxExcerpts);
}

}  // namespace
