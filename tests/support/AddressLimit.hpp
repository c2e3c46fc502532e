#pragma once
// Allocation failures under an address-space limit, for code that must survive running out of
// memory. The limited work runs in a fresh process (this test binary started again for one
// test), where no allocator arena holds free space left by earlier tests, so the limit bites
// where the test expects it. Sanitizers reserve huge shadow regions: under them
// ZD_NO_ADDRESS_LIMIT is defined and the tests skip.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZD_NO_ADDRESS_LIMIT 1
#endif

#ifndef ZD_NO_ADDRESS_LIMIT
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace zd::test {

// The variable that tells the fresh process which part it plays (empty: it is the parent).
inline const char* limitedRunRole(const char* variable) {
  const char* role = std::getenv(variable);
  return role != nullptr && role[0] != '\0' ? role : nullptr;
}

// Caps the address space at what the process maps now plus `extraBytes`; large blocks then
// come from fresh mappings, which the cap refuses. False when the cap cannot be set.
inline bool limitAddressSpace(size_t extraBytes) {
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  const bool read = statm != nullptr && std::fscanf(statm, "%lu", &pages) == 1;
  if (statm != nullptr) std::fclose(statm);
  if (!read) return false;
  const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extraBytes;
  struct rlimit lim {room, room};
  return ::setrlimit(RLIMIT_AS, &lim) == 0;
}

// The fresh process's report: one line the parent picks out of the test output.
[[noreturn]] inline void finishLimitedRun(const std::string& report) {
  std::printf("\nreport:%s\n", report.c_str());
  std::fflush(stdout);
  _exit(0);
}

// Runs the current test again in a fresh process with `variable` set to `role` and returns
// its report ("" after adding a failure when it gave none).
inline std::string runLimited(const char* variable, const std::string& role) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return "";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::setenv(variable, role.c_str(), 1);
    ::execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(fds[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  const size_t at = got.find("\nreport:");
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
    ADD_FAILURE() << "the limited run failed (" << status << "):\n" << got;
    return "";
  }
  const size_t start = at + 8;
  return got.substr(start, got.find('\n', start) - start);
}

}  // namespace zd::test
#endif
