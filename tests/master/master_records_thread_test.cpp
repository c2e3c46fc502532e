#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "master/Entry.hpp"
#include "master/EntryList.hpp"

namespace {

using zd::master::Entry;
using zd::master::EntryList;

constexpr int kThreads = 16;

// Releases every thread at once so they contend from the first instruction.
class StartLine {
public:
  void arriveAndWait() {
    waiting_.fetch_add(1);
    while (waiting_.load() < kThreads) std::this_thread::yield();
  }

private:
  std::atomic<int> waiting_{0};
};

// The first use of the process-wide list races from every thread; each must get
// the same list and its own entry in it.
TEST(MasterRecordsThread, ProcessWideListIsBuiltOnceUnderContention) {
  StartLine start;
  std::vector<EntryList*> seen(kThreads, nullptr);
  std::vector<std::shared_ptr<Entry>> mine(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arriveAndWait();
      EntryList& list = (t % 2) ? EntryList::instance() : EntryList::initGuard();
      seen[static_cast<std::size_t>(t)] = &list;
      mine[static_cast<std::size_t>(t)] = list.add();
    });
  }
  for (auto& th : threads) th.join();

  EntryList& list = EntryList::instance();
  for (EntryList* p : seen) EXPECT_EQ(p, &list);
  const auto all = list.snapshot(nullptr);
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads));
  for (const auto& e : mine) {
    EXPECT_EQ(std::count(all.begin(), all.end(), e), 1);
    list.remove(e);
  }
  EXPECT_TRUE(list.snapshot(nullptr).empty());
}

// Instances come and go while every other instance writes its ring and its
// published fields and reads everyone else's through snapshots, the way the
// vocal matchers do. Each thread checks that its own entry is listed exactly
// when it should be, and that the windows it copies from others are sound.
TEST(MasterRecordsThread, AddRemoveAndSnapshotFromSixteenThreads) {
  EntryList list;
  StartLine start;
  std::atomic<int> problems{0};
  constexpr int kRounds = 40;
  constexpr int kChunk = 256;

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arriveAndWait();
      std::vector<float> samples(kChunk, static_cast<float>(t + 1));
      std::vector<float> window;
      for (int round = 0; round < kRounds; ++round) {
        auto own = list.add();
        own->prepare(t % 3 ? 48000.0 : 96000.0);
        own->activeFlag.store(1);
        for (int b = 0; b < 8; ++b) {
          own->append(samples.data(), kChunk, (round * 8 + b) * 1024);
          own->level.store(static_cast<float>(-30 - t));
          own->bandDeviations[static_cast<std::size_t>(b % 9)].store(0.5f * static_cast<float>(b));

          const auto others = list.snapshot(own.get());
          if (std::find(others.begin(), others.end(), own) != others.end()) problems.fetch_add(1);
          for (const auto& e : others) {
            if (e->activeFlag.load() != 1) continue;
            const float lv = e->level.load();
            if (lv > -30.0f || lv < -70.0f) problems.fetch_add(1);
            if (e->copyWindow(kChunk, 0, window)) {
              // Each writer fills its ring with one value (its thread number) or zeros.
              const float v = window.front();
              for (float x : window) {
                if (x != v && x != 0.0f && v != 0.0f) {
                  problems.fetch_add(1);
                  break;
                }
              }
            }
            (void)e->position.load();
            (void)e->decimatedRate.load();
          }
        }
        const auto all = list.snapshot(nullptr);
        if (std::count(all.begin(), all.end(), own) != 1) problems.fetch_add(1);
        own->activeFlag.store(0);
        list.remove(own);
        const auto after = list.snapshot(nullptr);
        if (std::find(after.begin(), after.end(), own) != after.end()) problems.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();

  EXPECT_EQ(problems.load(), 0);
  EXPECT_TRUE(list.snapshot(nullptr).empty());
}

}  // namespace
