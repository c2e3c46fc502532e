/*
 * Starts a tool through a shell and renames one file in its folder when inotify reports the event
 * that stands for the requested moment. The watch is set before the process starts, so early
 * events wait in its queue. The loop then polls the watch until a rename succeeds, and after that
 * just waits for the child to end or the time limit to pass.
 */
#include "RenameDuringRun.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Processes.hpp"

namespace zd::test {

namespace {

constexpr auto kRunLimit = std::chrono::seconds(120);
constexpr auto kProcessingDelay = std::chrono::milliseconds(15);

bool isPartFile(const char* name) { return std::strstr(name, ".tesk-part") != nullptr; }

// True when one of the events in the buffer is the moment asked for.
bool momentIn(const char* buffer, ssize_t size, const std::string& from, RunMoment moment) {
  for (ssize_t at = 0; at < size;) {
    const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
    // An event is a fixed header plus len bytes of name, so the step varies; it comes before the
    // skip below, which would otherwise loop forever.
    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    if (e->len == 0) continue;
    if (moment == RunMoment::PartFileMade) {
      if ((e->mask & IN_CREATE) != 0 && isPartFile(e->name)) return true;
    } else if ((e->mask & IN_CLOSE_NOWRITE) != 0 && from == e->name) {
      return true;
    }
  }
  return false;
}

int exitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A tool ended by SIGKILL (9) gives 137, as a shell would report it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

RenamedRun runRenamingAt(const std::vector<std::string>& argv, const std::string& folder, const std::string& from,
                         const std::string& to, RunMoment moment) {
  RenamedRun run;
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return run;
  ::inotify_add_watch(watch, folder.c_str(), IN_CLOSE_NOWRITE | IN_CREATE);
  const std::string log = folder + "/run.log";
  const std::string here = folder + "/";
  // The tool runs in the folder: spawn() changes nothing but the environment, so go there.
  std::vector<std::string> args = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder};
  // The folder becomes $0 and argv becomes "$@"; exec keeps the process id, so the stop and
  // continue signals reach the tool itself.
  args.insert(args.end(), argv.begin(), argv.end());
  const pid_t pid = spawn(args, {}, log);
  const auto until = std::chrono::steady_clock::now() + kRunLimit;
  int status = 0;
  bool ended = false;
  char buffer[16384] __attribute__((aligned(alignof(inotify_event))));
  while (!ended && std::chrono::steady_clock::now() < until) {
    pollfd p{watch, POLLIN, 0};
    if (!run.renamed && ::poll(&p, 1, 5) > 0) {
      const ssize_t n = ::read(watch, buffer, sizeof buffer);
      if (n > 0 && momentIn(buffer, n, from, moment)) {
        if (moment == RunMoment::Processing) std::this_thread::sleep_for(kProcessingDelay);
        ::kill(pid, SIGSTOP);
        struct stat st {};
        // Checked before the rename, which would replace an existing target and hide that it was
        // there.
        run.targetWasThere = ::lstat((here + to).c_str(), &st) == 0;
        run.renamed = ::rename((here + from).c_str(), (here + to).c_str()) == 0;
        ::kill(pid, SIGCONT);
      }
    } else if (run.renamed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // WNOHANG returns 0 while the child runs, so the loop goes on.
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    run.status = -1;
  } else {
    run.status = exitStatus(status);
  }
  ::close(watch);
  run.output = readFile(log);
  ::unlink(log.c_str());
  return run;
}

}  // namespace zd::test
