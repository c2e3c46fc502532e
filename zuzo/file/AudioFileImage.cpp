#include "zuzo/file/AudioFileImage.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zuzo/Texts.hpp"

namespace zd {

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

ImageLoad loadFileImage(const std::string& path, const AudioReadLimits& limits, const std::atomic<bool>* cancel,
                        FileImage& image, std::string& error, const ImageGate& gate) {
  image = FileImage{};
  // O_NONBLOCK keeps a FIFO at the path from stalling the open; only regular files go on,
  // so a directory or a device is refused instead of giving a meaningless size.
  FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = zuzo::texts::kCouldNotOpenFile;
    return ImageLoad::Failed;
  }
  image.identity.device = static_cast<std::uint64_t>(st.st_dev);
  image.identity.inode = static_cast<std::uint64_t>(st.st_ino);
  image.identity.known = true;
  const off_t end = ::lseek(file.fd, 0, SEEK_END);
  if (end < 0 || ::lseek(file.fd, 0, SEEK_SET) != 0) {
    error = zuzo::texts::kCouldNotOpenFile;
    return ImageLoad::Failed;
  }
  if (end < 1) {
    error = zuzo::texts::kFileEmpty;
    return ImageLoad::Failed;
  }
  if (static_cast<std::uint64_t>(end) > limits.maxFileBytes) {
    error = zuzo::texts::kFileTooLarge;
    return ImageLoad::Failed;
  }
  const std::size_t size = static_cast<std::size_t>(end);
  if (gate && !gate(headerBytesOfFile(file.fd, size), error)) return ImageLoad::Failed;
  // calloc hands out zeroed pages lazily: a large file costs no extra pass before reading.
  image.bytes.reset(static_cast<unsigned char*>(std::calloc(size, 1)));
  if (!image.bytes) {
    error = zuzo::texts::kNoMemoryToOpen;
    return ImageLoad::Failed;
  }
  image.size = size;

  const std::size_t piece = std::max<std::size_t>(limits.pieceBytes, 1);
  std::size_t got = 0;
  while (got < size) {
    if (cancel != nullptr && cancel->load(std::memory_order_acquire)) {
      image = FileImage{};
      return ImageLoad::Cancelled;
    }
    const std::size_t want = std::min(piece, size - got);
    ssize_t n;
    do {
      n = ::read(file.fd, image.bytes.get() + got, want);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < size) {
    image = FileImage{};
    error = zuzo::texts::kCouldNotReadWhole;
    return ImageLoad::Failed;
  }
  return ImageLoad::Loaded;
}

}  // namespace zd
