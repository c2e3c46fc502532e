#pragma once
// The master tests' allocation counter: this executable's global operator new counts every
// allocation made while `counting` is set (master_allocation_counting.cpp replaces the operators).
#include <atomic>

namespace masteralloc {

extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

}  // namespace masteralloc
