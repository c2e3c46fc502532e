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

namespace {

using zd::master::FileJob;

std::thread::id workerId(FileJob& job) {
  std::lock_guard<std::mutex> lock(job.mutex);
  return job.worker.get_id();
}

TEST(master_file_job_thread, StartSetsTheLoadCommandAndStartsOneWorker) {
  FileJob job;
  EXPECT_EQ(workerId(job), std::thread::id()) << "no worker before the first start";
  {
    std::lock_guard<std::mutex> lock(job.mutex);
    job.unload = 1;
    job.status.noticeText = "an old notice";
    job.status.noticeName = "old.wav";
    job.status.noticeCount = 3;
  }

  job.start("/songs/first.wav");
  const std::thread::id first = workerId(job);
  EXPECT_NE(first, std::thread::id());
  job.start("/songs/second.wav");
  EXPECT_EQ(workerId(job), first) << "a second start reuses the worker";

  std::lock_guard<std::mutex> lock(job.mutex);
  EXPECT_EQ(job.load, 1);
  EXPECT_EQ(job.unload, 0) << "a load supersedes a waiting unload";
  EXPECT_EQ(job.loadPath, "/songs/second.wav");
  EXPECT_TRUE(job.status.noticeText.empty());
  EXPECT_TRUE(job.status.noticeName.empty());
  EXPECT_EQ(job.status.noticeCount, 3) << "clearing a notice does not count";
  EXPECT_TRUE(job.newRequest.load()) << "a running step must see that a newer request waits";
  EXPECT_EQ(job.status.state, 0);
  EXPECT_TRUE(job.status.error.empty());
  EXPECT_FALSE(job.workerEnded.load());
}

TEST(master_file_job_thread, StartsFromManyThreadsShareOneWorker) {
  FileJob job;
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<std::thread::id> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      job.start("/songs/" + std::to_string(t) + ".wav");
      seen[static_cast<size_t>(t)] = workerId(job);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(std::set<std::thread::id>(seen.begin(), seen.end()).size(), 1u);
  std::lock_guard<std::mutex> lock(job.mutex);
  EXPECT_EQ(job.loadPath.rfind("/songs/", 0), 0u);
  EXPECT_EQ(job.load, 1);
}

// The destructor wakes the worker and joins it; a job that never started has nothing to join.
TEST(master_file_job_thread, DestructorJoinsTheWorker) {
  for (const bool started : {false, true}) {
    auto job = std::make_unique<FileJob>();
    if (started) job->start("/songs/song.wav");
    std::future<void> destroyed = std::async(std::launch::async, [&job] { job.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "started " << started;
    destroyed.get();
  }
}

}  // namespace
