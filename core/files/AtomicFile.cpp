#include "core/files/AtomicFile.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

std::string atomicTempName(const std::string& target, unsigned long pid, std::uint32_t counter) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%lu-%u.tmp", pid, static_cast<unsigned>(counter));
  return target + suffix;
}

std::uint32_t nextAtomicTempCounter() { return gTempCounter.load(); }

bool writeFileAtomically(const std::string& target, const std::string& text) {
  if (target.empty()) return false;

  // O_EXCL and O_NOFOLLOW: a file or link that someone else put under the
  // temporary name is never opened, so it cannot redirect the write.
  const unsigned long pid = static_cast<unsigned long>(getpid());
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < kMaxOpenAttempts && fd < 0; ++attempt) {
    temp = atomicTempName(target, pid, gTempCounter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  // The data reaches the disk before the rename, so a crash leaves the old
  // target or the new text, never an empty file.
  bool ok = writeAll(fd, text.data(), text.size());
  ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace zd
