// The build's fits side by side: a stand-in fit that waits for the test makes each order of
// endings happen for certain; the stores are seen on the caller's thread as they come.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fit/learn/LearnFits.hpp"
#include "support/TestSupport.hpp"

namespace zd::fit {
namespace {

constexpr auto kLongWait = std::chrono::seconds(120);

// Fits that end when the test lets them: each job waits until it is released (or the wait runs
// out, which fails the test), then writes its number into its block.
class Gate {
 public:
  explicit Gate(int jobs) : released_(static_cast<size_t>(jobs), false) {}

  void fit(int job, chain::Settings& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    started_.push_back(job);
    changed_.notify_all();
    // The job that runs out of memory does so at once.
    if (job == throwing) throw std::bad_alloc();
    ++running_;
    maxRunning_ = std::max(maxRunning_, running_);
    const bool released = changed_.wait_for(lock, kLongWait, [&] { return released_[static_cast<size_t>(job)]; });
    --running_;
    lock.unlock();
    if (!released) throw std::runtime_error("never released");
    block = chain::Settings();
    block[0] = 1.0f;
    block[1] = static_cast<float>(job);
  }

  void releaseAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_.assign(released_.size(), true);
    changed_.notify_all();
  }

  void release(int job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_[static_cast<size_t>(job)] = true;
    changed_.notify_all();
  }

  // Waits until `count` fits have started.
  bool waitForStarts(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kLongWait, [&] { return static_cast<int>(started_.size()) >= count; });
  }

  // The jobs that have started, in job order (fits that start together reach here in any order).
  std::vector<int> started() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> jobs = started_;
    std::sort(jobs.begin(), jobs.end());
    return jobs;
  }
  int maxRunning() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return maxRunning_;
  }

  int throwing = -1;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> released_;
  std::vector<int> started_;
  int running_ = 0;
  int maxRunning_ = 0;
};

// Runs the build on a thread of its own, so the test can steer the fits meanwhile; the stores
// are recorded with the job their block came from.
struct Build {
  Build(Gate& gate, int count, int atOnce) {
    calls.fit = [&gate](int job, chain::Settings& block) { gate.fit(job, block); };
    calls.mayStart = [this] { return !cancel.load(); };
    calls.store = [this](int job, const chain::Settings& block) {
      const std::lock_guard<std::mutex> lock(mutex);
      stored.push_back(job);
      storedTags.push_back(static_cast<int>(block[1]));
      return stores.fetch_add(1) + 1 < storeLimit;
    };
    runner = std::thread([this, count, atOnce] {
      try {
        runLearnFits(count, atOnce, calls);
      } catch (const std::bad_alloc&) {
        threw = true;
      } catch (const std::runtime_error&) {
        ADD_FAILURE() << "a fit was never released";
      }
    });
  }
  ~Build() {
    if (runner.joinable()) runner.join();
  }
  void join() { runner.join(); }
  std::vector<int> storedJobs() {
    const std::lock_guard<std::mutex> lock(mutex);
    return stored;
  }

  LearnFitCalls calls;
  std::atomic<bool> cancel{false};
  std::atomic<int> stores{0};
  int storeLimit = 1 << 20;
  std::mutex mutex;
  std::vector<int> stored;
  std::vector<int> storedTags;
  std::atomic<bool> threw{false};
  std::thread runner;
};

