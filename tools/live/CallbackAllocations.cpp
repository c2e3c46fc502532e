/*
 * Replaces the global allocation functions with malloc-backed ones that add to one process-wide
 * count while the calling thread is marked. The mark is thread-local, so allocations made by
 * unmarked threads in the meantime leave the count alone. Nothing here resets it.
 */
#include "tools/live/CallbackAllocations.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool tlOnCallback = false;
std::atomic<long> counted{0};
}  // namespace

namespace zd::live {

void markCallbackThread(bool onCallback) noexcept { tlOnCallback = onCallback; }

long callbackAllocations() noexcept { return counted.load(); }

}  // namespace zd::live

[[gnu::noinline]] void* operator new(std::size_t size) {
  if (tlOnCallback) counted.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would pass for out of memory here, so an empty request asks
  // for one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Forwarding to the scalar form counts an array once.
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (tlOnCallback) counted.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
