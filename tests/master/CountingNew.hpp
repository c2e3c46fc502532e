#pragma once
// The master tests' global operator new (counting_new.cpp) counts the allocations made
// while a scope is open. One per executable: tests that need it share this one.
#include <atomic>

namespace mastertest {

extern std::atomic<bool> countingAllocations;
extern std::atomic<long> allocationCount;

// Counts allocations for its lifetime; the count starts at 0.
class CountedAllocations {
 public:
  CountedAllocations() {
    allocationCount.store(0);
    countingAllocations.store(true);
  }
  ~CountedAllocations() { countingAllocations.store(false); }
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;
  long count() const { return allocationCount.load(); }
};

}  // namespace mastertest
