#pragma once
// Where a preparation starts among the stages that run at every call: a stage whose
// inputs did not change since the last run is not run again. The inputs of a stage are the
// amounts it reads and what the stages before it left, so the stages before the first one
// that reads a changed amount give what they gave last time; the session's snapshot of
// the state in front of a stage lets a run start there.
//
// Threads: the Vora worker, inside prepareTake.
#include <cstddef>
#include <span>
#include <vector>

#include "zuzo/prepare/PrepareStageTable.hpp"
#include "zuzo/prepare/PrepareState.hpp"

namespace zd::prep {

inline constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

struct ResumePlan {
  bool resumed = false;       // start from the snapshot
  std::size_t start = 0;      // the first every-call row that runs
  std::size_t keepAt = kNoRow;  // the row to keep the state in front of for the next run
};

// cacheHolds: the cached clean-up rows are taken from the session in this run.
ResumePlan planResume(std::span<const PrepareStage> stages, const PrepareState& state, bool cacheHolds) noexcept;

// The run's state from the session's snapshot, which stays for later runs; false (and the
// snapshot forgotten) when its audio cannot be read back.
bool restoreSnapshot(PrepareState& state);
// The run's state in front of `row` into the session's snapshot; the mono mix only when
// that row or one after it reads it.
void keepSnapshot(std::span<const PrepareStage> stages, PrepareState& state, std::size_t row);

}  // namespace zd::prep
