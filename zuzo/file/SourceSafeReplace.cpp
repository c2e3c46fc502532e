#include "zuzo/file/SourceSafeReplace.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zd {

namespace {

// The file system (or the kernel) does not offer the call or its flag.
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

bool exchange(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// After an exchange `part` holds the old target. A protected file (or a link to one) and a
// folder, which a plain rename would never have replaced, go straight back.
ReplaceOutcome settleExchange(const std::string& part, const std::string& target,
                              std::span<const FileIdentity> neverReplace) {
  struct stat st {};
  const bool folder = ::lstat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const bool source = isAnyOf(fileIdentityOf(part), neverReplace);
  if (!folder && !source) {
    ::unlink(part.c_str());
    return ReplaceOutcome::Replaced;
  }
  // Swapped back, the part file is ours again and can go. Should the swap back fail, the old
  // target is put back by a rename over our file; the part name is never removed while it may
  // hold the old target.
  if (exchange(part, target)) {
    ::unlink(part.c_str());
  } else {
    ::rename(part.c_str(), target.c_str());
  }
  return source ? ReplaceOutcome::SourceInPlace : ReplaceOutcome::Failed;
}

// For file systems without renameat2's flags: a hard link creates an absent target with no
// replace; an existing one is checked just before a plain rename.
ReplaceOutcome replaceByCheck(const std::string& part, const std::string& target,
                              std::span<const FileIdentity> neverReplace) {
  if (::link(part.c_str(), target.c_str()) == 0) {
    ::unlink(part.c_str());
    return ReplaceOutcome::Replaced;
  }
  if (isAnyOf(fileIdentityOf(target), neverReplace)) {
    ::unlink(part.c_str());
    return ReplaceOutcome::SourceInPlace;
  }
  if (::rename(part.c_str(), target.c_str()) == 0) return ReplaceOutcome::Replaced;
  ::unlink(part.c_str());
  return ReplaceOutcome::Failed;
}

}  // namespace

ReplaceOutcome replaceUnlessSource(const std::string& part, const std::string& target,
                                   std::span<const FileIdentity> neverReplace) {
  if (isAnyOf(fileIdentityOf(target), neverReplace)) {
    ::unlink(part.c_str());
    return ReplaceOutcome::SourceInPlace;
  }
  if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return ReplaceOutcome::Replaced;
  }
  int error = errno;
  if (error == EEXIST) {
    if (exchange(part, target)) return settleExchange(part, target, neverReplace);
    error = errno;
    // The target went away between the two calls: try the whole step again once.
    if (error == ENOENT &&
        ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return ReplaceOutcome::Replaced;
    }
  }
  if (unsupported(error)) return replaceByCheck(part, target, neverReplace);
  ::unlink(part.c_str());
  return ReplaceOutcome::Failed;
}

}  // namespace zd
