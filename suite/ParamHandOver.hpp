#pragma once
// zd::suite::ParamHandOver: new rack configurations on their way from a control thread to the
// audio thread without a lock or an allocation.
//
// Three preallocated blocks: one the writer fills, one the reader applied last, and one in
// the slot between them. post() fills the writer's block and exchanges it into the slot
// (marked fresh); take() exchanges its own block for the slot's only when the slot is fresh.
// A block posted while an earlier one is still waiting replaces it, so the reader always
// gets the newest, and every posted block is either taken or replaced by a later one.
//
// Threads: post() belongs to one writer thread, take() to one reader (the audio thread).
// The slot is one atomic exchanged with sequentially consistent ordering; the block a thread
// holds is its own until it exchanges it away.
#include <atomic>
#include <cstdint>

#include "suite/ParamBlock.hpp"

namespace zd::suite {

class ParamHandOver {
 public:
  // Writer thread: hands a copy of `block` to the reader, tagged with `sequence` (for the
  // caller's bookkeeping, returned by take()).
  void post(const ParamBlock& block, uint64_t sequence) noexcept {
    blocks_[writing_] = block;
    sequences_[writing_] = sequence;
    writing_ = slot_.exchange(writing_ | kFresh) & kIndexMask;
  }

  // Audio thread: the newest block posted since the last take, or null. The block stays
  // valid until the next take().
  const ParamBlock* take(uint64_t* sequence = nullptr) noexcept {
    if ((slot_.load() & kFresh) == 0) return nullptr;
    reading_ = slot_.exchange(reading_) & kIndexMask;
    if (sequence != nullptr) *sequence = sequences_[reading_];
    return &blocks_[reading_];
  }

 private:
  static constexpr uint32_t kFresh = 4;
  static constexpr uint32_t kIndexMask = 3;

  ParamBlock blocks_[3];
  uint64_t sequences_[3] = {};
  uint32_t writing_ = 0;          // writer thread only
  uint32_t reading_ = 1;          // audio thread only
  std::atomic<uint32_t> slot_{2}; // index of the block between them, | kFresh when unread
};

}  // namespace zd::suite
