// Data folder rule, the folder maker and the atomic file write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/files/AtomicFile.hpp"
#include "core/files/DataFolder.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace {

// Restores the variables of the data folder rule when the test ends.
class EnvironmentGuard {
 public:
  // Each value is copied into a string at once, because a later setenv may invalidate the pointer
  // getenv returned. Unset is stored as nullopt and set-but-empty as an empty string, so the two
  // stay distinct when restored.
  EnvironmentGuard() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~EnvironmentGuard() {
    // Entry i of saved_ belongs to entry i of kNames, so both must keep the same order. This also
    // runs when a failed ASSERT leaves the test early.
    for (std::size_t i = 0; i < saved_.size(); ++i) set(kNames[i], saved_[i]);
  }
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  static constexpr const char* kNames[] = {"TESK_DATA_DIR", "XDG_DATA_HOME", "HOME"};
  std::vector<std::optional<std::string>> saved_;
};

// A file that cannot be opened reads as an empty string, so a check for empty content does not
// prove that the file exists.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeWhole(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order; sorting lets callers compare the result with a literal
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a folder gives false here.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs `job` in a child process. As root the child first becomes "nobody", so
// that folder permissions apply to it. Returns the child's exit status.
template <typename Job>
int runUnprivileged(Job job) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The group is dropped first, because after setuid has given up root the process may no longer
    // change its group. Status 2 keeps a failed drop apart from a job that returned false, which
    // exits with 1.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    // _exit skips the exit handlers and the stdio flush inherited from the test process, which
    // could otherwise repeat its output.
    _exit(job() ? 0 : 1);
  }
  int status = 0;
  // A failed fork or wait, or a child ended by a signal, gives -1, which no exit status can equal.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Marks a variable to be removed in a table row, since an empty string there means set but empty.
const std::string kUnset = "<unset>";

}  // namespace

