// The master file job's start request and the life of its worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "master/FileJob.hpp"
#include "tests/master/FileJobTestAccess.hpp"

namespace {

using zd::master::FileJob;
using Access = zd::master::FileJobTestAccess;

std::thread::id workerId(const FileJob& job) { return Access::workerId(job); }

TEST(MasterFileJobThread, StartSetsTheLoadCommandAndStartsOneWorker) {
  FileJob job;
  EXPECT_EQ(workerId(job), std::thread::id()) << "no worker before the first start";
  // Plants an unload request and a notice first, so the checks below show that start() cleared
  // them rather than found them empty.
  Access::setUnloadRequested(job, true);
  Access::editStatus(job, [](FileJob::Status& s) {
    s.noticeText = "an old notice";
    s.noticeName = "old.wav";
    s.noticeCount = 3;
  });

  job.start("/songs/first.wav");
  const std::thread::id first = workerId(job);
  EXPECT_NE(first, std::thread::id());
  job.start("/songs/second.wav");
  EXPECT_EQ(workerId(job), first) << "a second start reuses the worker";

  // Both starts came before this read, and loadPath holds the later one: a new start replaces the
  // path instead of queueing behind it.
  const Access::Requests requests = Access::requests(job);
  EXPECT_TRUE(requests.load);
  EXPECT_FALSE(requests.unload) << "a load supersedes a waiting unload";
  EXPECT_EQ(requests.loadPath, "/songs/second.wav");
  const FileJob::Status status = job.statusCopy();
  EXPECT_TRUE(status.noticeText.empty());
  EXPECT_TRUE(status.noticeName.empty());
  EXPECT_EQ(status.noticeCount, 3) << "clearing a notice does not count";
  EXPECT_TRUE(Access::newRequest(job)) << "a running step must see that a newer request waits";
  EXPECT_EQ(status.state, FileJob::State::None);
  EXPECT_TRUE(status.error.empty());
  EXPECT_FALSE(Access::workerEnded(job));
}

TEST(MasterFileJobThread, StartsFromManyThreadsShareOneWorker) {
  FileJob job;
  constexpr int kThreads = 8;
  // The threads count themselves in and spin until all eight have arrived, so the start() calls
  // contend instead of following the order of thread creation.
  std::atomic<int> ready{0};
  std::vector<std::thread::id> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      job.start("/songs/" + std::to_string(t) + ".wav");
      // Each thread writes its own slot of a vector sized beforehand, so no lock is needed; join()
      // makes the writes visible here.
      seen[static_cast<size_t>(t)] = workerId(job);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(std::set<std::thread::id>(seen.begin(), seen.end()).size(), 1u);
  const Access::Requests requests = Access::requests(job);
  // Which thread's path wins is not fixed, so just the prefix is checked: rfind from position 0
  // matches at the start or not at all.
  EXPECT_EQ(requests.loadPath.rfind("/songs/", 0), 0u);
  EXPECT_TRUE(requests.load);
}

// The destructor wakes the worker and joins it; a job that never started has nothing to join.
TEST(MasterFileJobThread, DestructorJoinsTheWorker) {
  for (const bool started : {false, true}) {
    auto job = std::make_unique<FileJob>();
    if (started) job->start("/songs/song.wav");
    // The destructor runs on another thread so that wait_for can time it; a join still blocked
    // after ten seconds fails the expectation.
    std::future<void> destroyed = std::async(std::launch::async, [&job] { job.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "started " << started;
    destroyed.get();
  }
}

}  // namespace
