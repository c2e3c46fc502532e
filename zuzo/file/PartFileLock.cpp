#include "zuzo/file/PartFileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zd {

namespace {

// Whether `name` names the open file `fd` (and not a link, nor a file put there since).
bool nameHolds(const std::string& name, int fd) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

bool lockNewPartFile(int fd, const std::string& name) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && nameHolds(name, fd);
}

void removeIfUnlocked(const std::string& name) {
  // O_NONBLOCK: a FIFO planted under the name must not hold the save up.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  // Holding the lock while the name is removed: no save can be using the file meanwhile.
  if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && nameHolds(name, fd)) ::unlink(name.c_str());
  ::close(fd);
}

}  // namespace zd
