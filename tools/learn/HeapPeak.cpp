/*
 * Counts the program's live heap bytes by replacing the global operator new and delete. The
 * replaced forms all go through take or give, which move one atomic total by malloc's usable size;
 * take also raises the peak.
 */
#include "tools/learn/HeapPeak.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace zd::learntool {
namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

void* take(std::size_t size) {
  // malloc may return null for 0 bytes, which would read as a failure, while operator new must
  // return a real pointer.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = held.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t high = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads high, so the loop also ends once another thread has stored a higher
  // peak.
  while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
  return p;
}

void give(void* p) noexcept {
  if (p == nullptr) return;
  // The size must be read before the block is freed, and matches what take added.
  held.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

std::size_t heapPeakBytes() noexcept { return peak.load(std::memory_order_relaxed); }

void resetHeapPeak() noexcept { peak.store(held.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace zd::learntool

void* operator new(std::size_t size) { return zd::learntool::take(size); }
void* operator new[](std::size_t size) { return zd::learntool::take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return zd::learntool::take(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return zd::learntool::take(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { zd::learntool::give(p); }
void operator delete[](void* p) noexcept { zd::learntool::give(p); }
void operator delete(void* p, std::size_t) noexcept { zd::learntool::give(p); }
void operator delete[](void* p, std::size_t) noexcept { zd::learntool::give(p); }
