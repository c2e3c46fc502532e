#pragma once
// Child processes for the end-to-end tests: a program started with its output in a log, a
// bounded wait for it, and a JACK server on the dummy back end.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {

using Env = std::vector<std::pair<std::string, std::string>>;

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// Starts a program (argv[0] a path) with extra environment variables, standard output and
// error in logPath. DISPLAY and WAYLAND_DISPLAY are cleared: a display is only the one a test
// gives in env.
pid_t spawn(const std::vector<std::string>& argv, const Env& env, const std::string& logPath);

// Waits up to the timeout; -1 when the process had to be killed, else its exit status
// (128 + signal when a signal ended it).
int waitFor(pid_t pid, std::chrono::milliseconds timeout);

// Runs `command` through /bin/sh with its standard output captured, for at most `limit`: a
// command still running then is killed with every process it started, so a client stuck on a
// server that stopped answering cannot hold a test. `status` gets the exit status, or -1 when
// the command was killed or could not start.
std::string captureWithin(const std::string& command, std::chrono::milliseconds limit, int* status = nullptr);

// The ports a JACK server lists (jack_lsp with `options`, never starting a server); empty when
// it gave no answer within 10 s.
std::string jackPorts(const std::string& server, const std::string& options = "");

// A JACK server with the dummy back end under a name of its own, stopped (SIGTERM) by the
// destructor. `up` tells whether it listed its ports within 20 s.
struct DummyJack {
  DummyJack(const std::string& server, const std::string& folder, int period = 256, bool verbose = false);
  ~DummyJack();
  DummyJack(const DummyJack&) = delete;
  DummyJack& operator=(const DummyJack&) = delete;

  std::string server;
  std::string log;
  pid_t pid = -1;
  bool up = false;
};

}  // namespace zd::test
