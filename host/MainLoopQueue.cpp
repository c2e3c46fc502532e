/*
 * Carries jobs from posting threads to the running one through a deque guarded by a mutex.
 */
#include "host/MainLoopQueue.hpp"

#include <utility>

namespace DISTRHO {

void MainLoopQueue::post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(std::move(job));
}

int MainLoopQueue::runPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The jobs run unlocked, so one may post without deadlock.
    batch.swap(jobs_);
  }
  int count = 0;
  for (std::function<void()>& job : batch) {
    if (job) job();
    ++count;
  }
  return count;
}

void MainLoopQueue::clear() {
  // Declared before the lock, so captures are destroyed after unlocking.
  std::deque<std::function<void()>> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(jobs_);
}

bool MainLoopQueue::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.empty();
}

}  // namespace DISTRHO
