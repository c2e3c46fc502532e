#pragma once
// Splitting one job's work over the threads of the arena it runs in (the preparation's,
// zuzo/prepare/PrepareThreads.hpp): calls side by side, frame-wise work in fixed chunks,
// and chains of stages that run on in order as a pipeline over fixed chunks. No split
// depends on the number of threads, so a job gives the same bits on one core or many, as
// long as each call or chunk writes only what it alone writes.
//
// Every call and chunk runs with denormals flushed, as the preparation does on its own
// thread, so it gives the same bits on whichever thread it lands.
//
// Under the thread sanitizer the work gets threads of its own instead: the task library
// comes built without the sanitizer, so its hand-over of work between threads is out of
// the sanitizer's sight, while a thread's start and join are not. The calls, the chunks
// and what they share are the same either way, so the sanitizer checks what they do to
// each other.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>
#if defined(__SANITIZE_THREAD__)
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>
#else
#include <oneapi/tbb/task_group.h>
#endif

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include "analysis/FrameSplit.hpp"
#include "dsp/DenormalGuard.hpp"

namespace zd::prep {

// Runs the calls side by side in the arena the caller is in; returns when all are done.
// Each call must only read what the others read and write what it alone writes.
//
// Under the thread sanitizer each call but the first gets a thread of its own.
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
  const auto runFirst = [&](auto& call) {
    if (!first) return;
    first = false;
    call();
  };
  // A thread that cannot be started (its state is allocated) or a first call that throws
  // leaves the started threads to finish before the exception goes on, as parallel_invoke
  // waits for its calls; a joinable thread destroyed would end the program instead.
  try {
    (start(calls), ...);
    first = true;
    (runFirst(calls), ...);
  } catch (...) {
    for (std::thread& t : threads) t.join();
    throw;
  }
  for (std::thread& t : threads) t.join();
#else
  oneapi::tbb::parallel_invoke([&calls] {
    const DenormalGuard denormals;
    calls();
  }...);
#endif
}

// Runs chunk(begin, end) over [0, count) in chunks of `size` items ([0, size), [size,
// 2 size), ...), side by side in the arena the caller is in; returns when all are done.
// The chunks are the same whatever the number of threads; each must write only its own
// items and keep its own scratch.
template <class Chunk>
void forEachChunk(std::int64_t count, std::int64_t size, Chunk&& chunk) {
  if (count <= 0) return;
  size = std::max<std::int64_t>(size, 1);
  const std::int64_t chunks = (count + size - 1) / size;
  const auto runChunk = [&](std::int64_t c) {
    const DenormalGuard denormals;
    chunk(c * size, std::min(count, (c + 1) * size));
  };
#if defined(__SANITIZE_THREAD__)
  const std::int64_t lanes = std::min<std::int64_t>(chunks, 3);
  std::vector<std::thread> threads;
  for (std::int64_t lane = 1; lane < lanes; ++lane) {
    threads.emplace_back([&, lane] {
      for (std::int64_t c = lane; c < chunks; c += lanes) runChunk(c);
    });
  }
  for (std::int64_t c = 0; c < chunks; c += lanes) runChunk(c);
  for (std::thread& t : threads) t.join();
#else
  oneapi::tbb::parallel_for(
      oneapi::tbb::blocked_range<std::int64_t>(0, chunks, 1),
      [&](const oneapi::tbb::blocked_range<std::int64_t>& r) {
        for (std::int64_t c = r.begin(); c < r.end(); ++c) runChunk(c);
      },
      oneapi::tbb::simple_partitioner());
#endif
}

