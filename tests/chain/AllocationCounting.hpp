#pragma once
// The chain tests' allocation counter: this executable's global operator new counts every
// allocation made while `counting` is set (allocation_counting.cpp replaces the operators).
#include <atomic>

namespace alloccount {

extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

}  // namespace alloccount
