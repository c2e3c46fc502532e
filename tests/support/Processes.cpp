#include "Processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
  // JACK_NO_START_SERVER: a poll that comes before the server is up must not start one itself.
  const std::string lsp = "JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER='" + server + "' jack_lsp 2>/dev/null";
  for (int i = 0; i < 200 && !up; ++i) {
    up = captureCommand(lsp).find("system:playback_1") != std::string::npos;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

DummyJack::~DummyJack() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitFor(pid, std::chrono::seconds(5));
}

}  // namespace zd::test
