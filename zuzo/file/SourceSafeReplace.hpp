#pragma once
// Moving a finished part file to its target without ever replacing a protected file (a
// source the run read), even one renamed onto the target at the last moment.
//
// Where the target is absent it is created with no replace at all; where it exists the two
// names are exchanged in one step, what came out is looked at, and a protected file is swapped
// straight back. Only a file system that offers neither call falls back to a check just before
// a plain rename, which leaves a window of a few microseconds.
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

// Moves `part` to `target`. On any outcome but Replaced the part file has been removed.
ReplaceOutcome replaceUnlessSource(const std::string& part, const std::string& target,
                                   std::span<const FileIdentity> neverReplace);

}  // namespace zd
