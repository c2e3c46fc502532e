#include "zuzo/file/FileIdentity.hpp"

#include <sys/stat.h>

namespace zd {

FileIdentity fileIdentityOf(const std::string& path) {
  struct stat st {};
  FileIdentity id;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.known = true;
  return id;
}

}  // namespace zd
