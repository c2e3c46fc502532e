#pragma once
// The prepare pipeline as data: its stages in run order, each with the name its time is
// kept under, the operation, the progress stored once it has run and whether it belongs
// to the clean-up stages cached in the session. prepareTake walks this table; a new stage
// is one row in it.
//
// Threads: the table is constant; the walk runs on the Vora worker, inside prepareTake.
#include <span>

#include "zuzo/VoraSettings.hpp"
#include "zuzo/prepare/PrepareState.hpp"

namespace zd::prep {

// A row without a progress mark of its own.
inline constexpr float kNoMark = -1.0f;

enum class StageCache {
  None,     // runs at every call
  Cleanup,  // kept in the session for one clean-up amount
};

// The bit of a control in a row's `reads`.
constexpr unsigned readsOf(Control c) noexcept { return 1u << static_cast<int>(c); }

struct PrepareStage {
  const char* name;                  // in the stage times
  bool (*run)(PrepareState& state);  // false when the job was cancelled inside it
  float progressAfter;               // stored once it has run, then the flags are tested; or kNoMark
  StageCache cache;
  unsigned reads = 0;                // the amounts it reads (readsOf bits); the rest of what it
                                     // reads is what the rows before it left
  bool readsMono = false;            // it reads the mono mix as the rows before it left it
  bool keepsItsInput = false;        // when the walk keeps the state in front of it, the row
                                     // itself calls PrepareState::keepInput before it changes
                                     // the state, and may tell the walk it read less than `reads`
};

// The pipeline's stages in run order. The cached rows come first, one after another.
std::span<const PrepareStage> prepareStages() noexcept;

// Walks `stages` in order. When the cache holds, the cached rows are taken from the
// session as they are and only the mark of the last of them is stored; otherwise they are
// rebuilt and the cache is kept once the last of them has run. Of the every-call rows,
// those before the session's snapshot are skipped too (their marks stored) when no amount
// they read changed since the run that took it: the walk starts from the snapshot. After each row that ran its
// time is closed and its mark stored; when the job was cancelled or stopped the walk gives
// up with false. The mark of the last row is stored but not tested: the result is
// complete by then.
bool runPrepareStages(std::span<const PrepareStage> stages, PrepareState& state);

}  // namespace zd::prep
