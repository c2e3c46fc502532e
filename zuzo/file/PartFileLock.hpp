#pragma once
// Part files of saves in progress, told from the leftovers of saves that died: a live save
// holds an exclusive lock (flock) on its part file from creation until its replace, and the
// kernel drops the lock with the process, however it ends. So a part file is stale exactly
// when no process holds its lock; its age says nothing (a save may stall for minutes in a
// stopped process, a suspended laptop or on a slow network disk).
//
// Threads: plain functions on the caller's thread.
#include <string>

namespace zd {

// Locks the part file just created at `name` and open as `fd`. False when the lock cannot be
// had or `name` no longer holds the file (a sweep removed it in between): the caller then
// closes `fd` and takes another name.
bool lockNewPartFile(int fd, const std::string& name);

// Removes `name` when it is a regular file of this user whose lock no process holds. Links,
// other users' files and live part files are left alone.
void removeIfUnlocked(const std::string& name);

}  // namespace zd
