#include "zuzo/file/SameFile.hpp"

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

}  // namespace

bool isSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  return resolved(a) == resolved(b);
}

}  // namespace zd
