/*
 * Keeps one process-wide arena and its requested thread count behind a single mutex.
 * setPrepareThreads only stores the count and drops the arena; the next prepareArena call builds
 * one to match and hands out shared ownership.
 */
#include "zuzo/prepare/PrepareThreads.hpp"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zd::prep {
namespace {

// The two statics below are read and written only while this is held.
std::mutex& arenaMutex() {
  static std::mutex m;
  return m;
}

int& requestedThreads() {
  static int threads = 0;
  return threads;
}

std::shared_ptr<oneapi::tbb::task_arena>& currentArena() {
  static std::shared_ptr<oneapi::tbb::task_arena> arena;
  return arena;
}

}  // namespace

void mapLargeBuffers() noexcept {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, kMappedFromBytes); });
#endif
}

void setPrepareThreads(int threads) {
  const std::lock_guard<std::mutex> lock(arenaMutex());
  if (threads < 0) threads = 0;
  // An unchanged count keeps the arena that is already built.
  if (threads == requestedThreads() && currentArena()) return;
  requestedThreads() = threads;
  currentArena().reset();
}

int prepareThreads() noexcept {
  const std::lock_guard<std::mutex> lock(arenaMutex());
  return requestedThreads() > 0 ? requestedThreads() : oneapi::tbb::info::default_concurrency();
}

std::shared_ptr<oneapi::tbb::task_arena> prepareArena() {
  const std::lock_guard<std::mutex> lock(arenaMutex());
  std::shared_ptr<oneapi::tbb::task_arena>& arena = currentArena();
  if (!arena) {
    // Comes before the arena is made, so the threshold is set before any work inside it allocates.
    mapLargeBuffers();
    const int threads = requestedThreads() > 0 ? requestedThreads() : oneapi::tbb::task_arena::automatic;
    arena = std::make_shared<oneapi::tbb::task_arena>(threads);
  }
  return arena;
}

}  // namespace zd::prep