TEST(DataFolder, FollowsTheEnvironment) {
  EnvironmentGuard guard;
  const std::string notMade = zd::test::makeTempFolder("env") + "/not-made";
  const std::string privateTmp = "/tmp/TESK-" + std::to_string(geteuid());
  // Read before the loop, because the last two rows need this folder and it may not exist until
  // then.
  const bool privateTmpExisted = isFolder(privateTmp);

  struct Row {
    std::string tesk, xdg, home, expected;
  };
  // The first usable variable wins: TESK_DATA_DIR as it stands, then XDG_DATA_HOME plus "/TESK",
  // then HOME plus "/.local/share/TESK", then the per-user folder in /tmp. Empty counts as unset,
  // and a relative XDG_DATA_HOME is passed over: "relative/xdg" with HOME "/home/u" gives
  // "/home/u/.local/share/TESK".
  const Row rows[] = {
      {notMade, "/xdg", "/home/u", notMade},
      {"", "/xdg", "/home/u", "/xdg/TESK"},
      {kUnset, "/xdg", "/home/u", "/xdg/TESK"},
      {kUnset, "relative/xdg", "/home/u", "/home/u/.local/share/TESK"},
      {kUnset, "", "/home/u", "/home/u/.local/share/TESK"},
      {"", kUnset, "/home/u", "/home/u/.local/share/TESK"},
      {kUnset, kUnset, "", privateTmp},
      {kUnset, "relative", kUnset, privateTmp},
  };
  for (const Row& row : rows) {
    auto value = [](const std::string& v) { return v == kUnset ? std::nullopt : std::optional(v); };
    EnvironmentGuard::set("TESK_DATA_DIR", value(row.tesk));
    EnvironmentGuard::set("XDG_DATA_HOME", value(row.xdg));
    EnvironmentGuard::set("HOME", value(row.home));
    EXPECT_EQ(zd::dataFolderPath(), row.expected)
        << "TESK_DATA_DIR=" << row.tesk << " XDG_DATA_HOME=" << row.xdg << " HOME=" << row.home;
  }
  EXPECT_FALSE(fs::exists(notMade)) << "TESK_DATA_DIR is used as given, not created";

  struct stat st {};
  ASSERT_EQ(lstat(privateTmp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  // The mode is checked only on a folder this run made, and only that one is removed; a folder
  // that was there before stays.
  if (!privateTmpExisted) {
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    rmdir(privateTmp.c_str());
  }
}

TEST(DataFolder, PrivateFolderRefusesLinksAndOtherOwners) {
  const std::string base = zd::test::makeTempFolder("private");
  const std::string own = base + "/own";
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  const std::string link = base + "/link";
  ASSERT_EQ(symlink(own.c_str(), link.c_str()), 0);
  const std::string file = base + "/file";
  writeWhole(file, "x");
  std::string stranger = "/tmp";  // owned by root
  // Root owns /tmp itself, so a root run needs a folder handed to another user to have one it does
  // not own.
  if (geteuid() == 0) {
    stranger = base + "/stranger";
    ASSERT_EQ(mkdir(stranger.c_str(), 0700), 0);
    ASSERT_EQ(chown(stranger.c_str(), 65534, 65534), 0);
  }

  const std::string fresh = base + "/fresh";
  EXPECT_TRUE(zd::claimPrivateFolder(fresh));
  struct stat st {};
  ASSERT_EQ(lstat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_TRUE(zd::claimPrivateFolder(own));
  // The link points at the folder accepted just above, so the refusal can only come from the link
  // itself.
  EXPECT_FALSE(zd::claimPrivateFolder(link));
  EXPECT_FALSE(zd::claimPrivateFolder(file));
  EXPECT_FALSE(zd::claimPrivateFolder(stranger));
  EXPECT_FALSE(zd::claimPrivateFolder(""));
}

TEST(DataFolder, MakeDirectoriesParentsFirst) {
  const std::string base = zd::test::makeTempFolder("mkdirs");
  const fs::path before = fs::current_path();
  // The relative paths below resolve inside the temporary folder. After this line only EXPECT
  // checks follow, so a failed check cannot skip the restore of the working folder at the end.
  ASSERT_EQ(chdir(base.c_str()), 0);

  EXPECT_TRUE(zd::makeDirectories("a/b/c"));
  EXPECT_TRUE(isFolder("a") && isFolder("a/b") && isFolder("a/b/c"));
  EXPECT_TRUE(zd::makeDirectories("a/b/c")) << "an existing folder is success";
  EXPECT_TRUE(zd::makeDirectories("d/e/"));
  EXPECT_TRUE(isFolder("d/e"));

  // "C:" looks like a drive prefix and is never made, so "C:/x" cannot be.
  EXPECT_FALSE(zd::makeDirectories("C:/x"));
  EXPECT_FALSE(fs::exists("C:"));

  writeWhole("plain", "x");
  EXPECT_FALSE(zd::makeDirectories("plain/sub"));
  EXPECT_FALSE(zd::makeDirectories(""));

  EXPECT_TRUE(zd::makeDirectories(base + "/abs/olute"));
  EXPECT_TRUE(isFolder(base + "/abs/olute"));
  fs::current_path(before);
}

TEST(AtomicWrite, TempNamePattern) {
  EXPECT_EQ(zd::atomicTempName("/d/settings.txt", 4242, 0), "/d/settings.txt.4242-0.tmp");
  EXPECT_EQ(zd::atomicTempName("/d/x", 1, 4294967295u), "/d/x.1-4294967295.tmp");
}

TEST(AtomicWrite, ReplacesTheWholeFileAndLeavesNoTemp) {
  const std::string folder = zd::test::makeTempFolder("atomic");
  const std::string target = folder + "/settings.txt";
  writeWhole(target, std::string(5000, 'o'));

  // The explicit length of 9 keeps the bytes after the embedded NUL. The literal is split after
  // \xff because the "e" of "end" is a hex digit and would be read as part of the escape.
  const std::string binary("a\0b\r\n\xff" "end", 9);
  for (const std::string& text : {std::string(20000, 'n'), binary, std::string()}) {
    const std::uint32_t counter = zd::nextAtomicTempCounter();
    ASSERT_TRUE(zd::writeFileAtomically(target, text));
    EXPECT_EQ(readWhole(target), text);
    // One write uses up one number, while reading the counter uses none.
    EXPECT_EQ(zd::nextAtomicTempCounter(), counter + 1);
    // Also proves that the target exists after the empty text, where readWhole alone could not
    // tell an empty file from a missing one.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"settings.txt"});
  }
}

TEST(AtomicWrite, PlantedTempNamesAreSkippedUntouched) {
  const std::string folder = zd::test::makeTempFolder("planted");
  const std::string target = folder + "/settings.txt";
  const std::string victim = folder + "/victim";
  writeWhole(victim, "keep me");

  // Someone who guesses the next two temporary names plants a link and a file kept open
  // and locked, as a writer at work holds its own.
  const std::uint32_t next = zd::nextAtomicTempCounter();
  const unsigned long pid = static_cast<unsigned long>(getpid());
  const std::string linkName = zd::atomicTempName(target, pid, next);
  const std::string fileName = zd::atomicTempName(target, pid, next + 1);
  ASSERT_EQ(symlink(victim.c_str(), linkName.c_str()), 0);
  writeWhole(fileName, "planted");
  const int held = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  // flock belongs to the open file description, so the lock also holds against another open in
  // this same process. It must stay held until the write returns, or the planted file would count
  // as a leftover and be swept.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  ASSERT_TRUE(zd::writeFileAtomically(target, "new text"));
  close(held);
  EXPECT_EQ(readWhole(target), "new text");
  EXPECT_EQ(readWhole(victim), "keep me");
  EXPECT_EQ(readWhole(fileName), "planted");
  struct stat st {};
  EXPECT_EQ(lstat(linkName.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // With next at 10, the link blocks 10, the planted file blocks 11, the write succeeds with 12,
  // and 13 is the next number.
  EXPECT_EQ(zd::nextAtomicTempCounter(), next + 3);
}

// Temporaries that killed writers left are swept by the next write of the same target,
// however young; a writer still at work (its lock held) keeps its own, and names that are
// not temporaries of this target are left alone.
TEST(AtomicWrite, LeftoversOfKilledWritersAreSweptAndLiveOnesKept) {
  const std::string folder = zd::test::makeTempFolder("sweep");
  const std::string target = folder + "/settings.txt";
  // Process 1 is a running process, yet its file must go: the lock decides, not whether the
  // process id in the name is in use.
  const std::vector<std::string> swept = {"settings.txt.4242-7.tmp", "settings.txt.1-0.tmp"};
  // In order: a locked temporary, another target's temporary, extra text after ".tmp", a process
  // id that is not a number, and a name without the "-counter" part.
  const std::vector<std::string> kept = {"settings.txt.99-3.tmp", "other.txt.4242-7.tmp", "settings.txt.4242-7.tmp.bak",
                                         "settings.txt.x-1.tmp", "settings.txt.12.tmp"};
  for (const std::string& name : swept) writeWhole(folder + "/" + name, "killed");
  for (const std::string& name : kept) writeWhole(folder + "/" + name, "kept");
  const int live = open((folder + "/settings.txt.99-3.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);

  ASSERT_TRUE(zd::writeFileAtomically(target, "new text"));
  close(live);
  EXPECT_EQ(readWhole(target), "new text");
  for (const std::string& name : swept) EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(readWhole(folder + "/" + name), "kept") << name;
}

TEST(AtomicWrite, FailedWriteKeepsTheOldFileAndNoTemp) {
  // Read-only folder: the temporary file cannot be made.
  char pattern[] = "/tmp/tesk-readonly-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string readOnly = pattern;
  const std::string target = readOnly + "/settings.txt";
  writeWhole(target, "old");
  // The old file is written before this, since mode 0555 lets users list and enter the folder but
  // not add, rename or remove entries.
  ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
  // Exactly 1 means that the write itself returned false; 2 or -1 would mean that the child never
  // gave an answer.
  EXPECT_EQ(runUnprivileged([&] { return zd::writeFileAtomically(target, "new"); }), 1);
  EXPECT_EQ(readWhole(target), "old");
  EXPECT_EQ(folderEntries(readOnly), std::vector<std::string>{"settings.txt"});
  // Removing the file inside needs write permission on the folder again.
  chmod(readOnly.c_str(), 0755);
  fs::remove_all(readOnly);

  // The rename fails (a folder holds the name): the temporary file goes again.
  const std::string folder = zd::test::makeTempFolder("rename");
  // A file cannot be renamed over a folder, so the write gets as far as its last step before it
  // fails.
  ASSERT_TRUE(zd::makeDirectories(folder + "/settings.txt/inner"));
  EXPECT_FALSE(zd::writeFileAtomically(folder + "/settings.txt", "new"));
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"settings.txt"});
  EXPECT_TRUE(isFolder(folder + "/settings.txt/inner"));

  // A missing folder is not created by the write.
  EXPECT_FALSE(zd::writeFileAtomically(folder + "/missing/settings.txt", "new"));
  EXPECT_FALSE(fs::exists(folder + "/missing"));
  EXPECT_FALSE(zd::writeFileAtomically("", "new"));
}