// Runs stage(s, begin, end) for every stage s of [0, stages) over [0, count) in chunks of
// `size` items, as a pipeline: each stage takes the chunks in order, one after another,
// and takes a chunk only once the stage before it is done with it, so stage s + 1 can work
// on one chunk while stage s works on the next. A chain of filters that each run on in
// order from their own state (recursive filters, one a stage) gives the same bits as one
// whole pass of each after the other, whatever the chunks and the number of threads: a
// stage sees its whole input in order, and when it starts on chunk c every chunk up to c
// is done by all stages before it.
//
// Under the thread sanitizer each stage gets a thread of its own, handing the chunks on.
template <class Stage>
void pipelineInChunks(std::int64_t count, std::int64_t size, int stages, Stage&& stage) {
  if (count <= 0 || stages <= 0) return;
  size = std::max<std::int64_t>(size, 1);
  const std::int64_t chunks = (count + size - 1) / size;
  const auto runChunk = [&](int s, std::int64_t c) {
    const DenormalGuard denormals;
    stage(s, c * size, std::min(count, (c + 1) * size));
  };
#if defined(__SANITIZE_THREAD__)
  std::mutex m;
  std::condition_variable moved;
  std::vector<std::int64_t> done(static_cast<std::size_t>(stages), 0);  // chunks each stage finished
  const auto lane = [&](int s) {
    for (std::int64_t c = 0; c < chunks; ++c) {
      if (s > 0) {
        std::unique_lock<std::mutex> lock(m);
        moved.wait(lock, [&] { return done[static_cast<std::size_t>(s - 1)] > c; });
      }
      runChunk(s, c);
      {
        const std::lock_guard<std::mutex> lock(m);
        done[static_cast<std::size_t>(s)] = c + 1;
      }
      moved.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (int s = 1; s < stages; ++s) threads.emplace_back(lane, s);
  lane(0);
  for (std::thread& t : threads) t.join();
#else
  std::int64_t next = 0;
  oneapi::tbb::filter<void, std::int64_t> chain = oneapi::tbb::make_filter<void, std::int64_t>(
      oneapi::tbb::filter_mode::serial_in_order, [&](oneapi::tbb::flow_control& flow) -> std::int64_t {
        if (next >= chunks) {
          flow.stop();
          return 0;
        }
        return next++;
      });
  for (int s = 0; s < stages; ++s) {
    chain = chain & oneapi::tbb::make_filter<std::int64_t, std::int64_t>(oneapi::tbb::filter_mode::serial_in_order,
                                                                        [&runChunk, s](std::int64_t c) {
                                                                          runChunk(s, c);
                                                                          return c;
                                                                        });
  }
  oneapi::tbb::parallel_pipeline(static_cast<std::size_t>(stages) + 1,
                                 chain & oneapi::tbb::make_filter<std::int64_t, void>(
                                             oneapi::tbb::filter_mode::serial_in_order, [](std::int64_t) {}));
#endif
}

// Calls started to run beside the caller's own work, on the threads of the arena the caller
// is in, each in the floating-point mode of the thread that started it; wait() (and the
// destructor) returns when all have ended, wait() passing on the first exception. The
// caller's own split work should run isolated (oneapi::tbb::this_task_arena::isolate): a
// thread of it waiting there for its chunks would otherwise take up a call started here and
// hold the caller's work back for the whole call. Each call must only read what the caller's
// work leaves alone and write what it alone writes.
//
// Under the thread sanitizer each call gets a thread of its own.
class WorkBeside {
 public:
  WorkBeside() = default;
  WorkBeside(const WorkBeside&) = delete;
  WorkBeside& operator=(const WorkBeside&) = delete;
  ~WorkBeside() noexcept {
    try {
      wait();
    } catch (...) {
      // The owner is going away without the results; what went wrong goes with them.
    }
  }

  template <class Call>
  void start(Call call) {
    const unsigned mode = floatMode();
#if defined(__SANITIZE_THREAD__)
    std::exception_ptr& error = errors_.emplace_back();
    threads_.emplace_back([call = std::move(call), mode, &error] {
      const FloatModeGuard guard(mode);
      try {
        call();
      } catch (...) {
        error = std::current_exception();
      }
    });
#else
    group_.run([call = std::move(call), mode] {
      const FloatModeGuard guard(mode);
      call();
    });
#endif
  }

  void wait() {
#if defined(__SANITIZE_THREAD__)
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    std::exception_ptr first;
    for (std::exception_ptr& e : errors_) {
      if (e && !first) first = e;
    }
    errors_.clear();
    if (first) std::rethrow_exception(first);
#else
    group_.wait();
#endif
  }

 private:
#if defined(__SANITIZE_THREAD__)
  std::list<std::exception_ptr> errors_;  // a list: each thread holds its own slot's address
  std::vector<std::thread> threads_;
#else
  oneapi::tbb::task_group group_;
#endif
};

// forEachChunk as the analysis takes a split (analysis/FrameSplit.hpp).
inline const analysis::FrameSplit& chunkSplit() {
  static const analysis::FrameSplit split = [](std::int64_t count, std::int64_t chunk,
                                               const analysis::FrameWork& work) { forEachChunk(count, chunk, work); };
  return split;
}

// Whether the arena the caller is in has more than one thread. Only for choosing how to
// lay work out (several recursions in one loop, or one a stage side by side), never for
// what is computed, so the bits never depend on it.
inline bool severalThreadsHere() {
#if defined(__SANITIZE_THREAD__)
  return true;  // the stages get threads of their own
#else
  return oneapi::tbb::this_task_arena::max_concurrency() > 1;
#endif
}

}  // namespace zd::prep
