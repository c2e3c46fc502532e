#pragma once
// The threads of the preparation: one oneTBB arena that every prepareTake call runs in, so
// that independent analyses of one stage run side by side. The work split never depends on
// how many threads there are, so the result is the same bit for bit on one core or many.
//
// Threads: the arena serves the preparation job alone (the Vora worker, and the runs of
// the tool, tests and benchmarks); the audio and UI threads never enter it. Its worker
// threads are started once by oneTBB and kept, never per stage call.
#include <memory>
#include <utility>
#if defined(__SANITIZE_THREAD__)
#include <thread>
#include <vector>
#endif

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "dsp/DenormalGuard.hpp"

namespace zd::prep {

// The thread count of the preparation's arena: 0 (the default) for all cores. A run
// already inside the arena keeps the arena it started with.
void setPrepareThreads(int threads);
int prepareThreads() noexcept;

// The arena a preparation runs in, shared so that a change of the count does not pull it
// from under a running call.
std::shared_ptr<oneapi::tbb::task_arena> prepareArena();

// Runs the calls side by side in the arena the caller is in; returns when all are done.
// Each call must only read what the others read and write what it alone writes. Every
// call runs with denormals flushed, as the preparation does on its own thread, so a call
// gives the same bits on whichever thread it lands.
//
// Under the thread sanitizer each call but the first gets a thread of its own instead:
// the task library comes built without the sanitizer, so its hand-over of work between
// threads is out of the sanitizer's sight, while a thread's start and join are not. The
// calls and what they share are the same either way, so the sanitizer checks what the
// calls do to each other.
template <class... Calls>
void sideBySide(Calls&&... calls) {
#if defined(__SANITIZE_THREAD__)
  std::vector<std::thread> threads;
  bool first = true;
  const auto start = [&](auto& call) {
    if (first) {
      first = false;
      return;
    }
    threads.emplace_back([&call] {
      const DenormalGuard denormals;
      call();
    });
  };
  (start(calls), ...);
  first = true;
  const auto runFirst = [&](auto& call) {
    if (!first) return;
    first = false;
    call();
  };
  (runFirst(calls), ...);
  for (std::thread& t : threads) t.join();
#else
  oneapi::tbb::parallel_invoke([&calls] {
    const DenormalGuard denormals;
    calls();
  }...);
#endif
}

}  // namespace zd::prep
