#pragma once
// The threads of the preparation: one oneTBB arena that every prepareTake call runs in, so
// that its stages split their work (zuzo/measure/WorkSplit.hpp) over the arena's threads.
// The split never depends on how many threads there are, so the result is the same bit
// for bit on one core or many.
//
// Threads: the arena serves the preparation job (the Vora worker, and the runs of the
// tool, tests and benchmarks) and the chain fits of a learn build, which split their work the
// same way, so that all of them together use no more threads than the arena has; the audio
// and UI threads never enter it. Its worker threads are started once by oneTBB and kept,
// never per stage call.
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

// Buffers of this size and over are mapped for themselves and given back when freed.
inline constexpr int kMappedFromBytes = 4 << 20;
// Once per process, before the first analysis or preparation: the C library's allocator
// would otherwise raise its mapping threshold to the size of each large buffer freed, up
// to 32 MB, after which the stages' per-point curves (a few MB to a few tens of MB on a long
// take) come from the heaps of the threads that made them and stay resident after they are
// freed, one heap a thread; the peak and the memory kept after a preparation grew by that.
void mapLargeBuffers() noexcept;

}  // namespace zd::prep
