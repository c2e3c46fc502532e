#pragma once
// The allocation counter of the test executables that link zd_alloccount: their global
// operator new counts every allocation made while `counting` is set (AllocationCounting.cpp
// replaces the operators; an executable that links it defines no operator new of its own).
#include <atomic>

namespace alloccount {

extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

}  // namespace alloccount
