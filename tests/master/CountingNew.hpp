#pragma once
// The master tests' global operator new (counting_new.cpp) counts the allocations made
// while a scope is open, on the thread that opened it. One per executable: tests that need
// it share this one.
//
// Only the opening thread's allocations count: the master's renders run chunks on the task
// library's worker threads, whose own bookkeeping allocates at moments no test controls (a
// worker joining the arena late on a loaded machine), and a failure injected there ends the
// process inside the library instead of reaching the caller.
#include <atomic>

namespace mastertest {

extern std::atomic<bool> countingAllocations;
extern std::atomic<long> allocationCount;
// The counted allocation (1 = the first) that fails; 0 = none.
extern std::atomic<long> failingAllocation;
// Marks the calling thread as the one whose allocations count (the scopes call it).
void countOnThisThread(bool on) noexcept;

// Counts allocations for its lifetime; the count starts at 0.
class CountedAllocations {
 public:
  CountedAllocations() {
    allocationCount.store(0);
    countOnThisThread(true);
    countingAllocations.store(true);
  }
  ~CountedAllocations() {
    countingAllocations.store(false);
    countOnThisThread(false);
  }
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;
  long count() const { return allocationCount.load(); }
};

// For its lifetime the nth allocation fails: std::bad_alloc from the throwing forms, null from
// the nothrow ones. Nothing inside the scope may lean on the allocator working (no test
// assertions there).
class FailingAllocation {
 public:
  explicit FailingAllocation(long n) {
    allocationCount.store(0);
    failingAllocation.store(n);
    countOnThisThread(true);
    countingAllocations.store(true);
  }
  ~FailingAllocation() {
    countingAllocations.store(false);
    failingAllocation.store(0);
    countOnThisThread(false);
  }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  long count() const { return allocationCount.load(); }
};

}  // namespace mastertest
