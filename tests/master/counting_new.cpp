// The global allocation functions of the master test executable: malloc and free, with a
// count of the opening thread's allocations while a CountedAllocations or FailingAllocation
// scope is open (and, in the latter, one allocation that fails).
#include <cstdlib>
#include <new>

#include "CountingNew.hpp"

namespace mastertest {
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationCount{0};
std::atomic<long> failingAllocation{0};
}  // namespace mastertest

namespace {
// Internal and constant-initialised, so that reading it inside operator new needs no
// thread-local wrapper call.
thread_local bool countingThread = false;
}  // namespace

namespace mastertest {
void countOnThisThread(bool on) noexcept { countingThread = on; }
}  // namespace mastertest

namespace {
void* counted(std::size_t size) noexcept {
  if (countingThread && mastertest::countingAllocations.load(std::memory_order_relaxed)) {
    const long n = mastertest::allocationCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n == mastertest::failingAllocation.load(std::memory_order_relaxed)) return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// noinline keeps the compiler from pairing a call it can see with one it cannot (the
// sanitizers then see every new matched by its delete).
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
