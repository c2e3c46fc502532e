#pragma once
// Jobs that must run on the main thread between two frames (native panels, which run
// modally and must never interleave with a frame). Any thread may post; only the main
// thread runs the queue.
#include <deque>
#include <functional>
#include <mutex>

namespace DISTRHO {

class MainLoopQueue {
 public:
  void post(std::function<void()> job);
  // Runs the jobs that were queued when the call began, oldest first; a job posted while
  // they run waits for the next call. Returns how many ran.
  int runPending();
  // Drops every queued job without running it (their captures are destroyed).
  void clear();
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace DISTRHO
