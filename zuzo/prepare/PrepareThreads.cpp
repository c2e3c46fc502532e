#include "zuzo/prepare/PrepareThreads.hpp"

#include <mutex>

namespace zd::prep {
namespace {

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

void setPrepareThreads(int threads) {
  const std::lock_guard<std::mutex> lock(arenaMutex());
  if (threads < 0) threads = 0;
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
    const int threads = requestedThreads() > 0 ? requestedThreads() : oneapi::tbb::task_arena::automatic;
    arena = std::make_shared<oneapi::tbb::task_arena>(threads);
  }
  return arena;
}

}  // namespace zd::prep
