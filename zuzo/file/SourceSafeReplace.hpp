#pragma once
// Moving a finished part file to its target without ever replacing a protected file (a
// source the run read), even one renamed onto the target at the last moment.
//
// Where the target is absent it is created with no replace at all. Where it exists, the part
// file first moves to a name of its own beside the target ("<target>.<pid>-<n>.tesk-swap"),
// which is exchanged with the target in one step; what came out is looked at, and a protected
// file is swapped straight back. So whatever the target held lives only under the target's
// name or the swap name, never under a part file's name, which another save's sweep of
// leftovers may remove: after a crash at any step it is still in the folder. Only a file
// system that offers neither call falls back to a check just before a plain rename, which
// leaves a window of a few microseconds.
//
// Threads: plain function on its caller's thread.
#include <span>
#include <string>

#include "zuzo/file/FileIdentity.hpp"

namespace zd {

enum class ReplaceOutcome {
  Replaced,       // the part file is the target now
  SourceInPlace,  // the target is a protected file; it was left as it is
  Failed,         // the target could not be replaced (a folder, no permission, gone)
};

// Moves `part` (the file `ours`) to `target`. On any outcome but Replaced the part file has
// been removed.
ReplaceOutcome replaceUnlessSource(const std::string& part, const FileIdentity& ours, const std::string& target,
                                   std::span<const FileIdentity> neverReplace);

// The steps of a replace at which another process may act: after the first look at the
// target (`aside` is the part file), once the part file is under its swap name, and once the
// swap name holds what the target held.
enum class ReplaceStep { Checked, MovedAside, Exchanged };
using ReplaceStepHook = void (*)(ReplaceStep step, const std::string& target, const std::string& aside);

// Tests only: a function called at each step, to rename, sweep or crash there; null for none.
// Set it while no save runs.
void setReplaceStepHook(ReplaceStepHook hook) noexcept;

}  // namespace zd
