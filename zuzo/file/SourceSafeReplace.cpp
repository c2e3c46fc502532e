#include "zuzo/file/SourceSafeReplace.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zd {

namespace {

// Swap names taken before the next free one is given up on.
constexpr int kSwapNameTries = 100;

std::atomic<ReplaceStepHook> stepHook{nullptr};
std::atomic<unsigned> swapCounter{0};

void reached(ReplaceStep step, const std::string& target, const std::string& aside) {
  if (const ReplaceStepHook hook = stepHook.load(std::memory_order_acquire)) hook(step, target, aside);
}

// The file system (or the kernel) does not offer the call or its flag.
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

bool moveNoReplace(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool exchange(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Removes `name` only while it holds our own file: whatever else came to stand there stays.
void removeIfOurs(const std::string& name, const FileIdentity& ours) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (sameFile(ours, FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true})) {
    ::unlink(name.c_str());
  }
}

// Moves the part file to a fresh swap name; false with errno set when it cannot.
bool moveAside(const std::string& part, const std::string& target, std::string& swap) {
  const std::string stem = target + "." + std::to_string(::getpid()) + "-";
  for (int i = 0; i < kSwapNameTries; ++i) {
    swap = stem + std::to_string(swapCounter.fetch_add(1, std::memory_order_relaxed)) + ".tesk-swap";
    if (moveNoReplace(part, swap)) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// After the exchange `swap` holds the old target. A protected file (or a link to one) and a
// folder, which a plain rename would never have replaced, go straight back; our file then
// comes back under the swap name and goes.
ReplaceOutcome settleExchange(const std::string& swap, const FileIdentity& ours, const std::string& target,
                              std::span<const FileIdentity> neverReplace) {
  struct stat st {};
  const bool folder = ::lstat(swap.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const bool source = isAnyOf(fileIdentityOf(swap), neverReplace);
  if (!folder && !source) {
    ::unlink(swap.c_str());
    return ReplaceOutcome::Replaced;
  }
  const ReplaceOutcome kept = source ? ReplaceOutcome::SourceInPlace : ReplaceOutcome::Failed;
  if (exchange(swap, target)) {
    removeIfOurs(swap, ours);
    return kept;
  }
  // The swap back failed (the target's name was taken away meanwhile): the old target gets
  // its name back by a rename, over our file if that is still there.
  if (::rename(swap.c_str(), target.c_str()) == 0) return kept;
  // It stays under the swap name, which nothing removes.
  return ReplaceOutcome::Failed;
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

// The target exists: our file goes to its swap name and is exchanged with the target there.
ReplaceOutcome replaceExisting(const std::string& part, const FileIdentity& ours, const std::string& target,
                               std::span<const FileIdentity> neverReplace) {
  std::string swap;
  if (!moveAside(part, target, swap)) {
    const int error = errno;
    if (unsupported(error)) return replaceByCheck(part, target, neverReplace);
    ::unlink(part.c_str());
    return ReplaceOutcome::Failed;
  }
  reached(ReplaceStep::MovedAside, target, swap);
  if (exchange(swap, target)) {
    reached(ReplaceStep::Exchanged, target, swap);
    return settleExchange(swap, ours, target, neverReplace);
  }
  const int error = errno;
  // The target went away in between: our file takes its place with no replace.
  if (error == ENOENT && moveNoReplace(swap, target)) return ReplaceOutcome::Replaced;
  if (unsupported(error)) return replaceByCheck(swap, target, neverReplace);
  removeIfOurs(swap, ours);
  return ReplaceOutcome::Failed;
}

}  // namespace

ReplaceOutcome replaceUnlessSource(const std::string& part, const FileIdentity& ours, const std::string& target,
                                   std::span<const FileIdentity> neverReplace) {
  if (isAnyOf(fileIdentityOf(target), neverReplace)) {
    ::unlink(part.c_str());
    return ReplaceOutcome::SourceInPlace;
  }
  reached(ReplaceStep::Checked, target, part);
  if (moveNoReplace(part, target)) return ReplaceOutcome::Replaced;
  const int error = errno;
  if (error == EEXIST) return replaceExisting(part, ours, target, neverReplace);
  if (unsupported(error)) return replaceByCheck(part, target, neverReplace);
  ::unlink(part.c_str());
  return ReplaceOutcome::Failed;
}

void setReplaceStepHook(ReplaceStepHook hook) noexcept { stepHook.store(hook, std::memory_order_release); }

}  // namespace zd
