#pragma once
// The folder where the application keeps its own files (settings, chains),
// and a folder maker that creates parents first.
//
// Threads: both functions keep no state and need no lock; any thread may call them.
#include <string>

namespace zd {

// The data folder, read from the environment on every call:
//   TESK_DATA_DIR when set and not empty (used unchanged, not created here);
//   else XDG_DATA_HOME + "/TESK" when XDG_DATA_HOME is set, absolute and not empty;
//   else HOME + "/.local/share/TESK" when HOME is set and not empty;
//   else the private folder "/tmp/TESK-<uid>" (see claimPrivateFolder).
// Returns an empty string when that last folder cannot be claimed: the caller
// then has no data folder and must not write anything.
std::string dataFolderPath();

// Makes `path` a folder that only this user can use. A missing folder is
// created with mode 0700. An existing one is accepted only when it is a real
// folder (not a link) owned by this user. Returns false when it is refused.
bool claimPrivateFolder(const std::string& path);

// Creates `path` and its missing parents (mode 0755). A parent of the form "X:"
// (a drive prefix) is never created. Returns true when the folder exists
// afterwards, also when someone else made it in the meantime.
bool makeDirectories(const std::string& path);

}  // namespace zd
