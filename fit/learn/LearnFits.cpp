#include "fit/learn/LearnFits.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include "zuzo/prepare/PrepareThreads.hpp"

namespace zd::fit {

namespace {

// What the fits of one build may hold at once beside the plug-in's own memory (about 150 MiB
// with a 90 s take), and what one fit holds per sample of the take at its peak (its working
// copies of the take, the stage renders and the measures' curves, with the trials it runs side
// by side: the de-esser's three simulations, the compressor's render beside its two make-up
// trials): about 200 MiB for a 90 s take at 48 kHz. Three such fits at once keep the whole
// under 800 MB (752 MiB measured at the peak).
constexpr std::uint64_t kFitsBudgetBytes = 600ull << 20;
constexpr std::uint64_t kFitBytesPerSample = 48;

// The fits after the first run this much nicer than the first: on a busy machine the first
// chain, the one the user hears, comes about as soon as it would alone; on idle cores the
// others run at full speed all the same.
constexpr int kLaterFitsNicer = 10;

// Lowers the calling thread's priority by kLaterFitsNicer, once (it cannot be raised again).
void yieldToTheFirstFit(bool& yielded) noexcept {
  if (yielded) return;
  yielded = true;
#if defined(__linux__)
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(nice + kLaterFitsNicer, 19));
#endif
}

// Runs one fit in the arena of the process's side-by-side work, so that the work a fit splits
// shares one pool of threads with the other fits and with a preparation: however many fits
// run at once, the threads stay bounded by the cores. Isolated, a fit's thread that waits for
// its own split work takes up only that work, never a long piece of another fit's.
void fitInArena(const LearnFitCalls& calls, int job, chain::Settings& block) {
  prep::prepareArena()->execute(
      [&] { oneapi::tbb::this_task_arena::isolate([&] { calls.fit(job, block); }); });
}

enum class JobState : unsigned char { waiting, running, done, failed };

// What the fit threads and the caller's thread share, under `mutex`.
struct Board {
  explicit Board(int count) : blocks(static_cast<size_t>(count)), states(static_cast<size_t>(count)) {}

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<chain::Settings> blocks;
  std::vector<JobState> states;
  int next = 0;          // the next job to start
  int fitThreads = 0;    // fit threads that have not ended yet
  bool startMore = true;
  std::exception_ptr error;
};

void fitThread(Board& board, const LearnFitCalls& calls) {
  bool yielded = false;
  std::unique_lock<std::mutex> lock(board.mutex);
  for (;;) {
    if (!board.startMore || board.next >= static_cast<int>(board.states.size()) || !calls.mayStart()) break;
    const int job = board.next++;
    board.states[static_cast<size_t>(job)] = JobState::running;
    lock.unlock();
    if (job > 0) yieldToTheFirstFit(yielded);
    chain::Settings block;
    std::exception_ptr error;
    try {
      fitInArena(calls, job, block);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error) {
      board.states[static_cast<size_t>(job)] = JobState::failed;
      board.startMore = false;
      if (!board.error) board.error = error;
    } else {
      board.blocks[static_cast<size_t>(job)] = block;
      board.states[static_cast<size_t>(job)] = JobState::done;
    }
    board.changed.notify_all();
  }
  --board.fitThreads;
  board.changed.notify_all();
}

// The job whose block is stored next: job 0 until it is stored, then the first finished one.
// -1 when none is ready; -2 when none ever will be (job 0 failed).
int nextToStore(const Board& board, const std::vector<bool>& stored) {
  if (!stored[0]) {
    if (board.states[0] == JobState::failed) return -2;
    return board.states[0] == JobState::done ? 0 : -1;
  }
  for (size_t i = 1; i < board.states.size(); ++i) {
    if (!stored[i] && board.states[i] == JobState::done) return static_cast<int>(i);
  }
  return -1;
}

void runOneAtATime(int count, const LearnFitCalls& calls) {
  for (int job = 0; job < count; ++job) {
    if (!calls.mayStart()) break;
    chain::Settings block;
    fitInArena(calls, job, block);
    if (!calls.store(job, block)) break;
  }
}

}  // namespace

std::uint64_t fitWorkingBytes(std::uint64_t samples) noexcept { return samples * kFitBytesPerSample; }

int fitsAtOnce(int threads, int jobs, std::uint64_t samples) noexcept {
  if (threads <= 0) threads = oneapi::tbb::info::default_concurrency();
  const std::uint64_t perFit = std::max<std::uint64_t>(fitWorkingBytes(samples), 1);
  const auto byMemory = static_cast<int>(std::min<std::uint64_t>(kFitsBudgetBytes / perFit, 1u << 20));
  return std::max(1, std::min({threads, jobs, byMemory}));
}

void runLearnFits(int count, int atOnce, const LearnFitCalls& calls) {
  if (count <= 0) return;
  atOnce = std::min(atOnce, count);
  if (atOnce <= 1) {
    runOneAtATime(count, calls);
    return;
  }

  // Each fit thread's big buffers would otherwise stay resident in that thread's own heap
  // after the fit frees them; mapped for themselves, they go back as they are freed.
  prep::mapLargeBuffers();
  Board board(count);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(atOnce));
  for (int t = 0; t < atOnce; ++t) {
    try {
      const std::lock_guard<std::mutex> lock(board.mutex);
      threads.emplace_back(fitThread, std::ref(board), std::cref(calls));
      ++board.fitThreads;
    } catch (const std::system_error&) {
      // The threads that started carry the build; with none it cannot run.
      if (threads.empty()) throw;
      break;
    }
  }

  std::exception_ptr storeError;
  {
    std::vector<bool> stored(static_cast<size_t>(count), false);
    bool storing = true;
    std::unique_lock<std::mutex> lock(board.mutex);
    for (;;) {
      const int job = storing ? nextToStore(board, stored) : -2;
      if (job >= 0) {
        stored[static_cast<size_t>(job)] = true;
        const chain::Settings block = board.blocks[static_cast<size_t>(job)];
        lock.unlock();
        bool more = false;
        try {
          more = calls.store(job, block);
        } catch (...) {
          storeError = std::current_exception();
        }
        lock.lock();
        if (!more) {
          storing = false;
          board.startMore = false;
        }
        continue;
      }
      if (job == -2) storing = false;
      if (board.fitThreads == 0) break;
      board.changed.wait(lock);
    }
  }
  for (std::thread& t : threads) t.join();
  if (storeError) std::rethrow_exception(storeError);
  if (board.error) std::rethrow_exception(board.error);
}

}  // namespace zd::fit
