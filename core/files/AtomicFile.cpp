#include "core/files/AtomicFile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "zuzo/file/PartFileLock.hpp"

namespace zd {

namespace {

std::atomic<std::uint32_t> gTempCounter{0};

// A planted temporary name is never reused; after this many taken names the
// write gives up.
constexpr int kMaxOpenAttempts = 64;

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Whether `name` is "<base>.<pid>-<counter>.tmp", a temporary of some writer of `base`.
bool isTemporaryOf(const std::string& name, const std::string& base) {
  if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.') {
    return false;
  }
  std::size_t at = base.size() + 1;
  const auto digits = [&name, &at] {
    const std::size_t from = at;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) != 0) ++at;
    return at > from;
  };
  if (!digits() || at >= name.size() || name[at++] != '-' || !digits()) return false;
  return name.compare(at, std::string::npos, ".tmp") == 0;
}

// Temporaries of `target` that writers killed before their rename left behind: those whose
// lock no process holds (a live writer holds its own until the rename).
void removeStaleTemporaries(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    if (isTemporaryOf(e->d_name, base)) removeIfUnlocked(folder + "/" + e->d_name);
  }
  ::closedir(d);
}

}  // namespace

std::string atomicTempName(const std::string& target, unsigned long pid, std::uint32_t counter) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%lu-%u.tmp", pid, static_cast<unsigned>(counter));
  return target + suffix;
}

std::uint32_t nextAtomicTempCounter() { return gTempCounter.load(); }

bool writeFileAtomically(const std::string& target, const std::string& text) {
  if (target.empty()) return false;

  removeStaleTemporaries(target);
  // O_EXCL and O_NOFOLLOW: a file or link that someone else put under the
  // temporary name is never opened, so it cannot redirect the write. The file is
  // locked until the rename, so no other writer's sweep takes it for a leftover.
  const unsigned long pid = static_cast<unsigned long>(getpid());
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kMaxOpenAttempts && fd < 0; ++attempt) {
    temp = atomicTempName(target, pid, gTempCounter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return false;
    if (fd >= 0 && !lockNewPartFile(fd, temp)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return false;

  // The data reaches the disk before the rename, so a crash leaves the old
  // target or the new text, never an empty file. A second descriptor keeps the
  // lock through the rename while closing the first reports a failed write.
  bool ok = writeAll(fd, text.data(), text.size());
  ok = (::fsync(fd) == 0) && ok;
  const int lock = ok ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  ok = (::close(fd) == 0) && lock >= 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  if (lock >= 0) ::close(lock);
  return ok;
}

}  // namespace zd
