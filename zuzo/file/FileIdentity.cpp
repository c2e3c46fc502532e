/*
 * Compares files by the device and inode that stat or fstat reports, and falls back to resolved
 * paths when either file gives none. A failed query yields an unknown identity, which matches
 * nothing, so isLoadedSource then rests on its path comparison.
 */
#include "zuzo/file/FileIdentity.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace zd {

namespace {

// The absolute path with links resolved as far as the path exists.
std::filesystem::path resolved(const std::string& path) {
  std::error_code error;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return error ? std::filesystem::path(path).lexically_normal() : p;
}

FileIdentity identityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

}  // namespace

FileIdentity fileIdentityOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  return identityOf(st);
}

FileIdentity fileIdentityOfOpen(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return {};
  return identityOf(st);
}

bool isSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const FileIdentity ia = fileIdentityOf(a);
  const FileIdentity ib = fileIdentityOf(b);
  // Two known identities settle the answer either way; paths are compared only when a file cannot
  // be queried, such as a save target not yet made.
  if (ia.known && ib.known) return sameFile(ia, ib);
  return resolved(a) == resolved(b);
}

bool isLoadedSource(const std::string& path, const std::string& sourcePath, const FileIdentity& identity) {
  return sameFile(fileIdentityOf(path), identity) || isSameFile(path, sourcePath);
}

}  // namespace zd
