#pragma once
// Where a preparation starts among the stages that run at every call: a stage whose
// inputs did not change since the last run is not run again. The inputs of a stage are the
// amounts it reads and what the stages before it left, so the stages in front of a kept
// state give what they gave when they made it as long as none of the amounts they read
// changed; the session's snapshots of the state in front of a stage let a run start there.
// A stage reads an amount when its output depends on it: the pops stage of a take without
// pops gives the same at every level, so a level change starts behind it.
//
// The session keeps two snapshots: one in front of the last row that reads an amount (the
// loudness target's, the control changed most often on its own), taken by every run that
// runs that row, and one in front of the first row that read the amount the run changed
// (in a first run, the level, the amount changed most often after the target).
//
// Threads: the Vora worker, inside prepareTake.
#include <cstddef>
#include <span>

#include "zuzo/prepare/PrepareStageTable.hpp"
#include "zuzo/prepare/PrepareState.hpp"

namespace zd::prep {

inline constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

// The session's snapshots (Session::snapshots).
inline constexpr int kLastRowSnapshot = 0;
inline constexpr int kChangedSnapshot = 1;

struct ResumePlan {
  int from = -1;                     // the snapshot the run starts from, or -1
  std::size_t start = 0;             // the first every-call row that runs
  unsigned readsBefore = 0;          // what the rows in front of `start` read to make its input
  unsigned changed = 0;              // the amounts this run changed (readsOf bits)
  std::size_t keepLast = kNoRow;     // the row kLastRowSnapshot is kept in front of
  std::size_t keepChanged = kNoRow;  // the row kChangedSnapshot is kept in front of, or, when
                                     // that row reads none of `changed` this time, the next one
                                     // that reads one (nextRowReading)

  bool resumed() const noexcept { return from >= 0; }
};

// cacheHolds: the cached clean-up rows are taken from the session in this run.
ResumePlan planResume(std::span<const PrepareStage> stages, const PrepareState& state, bool cacheHolds) noexcept;

// The first row after `row` that reads one of the amounts the run changed, short of the
// last reading row (the last row's snapshot keeps the state in front of that); kNoRow when
// there is none.
std::size_t nextRowReading(std::span<const PrepareStage> stages, const ResumePlan& plan, std::size_t row) noexcept;

// The run's state from the session's snapshot `which`, which stays for later runs; false
// (and that snapshot forgotten) when its audio cannot be read back.
bool restoreSnapshot(PrepareState& state, int which);
// The run's state in front of `row` into the session's snapshot `which`, made by rows that
// read `readsBefore`; the mono mix only when that row or one after it reads it.
void keepSnapshot(std::span<const PrepareStage> stages, PrepareState& state, std::size_t row, int which,
                  unsigned readsBefore);

}  // namespace zd::prep
