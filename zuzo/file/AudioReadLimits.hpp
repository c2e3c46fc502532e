#pragma once
// The sizes the file reader works with, shared by the reader and its file image.
#include <cstddef>
#include <cstdint>

namespace zd {

// Sizes the reader works with. Callers keep the defaults; tests shrink them.
struct AudioReadLimits {
  std::uint64_t maxFileBytes = 2097152000;  // larger files are refused before any allocation
  std::size_t pieceBytes = 4194304;         // the file is read in pieces of this size
};

}  // namespace zd
