#pragma once
// A file renamed while a tool runs, at a chosen moment of the run: the moment comes from an
// inotify watch on the run's folder, and the tool is held (SIGSTOP) while the rename is made,
// so the rename lands at that moment and not some time later.
#include <string>
#include <vector>

namespace zd::test {

enum class RunMoment {
  InputRead,     // the file to rename has just been read and closed
  Processing,    // a little after that, while the tool works on what it read
  PartFileMade,  // the tool's writer has just created its part file
};

struct RenamedRun {
  int status = -1;     // the tool's exit status (128 + signal; -1 when it had to be killed)
  std::string output;  // its standard output and error
  bool renamed = false;            // the moment came and the rename was made
  bool targetWasThere = false;     // `to` existed when the rename was made (the tool had saved)
};

// Runs argv (argv[0] a path) in `folder`, renaming folder/from to folder/to at `moment`.
RenamedRun runRenamingAt(const std::vector<std::string>& argv, const std::string& folder, const std::string& from,
                         const std::string& to, RunMoment moment);

}  // namespace zd::test
