#pragma once
// Which file a path names, whatever name it goes by: the device and inode of the file
// itself. A take's identity is taken from the open file when it is read, so a later save
// can refuse that file under any name (renamed, moved, hard-linked, behind a link or "..").
//
// Threads: plain values and functions on the caller's thread.
#include <cstdint>
#include <span>
#include <string>

namespace zd {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool known = false;
};

// The identity of the file `path` names now, links followed; unknown when it does not exist.
FileIdentity fileIdentityOf(const std::string& path);

// The identity of the open file `fd`; unknown when it cannot be asked.
FileIdentity fileIdentityOfOpen(int fd);

// True when both are known and name the same file.
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) noexcept {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// True when `id` names one of `files`.
inline bool isAnyOf(const FileIdentity& id, std::span<const FileIdentity> files) noexcept {
  for (const FileIdentity& f : files) {
    if (sameFile(id, f)) return true;
  }
  return false;
}

// True when both paths exist and name one file (a symbolic or hard link to the other
// counts), or when they resolve, links followed, to the same absolute path (the second may
// not exist yet; its folder is then resolved).
bool isSameFile(const std::string& a, const std::string& b);

// Whether a save to `path` would land on a loaded source under any name: the file it was
// read from (`identity`: renamed, moved, linked), or the path it was loaded by.
bool isLoadedSource(const std::string& path, const std::string& sourcePath, const FileIdentity& identity);

}  // namespace zd
