#include "zuzo/file/OutputNames.hpp"

#include <sys/stat.h>

namespace zd {

namespace {

// A name is taken when anything is there, even a file we may not read or a dangling
// link: a save must never replace a file just because it could not be opened.
bool nameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string uniqueOutputPath(const std::string& sourcePath, const std::string& suffix) {
  const std::size_t separator = sourcePath.find_last_of("/\\");
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const std::size_t dot = sourcePath.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  const std::string stem = hasExtension ? sourcePath.substr(0, dot) : sourcePath;

  std::string candidate = stem + suffix + ".wav";
  for (int n = 2; n <= 999 && nameTaken(candidate); ++n) {
    candidate = stem + suffix + " " + std::to_string(n) + ".wav";
  }
  return candidate;
}

std::string fileBaseName(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace zd
