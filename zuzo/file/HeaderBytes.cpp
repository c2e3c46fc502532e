/*
 * Builds the two sources behind HeaderBytes, whose reads return a short count at the end of the
 * data. The closures borrow the buffer or descriptor, which must stay valid as long as they are
 * used.
 */
#include "zuzo/file/HeaderBytes.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zd {

HeaderBytes headerBytesOfImage(const unsigned char* data, std::size_t size) {
  HeaderBytes b;
  b.size = size;
  b.read = [data, size](std::uint64_t offset, unsigned char* out, std::size_t n) -> std::size_t {
    if (offset >= size) return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset));
    std::memcpy(out, data + offset, count);
    return count;
  };
  return b;
}

HeaderBytes headerBytesOfFile(int fd, std::uint64_t size) {
  HeaderBytes b;
  b.size = size;
  b.read = [fd](std::uint64_t offset, unsigned char* out, std::size_t n) -> std::size_t {
    std::size_t got = 0;
    // One pread may give fewer bytes than asked, so it repeats until the end or an error.
    while (got < n) {
      const ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  };
  return b;
}

}  // namespace zd
