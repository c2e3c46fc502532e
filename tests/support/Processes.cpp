/*
 * Starts outside programs for the tests and bounds the waits on them. One path launches a
 * long-running process with its output in a log and later collects its exit code; the other runs a
 * shell command and returns what it printed. The dummy JACK server uses both: launched the first
 * way, it is polled through the second until its ports appear, and its destructor stops and reaps
 * it.
 */
#include "Processes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestSupport.hpp"

namespace zd::test {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The program is started without a PATH search, so argv[0] must be a path. The display variables
// go first, so env can still set them again. A failed fork returns -1; a failed exec shows up
// later as exit code 127.
pid_t spawn(const std::vector<std::string>& argv, const Env& env, const std::string& logPath) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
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

// A death by signal is reported as 128 plus its number, so SIGTERM (15) gives 143. On timeout the
// process is killed and reaped, and the result is -1.
int waitFor(pid_t pid, std::chrono::milliseconds timeout) {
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

std::string captureWithin(const std::string& command, std::chrono::milliseconds limit, int* status) {
  std::string out;
  if (status) *status = -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return out;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return out;
  }
  if (pid == 0) {
    setpgid(0, 0);  // its own group, so a timeout ends whatever it started
    // The copy on descriptor 1 loses close-on-exec, so it alone survives into the shell.
    dup2(fds[1], 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Set on both sides of the fork, so the group exists whichever process runs first.
  setpgid(pid, pid);
  // While the parent held a write end, read would never report end of file.
  close(fds[1]);
  const auto until = std::chrono::steady_clock::now() + limit;
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  };
  bool open = true;
  while (open && left() > 0) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min<long>(left(), 100))) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    open = n > 0 || (n < 0 && errno == EINTR);
  }
  close(fds[0]);
  int rc = 0;
  // The output can end before the shell exits, so the same deadline also covers this wait.
  for (;;) {
    if (waitpid(pid, &rc, WNOHANG) == pid) {
      if (status && WIFEXITED(rc)) *status = WEXITSTATUS(rc);
      return out;
    }
    if (left() <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The negative pid signals the whole group; status stays -1.
  kill(-pid, SIGKILL);
  waitpid(pid, &rc, 0);
  return out;
}

std::string jackPorts(const std::string& server, const std::string& options) {
  return captureWithin("JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER='" + server + "' jack_lsp " + options + " 2>/dev/null",
                       std::chrono::seconds(10));
}

DummyJack::DummyJack(const std::string& name, const std::string& folder, int period, bool verbose)
    : server(name), log(folder + "/jackd-" + name + ".log") {
  const std::string found = captureCommand("command -v jackd");
  std::vector<std::string> argv = {found.substr(0, found.find('\n'))};
  if (verbose) argv.push_back("-v");
  // A generous client timeout: on a loaded machine a client's open or its process cycle may
  // take longer than JACK's default half second, which must not read as a missing server.
  for (const char* a : {"-t", "5000", "-n", server.c_str(), "-d", "dummy", "-r", "48000", "-p"}) argv.push_back(a);
  argv.push_back(std::to_string(period));
  pid = spawn(argv, {}, log);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // After 20 seconds without the playback port, up stays false and nothing is thrown.
  while (!up && std::chrono::steady_clock::now() < until) {
    up = jackPorts(server).find("system:playback_1") != std::string::npos;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

DummyJack::~DummyJack() {
  // With -1, kill would signal every process it may reach.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitFor(pid, std::chrono::seconds(5));
}

}  // namespace zd::test
