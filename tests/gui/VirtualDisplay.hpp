#pragma once
// A private X server (Xvfb) for one test, and small process helpers around it. The server
// picks a free display number itself (-displayfd) and is stopped by its pid.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/TestSupport.hpp"

namespace zd::test {

using Env = std::vector<std::pair<std::string, std::string>>;

class VirtualDisplay {
 public:
  // screen: the server's one screen, WIDTHxHEIGHTxDEPTH.
  explicit VirtualDisplay(const char* screen = "1280x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The server goes with the test process, also when that one dies.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }

  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& name() const { return name_; }

  // What a program needs to draw and show GTK panels on this server without a desktop.
  // Under AddressSanitizer leak detection is off: GTK, fontconfig and Mesa keep memory to exit.
  Env environment() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = asan != nullptr && asan[0] != '\0' ? std::string(asan) + ":" : std::string();
    asanOptions += "detect_leaks=0";
    return {{"DISPLAY", name_},
            {"NO_AT_BRIDGE", "1"},
            {"GTK_USE_PORTAL", "0"},
            {"GSETTINGS_BACKEND", "memory"},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"ASAN_OPTIONS", asanOptions}};
  }

  // The first window whose title matches the regular expression, or empty.
  std::string findWindow(const std::string& titlePattern) const {
    const std::string out =
        captureCommand("DISPLAY=" + name_ + " xdotool search --name '" + titlePattern + "' 2>/dev/null");
    return out.substr(0, out.find('\n'));
  }

  std::string waitForWindow(const std::string& titlePattern, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      const std::string id = findWindow(titlePattern);
      if (!id.empty()) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
  }

  // The first mapped and viewable window whose title matches, waiting up to the timeout;
  // empty when none showed.
  std::string waitForVisibleWindow(const std::string& titlePattern, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const std::string out = captureCommand("DISPLAY=" + name_ + " xdotool search --onlyvisible --name '" +
                                             titlePattern + "' 2>/dev/null");
      if (!out.empty()) return out.substr(0, out.find('\n'));
      if (std::chrono::steady_clock::now() >= until) return std::string();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Gives the window the keyboard and waits until the server says it has it (there is no
  // window manager to hand it over); false when it never did within the timeout.
  bool focusWindow(const std::string& id, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
      xdotool("windowfocus " + id);
      std::string focused = captureCommand("DISPLAY=" + name_ + " xdotool getwindowfocus 2>/dev/null");
      while (!focused.empty() && (focused.back() == '\n' || focused.back() == ' ')) focused.pop_back();
      if (focused == id) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // Runs an xdotool command line on this server; its exit status.
  int xdotool(const std::string& arguments) const {
    return runCommand("DISPLAY=" + name_ + " xdotool " + arguments + " >/dev/null 2>&1");
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Starts a program with extra environment variables, its output in logPath.
inline pid_t spawnProgram(const std::vector<std::string>& argv, const Env& env, const std::string& logPath) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
  const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Waits up to the timeout: the exit status (128 + signal when a signal ended it), or -1
// when the program had to be killed.
inline int waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace zd::test

// Skips (or, in CI, fails) when the X tools are missing; fails when the server will not start.
#define ZD_REQUIRE_DISPLAY(display)                                   \
  ZD_REQUIRE_TOOL("Xvfb");                                            \
  ZD_REQUIRE_TOOL("xdotool");                                         \
  ::zd::test::VirtualDisplay display;                                 \
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start"