// Job 0 ends last, yet is stored first; the rest as they end; never more fits than allowed at
// once, and that many do run together.
TEST(LearnFits, TheFirstJobIsStoredFirstAndTheOthersAsTheyEnd) {
  Gate gate(5);
  Build build(gate, 5, 3);
  ASSERT_TRUE(gate.waitForStarts(3));
  EXPECT_EQ(gate.started(), (std::vector<int>{0, 1, 2}));
  gate.release(2);
  ASSERT_TRUE(gate.waitForStarts(4));
  gate.release(1);
  ASSERT_TRUE(gate.waitForStarts(5));
  gate.release(4);
  gate.release(3);
  // Nothing is stored before job 0.
  EXPECT_TRUE(build.storedJobs().empty());
  gate.release(0);
  build.join();
  EXPECT_FALSE(build.threw.load());
  const std::vector<int> stored = build.storedJobs();
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored[0], 0);
  EXPECT_EQ(build.storedTags, stored) << "each block is stored in its own job's place";
  EXPECT_EQ(gate.started(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(gate.maxRunning(), 3);
}

// After job 0 is stored, a later block is stored while the fits beside it still run.
TEST(LearnFits, ABlockIsStoredAsSoonAsItsFitEnds) {
  Gate gate(3);
  Build build(gate, 3, 3);
  ASSERT_TRUE(gate.waitForStarts(3));
  gate.release(0);
  gate.release(2);
  ASSERT_TRUE(test::waitUntil([&] { return build.storedJobs().size() == 2; }, kLongWait));
  EXPECT_EQ(build.storedJobs(), (std::vector<int>{0, 2}));
  gate.release(1);
  build.join();
  EXPECT_EQ(build.storedJobs(), (std::vector<int>{0, 2, 1}));
}

// A cancel starts no further job; the fits that run end and are stored.
TEST(LearnFits, ACancelStartsNoFurtherJob) {
  Gate gate(5);
  Build build(gate, 5, 2);
  ASSERT_TRUE(gate.waitForStarts(2));
  build.cancel = true;
  gate.release(1);
  gate.release(0);
  build.join();
  EXPECT_EQ(gate.started(), (std::vector<int>{0, 1}));
  EXPECT_EQ(build.storedJobs(), (std::vector<int>{0, 1}));
}

// A store that asks for no more ends the storing; the fits that run still end.
TEST(LearnFits, AStoreThatRefusesEndsTheBuild) {
  Gate gate(4);
  Build build(gate, 4, 2);
  build.storeLimit = 1;
  ASSERT_TRUE(gate.waitForStarts(2));
  gate.releaseAll();
  build.join();
  EXPECT_EQ(build.storedJobs(), (std::vector<int>{0}));
}

// A fit that runs out of memory: the others that run are stored, job 0 first, and the throw
// reaches the caller once they have ended. When it is job 0, nothing is stored.
TEST(LearnFits, AThrowingFitEndsTheBuildAfterTheOthers) {
  {
    Gate gate(5);
    gate.throwing = 1;
    Build build(gate, 5, 2);
    ASSERT_TRUE(gate.waitForStarts(2));
    gate.releaseAll();
    build.join();
    EXPECT_TRUE(build.threw.load());
    const std::vector<int> stored = build.storedJobs();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0], 0);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), 1), 0);
  }
  {
    Gate gate(5);
    gate.throwing = 0;
    Build build(gate, 5, 2);
    ASSERT_TRUE(gate.waitForStarts(1));
    gate.releaseAll();
    build.join();
    EXPECT_TRUE(build.threw.load());
    EXPECT_TRUE(build.storedJobs().empty());
  }
}

// One at a time: every fit on the caller's thread, each stored before the next starts.
TEST(LearnFits, OneAtATimeRunsOnTheCallersThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> order;
  LearnFitCalls calls;
  calls.fit = [&](int job, chain::Settings& block) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(job);
    block[1] = static_cast<float>(job);
  };
  calls.mayStart = [] { return true; };
  calls.store = [&](int job, const chain::Settings& block) {
    EXPECT_EQ(block[1], static_cast<float>(job));
    order.push_back(100 + job);
    return true;
  };
  runLearnFits(3, 1, calls);
  EXPECT_EQ(order, (std::vector<int>{0, 100, 1, 101, 2, 102}));
}

TEST(LearnFits, FitsAtOnceKeepsToTheJobsAndTheMemory) {
  EXPECT_EQ(fitsAtOnce(4, 10, 48000), 4);
  EXPECT_EQ(fitsAtOnce(16, 5, 48000), 5);
  EXPECT_GE(fitsAtOnce(0, 10, 48000), 1);
  // A take so long that one fit alone passes the budget still gets its fit.
  EXPECT_EQ(fitsAtOnce(8, 10, 1ull << 40), 1);
  // The budget bounds a long take's fits whatever the cores.
  const std::uint64_t take90s = 90 * 48000;
  EXPECT_LT(fitsAtOnce(64, 64, take90s), 64);
  EXPECT_LT(fitsAtOnce(64, 64, take90s * 4), fitsAtOnce(64, 64, take90s));
}

}  // namespace
}  // namespace zd::fit
