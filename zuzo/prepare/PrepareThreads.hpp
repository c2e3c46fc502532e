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
template <class... Calls>
void sideBySide(Calls&&... calls) {
  oneapi::tbb::parallel_invoke([&calls] {
    const DenormalGuard denormals;
    calls();
  }...);
}

}  // namespace zd::prep
