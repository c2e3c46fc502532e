#include "core/files/RegularFileText.hpp"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace zd {

namespace {

constexpr std::size_t kReadPiece = 8192;

}  // namespace

bool readRegularFileText(const std::string& path, std::size_t limit, std::string& text) {
  RegularFileFacts facts;
  return readRegularFileText(path, limit, text, facts);
}

bool readRegularFileText(const std::string& path, std::size_t limit, std::string& text, RegularFileFacts& facts) {
  text.clear();
  facts = RegularFileFacts{};
  if (path.empty()) {
    facts.openError = ENOENT;
    return false;
  }
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one. The type is
  // then read from the open file itself, so nothing can be swapped in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    facts.openError = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    facts.openError = errno;
    ::close(fd);
    return false;
  }
  facts.type = static_cast<unsigned>(st.st_mode & S_IFMT);
  facts.regular = S_ISREG(st.st_mode);
  facts.device = static_cast<std::uint64_t>(st.st_dev);
  facts.inode = static_cast<std::uint64_t>(st.st_ino);
  if (!facts.regular) {
    ::close(fd);
    return false;
  }
  char piece[kReadPiece];
  try {
    for (;;) {
      const ssize_t n = ::read(fd, piece, sizeof piece);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(piece, static_cast<std::size_t>(n));
      if (text.size() > limit) {
        facts.overLimit = true;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    text.clear();
  }
  ::close(fd);
  return true;
}

}  // namespace zd
