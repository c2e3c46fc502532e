#include "core/files/DataFolder.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace zd {

namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool claimPrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Whether we made it or it was there, check what the name now holds: another
  // user may have planted a link or a folder of their own under this name.
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

std::string dataFolderPath() {
  std::string folder = environmentValue("TESK_DATA_DIR");
  if (!folder.empty()) return folder;

  std::string xdg = environmentValue("XDG_DATA_HOME");
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/TESK";

  std::string home = environmentValue("HOME");
  if (!home.empty()) return home + "/.local/share/TESK";

  // /tmp is shared by every user, so the fallback is a folder of our own.
  std::string fallback = "/tmp/TESK-" + std::to_string(static_cast<unsigned long>(geteuid()));
  return claimPrivateFolder(fallback) ? fallback : std::string();
}

bool makeDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (isFolder(path)) return true;

  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = path.substr(0, slash);
    const bool drivePrefix = parent.size() == 2 && parent[1] == ':';
    if (!drivePrefix && !isFolder(parent)) makeDirectories(parent);
  }

  if (mkdir(path.c_str(), 0755) == 0) return true;
  return isFolder(path);
}

}  // namespace zd
