#pragma once
// The threads of the preparation: one oneTBB arena that every prepareTake call runs in, so
// that its stages split their work (zuzo/measure/WorkSplit.hpp) over the arena's threads.
// The split never depends on how many threads there are, so the result is the same bit
// for bit on one core or many.
//
// Threads: the arena serves the preparation job alone (the Vora worker, and the runs of
// the tool, tests and benchmarks); the audio and UI threads never enter it. Its worker
// threads are started once by oneTBB and kept, never per stage call.
#include <memory>

#include <oneapi/tbb/task_arena.h>

#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

// The thread count of the preparation's arena: 0 (the default) for all cores. A run
// already inside the arena keeps the arena it started with.
void setPrepareThreads(int threads);
int prepareThreads() noexcept;

// The arena a preparation runs in, shared so that a change of the count does not pull it
// from under a running call.
std::shared_ptr<oneapi::tbb::task_arena> prepareArena();

}  // namespace zd::prep
