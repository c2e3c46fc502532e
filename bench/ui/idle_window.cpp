// What the window costs while nobody touches it: the application under a private X server
// with a prepared take of about a minute, left idle for 10 s, then playing for 30 s (the play
// head moving as it does on a song's take, some 15 pixels a second). Reported: the program's
// CPU time (user + system, all its threads) per second of wall time, the pictures the X
// server saw put into the window per second, and how long after a click and after the play
// button the first new picture came. Target: at most 0.05 CPU seconds a second while idle.
//
// Needs Xvfb, xdotool, xclip, espeak-ng and sox; run from the build folder:
//   bench/bench_idle_window
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/VirtualDisplay.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zd::test::VirtualDisplay;

// Places on the 960 x 724 page.
constexpr const char* kPlayPrepared = "103 412";
constexpr const char* kStopButton = "378 412";
constexpr const char* kRestingPlace = "480 700";

// User plus system CPU seconds of the process so far, all threads.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Steady-clock times of the pictures frame_watch has seen.
std::vector<Clock::time_point> frames(const std::string& log) {
  std::vector<Clock::time_point> out;
  const std::string text = zd::test::readText(log);
  size_t at = text.find("ready\n");
  if (at == std::string::npos) return out;
  for (at += 6; at < text.size();) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::chrono::duration<double, std::milli> ms(std::atof(text.substr(at, end - at).c_str()));
    out.push_back(Clock::time_point(std::chrono::duration_cast<Clock::duration>(ms)));
    at = end + 1;
  }
  return out;
}

size_t countSince(const std::string& log, Clock::time_point from) {
  size_t n = 0;
  for (const Clock::time_point t : frames(log)) n += t >= from;
  return n;
}

// Waits until no picture has come for `still`, at most `timeout`.
bool waitForStill(const std::string& log, std::chrono::milliseconds still, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    const std::vector<Clock::time_point> seen = frames(log);
    const Clock::time_point last = seen.empty() ? Clock::time_point() : seen.back();
    if (Clock::now() - last >= still) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Milliseconds from `from` to the first picture after it; -1 when none came within 10 s.
double firstFrameAfter(const std::string& log, Clock::time_point from) {
  const auto until = Clock::now() + 10s;
  while (Clock::now() < until) {
    for (const Clock::time_point t : frames(log))
      if (t >= from) return std::chrono::duration<double, std::milli>(t - from).count();
    std::this_thread::sleep_for(10ms);
  }
  return -1.0;
}

struct Stretch {
  double cpuPerSecond = 0.0;
  double framesPerSecond = 0.0;
};

Stretch measure(pid_t app, const std::string& log, std::chrono::seconds length) {
  const auto start = Clock::now();
  const double cpu0 = cpuSeconds(app);
  std::this_thread::sleep_for(length);
  const double cpu1 = cpuSeconds(app);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  return {(cpu1 - cpu0) / wall, static_cast<double>(countSince(log, start)) / wall};
}

int fail(const char* what) {
  std::fprintf(stderr, "idle_window: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  for (const char* tool : {"Xvfb", "xdotool", "xclip", "espeak-ng", "sox"})
    if (!zd::test::haveTool(tool)) return std::fprintf(stderr, "idle_window: %s is not installed\n", tool), 77;
  char pattern[] = "/tmp/tesk-idle-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return fail("no temporary folder");
  const std::string folder = pattern;
  const std::string speech = folder + "/speech.wav";
  const std::string take = folder + "/take.wav";
  if (zd::test::runCommand("espeak-ng -w '" + speech +
                           "' 'This is a vocal take for the idle benchmark, spoken twice over.' >/dev/null 2>&1") != 0 ||
      zd::test::runCommand("sox '" + speech + "' '" + take + "' repeat 15 >/dev/null 2>&1") != 0)
    return fail("could not make the take");

  VirtualDisplay display;
  if (display.name().empty()) return fail("Xvfb did not start");
  zd::test::Env env = display.environment();
  env.push_back({"TESK_DATA_DIR", folder + "/data"});
  env.push_back({"JACK_DEFAULT_SERVER", "tesk-bench-none-" + std::to_string(getpid())});
  const pid_t app = zd::test::spawnProgram({ZD_APP}, env, folder + "/app.log");
  const std::string window = display.waitForWindow("^TESK Vora$", 60s);
  if (window.empty()) return fail("the window did not open");
  const std::string log = folder + "/frames.log";
  const pid_t watch = zd::test::spawnProgram({ZD_FRAME_WATCH, window}, {{"DISPLAY", display.name()}}, log);

  // Paste the take (again while the window shows no job running: a busy job pulses the
  // status pill in every frame), then wait for the window to go still: the job has ended.
  zd::test::runCommand("printf '%s' '" + take + "' | DISPLAY=" + display.name() + " xclip -selection clipboard");
  display.xdotool(std::string("mousemove ") + kRestingPlace);
  if (!waitForStill(log, 2s, 60s)) return fail("the new window never went still");
  bool working = false;
  for (int attempt = 0; attempt < 5 && !working; ++attempt) {
    const auto sent = Clock::now();
    display.xdotool("windowfocus " + window);
    display.xdotool("keydown ctrl+v");
    std::this_thread::sleep_for(150ms);
    display.xdotool("keyup ctrl+v");
    const auto until = Clock::now() + 10s;
    while (!working && Clock::now() < until) {
      working = countSince(log, sent) >= 20;
      std::this_thread::sleep_for(100ms);
    }
  }
  if (!working) return fail("the paste started no job");
  if (!waitForStill(log, 2s, 180s)) return fail("the window never went still after the paste");

  const Stretch idle = measure(app, log, 10s);

  display.xdotool(std::string("mousemove --window ") + window + " " + kStopButton);
  if (!waitForStill(log, 1s, 30s)) return fail("no stillness over the stop button");
  const auto click = Clock::now();
  display.xdotool("click 1");
  const double clickMs = firstFrameAfter(log, click);
  display.xdotool(std::string("mousemove --window ") + window + " " + kPlayPrepared);
  if (!waitForStill(log, 1s, 30s)) return fail("no stillness over the play button");
  const auto play = Clock::now();
  display.xdotool("click 1");
  const double playMs = firstFrameAfter(log, play);
  std::this_thread::sleep_for(300ms);
  display.xdotool(std::string("mousemove ") + kRestingPlace);
  std::this_thread::sleep_for(700ms);
  const Stretch playing = measure(app, log, 30s);

  std::printf("idle window, prepared take, 10 s: %.4f CPU s per s, %.1f frames per s (target <= 0.05)\n",
              idle.cpuPerSecond, idle.framesPerSecond);
  std::printf("playing, 30 s:                    %.4f CPU s per s, %.1f frames per s\n", playing.cpuPerSecond,
              playing.framesPerSecond);
  std::printf("first frame after a click: %.0f ms; after the play button: %.0f ms\n", clickMs, playMs);

  kill(watch, SIGTERM);
  zd::test::waitForExit(watch, 5s);
  kill(app, SIGTERM);
  zd::test::waitForExit(app, 10s);
  zd::test::runCommand("rm -rf '" + folder + "'");
  return idle.cpuPerSecond <= 0.05 ? 0 : 2;
}
