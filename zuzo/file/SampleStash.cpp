#include "zuzo/file/SampleStash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace zd {

namespace {

std::string stashFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? std::string(dir) : std::string("/var/tmp");
}

// An unnamed file in dir open for reading and writing, or -1.
int openUnnamedFile(const std::string& dir) {
#ifdef O_TMPFILE
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // File systems without O_TMPFILE: a named file, unlinked at once.
  std::string path = dir + "/tesk-stash-XXXXXX";
  const int named = ::mkostemp(path.data(), O_CLOEXEC);
  if (named < 0) return -1;
  ::unlink(path.c_str());
  return named;
}

// The most one write hands the file at a time. A large write lets the kernel give the file
// large pages, which on some machines (virtual ones that hand idle memory back to their
// host) cost several times the small pages that writes of this size get: 35 MB took
// 100-120 ms in one write and under 20 ms in these.
constexpr std::size_t kWritePiece = std::size_t{1} << 18;

bool writeAll(int fd, const char* data, std::size_t bytes, off_t at) noexcept {
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd, data, std::min(bytes, kWritePiece), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    at += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

bool readAll(int fd, char* data, std::size_t bytes, off_t at) noexcept {
  while (bytes > 0) {
    const ssize_t n = ::pread(fd, data, bytes, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    at += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

// One file a stash has let go, kept open for the next stash that needs a file: the pages
// it has already cost a tenth of fresh ones to fill. Only one is kept, so at most one
// take's worth of samples waits unused; what it holds is written over before it is read.
// It serves a stash that would make its file in the same folder. Never destroyed, so a
// stash that lets its file go while the process ends finds it.
struct SpareFile {
  std::mutex m;
  int fd = -1;
  std::string folder;
};

SpareFile& spareFile() {
  static SpareFile* spare = new SpareFile;
  return *spare;
}

int takeSpareFile(const std::string& folder) noexcept {
  SpareFile& spare = spareFile();
  const std::lock_guard<std::mutex> lock(spare.m);
  if (spare.fd < 0 || spare.folder != folder) return -1;
  return std::exchange(spare.fd, -1);
}

// A file made in folder, owned by no stash any more.
void letFileGo(int fd, const std::string& folder) noexcept {
  SpareFile& spare = spareFile();
  int closing = fd;
  {
    const std::lock_guard<std::mutex> lock(spare.m);
    try {
      spare.folder = folder;
      std::swap(closing, spare.fd);
    } catch (...) {
    }
  }
  if (closing >= 0) ::close(closing);
}

// A descriptor made in folder, let go with its owner.
struct FileOwner {
  FileOwner(int file, const std::string& in) : fd(file), folder(in) {}
  FileOwner(const FileOwner&) = delete;
  FileOwner& operator=(const FileOwner&) = delete;
  ~FileOwner() { letFileGo(fd, folder); }
  int fd;
  std::string folder;
};

// Shared ownership of fd; when it cannot be made, fd is still the caller's.
std::shared_ptr<const int> ownedFile(int fd, const std::string& folder) {
  const auto owner = std::make_shared<const FileOwner>(fd, folder);
  return std::shared_ptr<const int>(owner, &owner->fd);
}

}  // namespace

SampleStash::SampleStash(const SampleStash& other)
    : fd_(other.fd_), holding_(other.holding_), sizes_(other.sizes_), memory_(other.memory_), file_(other.file_) {}

SampleStash& SampleStash::operator=(const SampleStash& other) {
  if (this == &other) return *this;
  SampleStash copy(other);
  *this = std::move(copy);
  return *this;
}

SampleStash::SampleStash(SampleStash&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      holding_(std::exchange(other.holding_, false)),
      sizes_(std::move(other.sizes_)),
      memory_(std::move(other.memory_)),
      file_(std::move(other.file_)) {}

SampleStash& SampleStash::operator=(SampleStash&& other) noexcept {
  if (this == &other) return *this;
  forget();
  fd_ = std::exchange(other.fd_, -1);
  holding_ = std::exchange(other.holding_, false);
  sizes_ = std::move(other.sizes_);
  memory_ = std::move(other.memory_);
  file_ = std::move(other.file_);
  return *this;
}

SampleStash::~SampleStash() { forget(); }

void SampleStash::forget() noexcept {
  file_.reset();
  fd_ = -1;
  holding_ = false;
  sizes_.clear();
  std::vector<std::vector<float>>().swap(memory_);
}

int SampleStash::fileToKeepInto() noexcept {
  if (fd_ >= 0 && file_.use_count() == 1) {
    holding_ = false;
    sizes_.clear();
    std::vector<std::vector<float>>().swap(memory_);
    return fd_;
  }
  forget();
  int fd = -1;
  try {
    const std::string folder = stashFolder();
    fd = takeSpareFile(folder);
    if (fd < 0) fd = openUnnamedFile(folder);
    if (fd < 0) return -1;
    file_ = ownedFile(fd, folder);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  fd_ = fd;
  return fd_;
}

bool SampleStash::endFileAt(std::size_t bytes) noexcept {
  while (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void SampleStash::keep(const std::vector<const std::vector<float>*>& parts) {
  fileToKeepInto();
  sizes_.reserve(parts.size());
  for (const std::vector<float>* p : parts) sizes_.push_back(p->size());
  if (fd_ >= 0) {
    off_t at = 0;
    bool written = true;
    for (const std::vector<float>* p : parts) {
      const std::size_t bytes = p->size() * sizeof(float);
      written = written && writeAll(fd_, reinterpret_cast<const char*>(p->data()), bytes, at);
      at += static_cast<off_t>(bytes);
    }
    if (written && endFileAt(static_cast<std::size_t>(at))) {
      holding_ = true;
      return;
    }
    file_.reset();
    fd_ = -1;
  }
  memory_.reserve(parts.size());
  for (const std::vector<float>* p : parts) memory_.push_back(*p);
  holding_ = true;
}

void SampleStash::keepMade(std::size_t count, const std::function<void(std::size_t, std::size_t, float*)>& fill) {
  constexpr std::size_t kPiece = 1 << 16;
  fileToKeepInto();
  sizes_.push_back(count);
  std::vector<float> piece(std::min(count, kPiece));
  if (fd_ >= 0) {
    bool written = true;
    for (std::size_t first = 0; written && first < count; first += kPiece) {
      const std::size_t n = std::min(kPiece, count - first);
      fill(first, n, piece.data());
      written = writeAll(fd_, reinterpret_cast<const char*>(piece.data()), n * sizeof(float),
                         static_cast<off_t>(first * sizeof(float)));
    }
    if (written && endFileAt(count * sizeof(float))) {
      holding_ = true;
      return;
    }
    file_.reset();
    fd_ = -1;
  }
  memory_.emplace_back(count);
  if (count > 0) fill(0, count, memory_.back().data());
  holding_ = true;
}

bool SampleStash::readPart(std::size_t part, float* out) const noexcept {
  return readPiece(part, 0, sizes_[part], out);
}

bool SampleStash::readPiece(std::size_t part, std::size_t first, std::size_t count, float* out) const noexcept {
  if (!holding_ || part >= sizes_.size() || first > sizes_[part] || count > sizes_[part] - first) return false;
  if (fd_ < 0) {
    const std::vector<float>& kept = memory_[part];
    std::copy(kept.begin() + static_cast<std::ptrdiff_t>(first),
              kept.begin() + static_cast<std::ptrdiff_t>(first + count), out);
    return true;
  }
  off_t at = static_cast<off_t>(first * sizeof(float));
  for (std::size_t i = 0; i < part; ++i) at += static_cast<off_t>(sizes_[i] * sizeof(float));
  return readAll(fd_, reinterpret_cast<char*>(out), count * sizeof(float), at);
}

bool SampleStash::restore(const std::vector<std::vector<float>*>& parts) {
  if (!holding_ || parts.size() != sizes_.size()) {
    forget();
    return false;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    parts[i]->resize(sizes_[i]);
    if (!readPart(i, parts[i]->data())) {
      forget();
      return false;
    }
  }
  return true;
}

bool SampleStash::restoreScaled(std::size_t part, float gain, std::vector<float>& out) {
  if (!holding_ || part >= sizes_.size()) {
    forget();
    return false;
  }
  out.resize(sizes_[part]);
  if (!readPart(part, out.data())) {
    forget();
    return false;
  }
  for (float& x : out) x *= gain;
  return true;
}

}  // namespace zd
