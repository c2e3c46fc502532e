/*
 * Gives the tests temporary folders, folder listings, a PATH lookup, a polling wait and shell
 * commands with their exit status. The one piece of state kept between files is the data folder:
 * it has to be set before the first temporary folder is made, or that folder lands in /tmp.
 */
#include "TestSupport.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zd::test {

namespace {
std::string gDataFolder;
}

void setDataFolder(const std::string& path) { gDataFolder = path; }

const std::string& dataFolder() { return gDataFolder; }

std::vector<std::string> namesContaining(const std::string& dir, const char* fragment) {
  std::vector<std::string> found;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (std::strstr(e->d_name, fragment) != nullptr) found.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  return found;
}

std::string makeTempFolder(const std::string& stem) {
  static std::atomic<unsigned> counter{0};
  std::string base = gDataFolder.empty() ? std::string("/tmp") : gDataFolder;
  // The counter separates folders within a process and mkdtemp replaces the X's, so stem "a" first
  // gives /tmp/a-0- plus six characters when no data folder is set.
  std::string path = base + "/" + stem + "-" + std::to_string(counter.fetch_add(1)) + "-XXXXXX";
  std::string buf = path;
  // An empty string tells the caller that no folder was made.
  if (mkdtemp(buf.data()) == nullptr) return std::string();
  return buf;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last check counts a condition met during the final sleep, and tests once even with a zero
  // limit.
  return done();
}

bool haveTool(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string all(path);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    // Steps past the colon: "/bin:/usr/bin" gives starts 0 and 5, then 14, which is beyond the
    // size 13 and ends the loop.
    start = end + 1;
  }
  return false;
}

bool inCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

int runCommand(const std::string& command) {
  int status = std::system(command.c_str());
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A shell ended by a signal has no exit code and also gives -1.
  return -1;
}

std::string captureCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the command and yields its status, so it follows the read to end of file.
  int rc = pclose(pipe);
  if (status) *status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
  return out;
}

}  // namespace zd::test
