#pragma once
// The program's heap high-water mark, counted by the global operator new and delete that
// HeapPeak.cpp replaces (malloc's usable size of each block). Aligned new is not counted. A
// program gets the meter by calling one of these, which links the replacement in.
#include <cstddef>

namespace zd::learntool {

// Bytes held at the highest point since the start or the last reset.
std::size_t heapPeakBytes() noexcept;

// Starts a new high-water mark from what is held now.
void resetHeapPeak() noexcept;

}  // namespace zd::learntool
