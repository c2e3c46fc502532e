// What a long take costs the window in memory: the application under a private X server,
// a 10-minute 48 kHz mono take pasted and prepared. Reported: the window's own resident
// memory before the paste, the peak while the take is read, analysed and prepared (the
// kernel's high-water mark), what stays once it is prepared, and the peak above the
// window's own in float copies of the take. Target: the window's own plus at most 2.3
// copies at the peak.
//
// With --two-hours it pastes a two-hour 48 kHz mono WAV instead, which the window refuses for
// its length: reported is the peak above the window's own while it does (target: under 100 MB,
// since the header alone decides and the file is never loaded).
//
// Needs Xvfb, xdotool, xclip, espeak-ng and sox; run from the build folder, optionally
// naming another build's application to measure it instead:
//   bench/bench_prepare_window_memory [--two-hours] [PATH/TO/tesk-vora]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/gui/VirtualDisplay.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zd::test::VirtualDisplay;

constexpr double kTakeSeconds = 600.0;
constexpr double kRate = 48000.0;
constexpr const char* kRestingPlace = "480 700";
constexpr const char* kSaveButton = "753 612";

// A field of /proc/<pid>/status in MB (VmRSS, VmHWM), or -1.
double statusMb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream values(line.substr(field.size() + 1));
    double kb = 0.0;
    values >> kb;
    return kb / 1024.0;
  }
  return -1.0;
}

// Resets the high-water mark to the resident size now (Linux 4.0 and later).
bool resetPeak(pid_t pid) {
  std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

int fail(const char* what) {
  std::fprintf(stderr, "prepare_window_memory: %s\n", what);
  return 1;
}

// Steady-clock time of the last picture frame_watch has seen, or none.
Clock::time_point lastFrame(const std::string& log) {
  const std::string text = zd::test::readText(log);
  const size_t ready = text.find("ready\n");
  if (ready == std::string::npos) return {};
  const size_t end = text.find_last_of('\n');
  const size_t start = text.find_last_of('\n', end - 1);
  if (end == std::string::npos || start == std::string::npos || start < ready + 5) return {};
  const std::chrono::duration<double, std::milli> ms(std::atof(text.substr(start + 1, end - start - 1).c_str()));
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(ms));
}

// Waits until no picture has come for `still` (a running job pulses the status pill in
// every frame, so a still window has no job), at most `timeout`; the peak is read meanwhile.
bool waitForStill(pid_t app, const std::string& log, std::chrono::milliseconds still, std::chrono::seconds timeout,
                  double& peak) {
  const auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    peak = std::max(peak, statusMb(app, "VmHWM"));
    if (Clock::now() - lastFrame(log) >= still) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

}  // namespace

// A two-hour 16-bit mono WAV at 48 kHz, declared whole; sparse, so it costs no disk.
bool writeTwoHourTake(const std::string& path) {
  const std::uint32_t dataBytes = 2u * 3600u * 48000u * 2u;
  unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0x77, 0x01, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'};
  const auto putU32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  putU32(4, dataBytes + 36);
  putU32(40, dataBytes);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    if (!out) return false;
  }
  return truncate(path.c_str(), static_cast<off_t>(sizeof header + dataBytes)) == 0;
}

int main(int argc, char** argv) {
  const bool twoHours = argc > 1 && std::string(argv[1]) == "--two-hours";
  const int programAt = twoHours ? 2 : 1;
  const std::string program = argc > programAt ? argv[programAt] : ZD_APP;
  for (const char* tool : {"Xvfb", "xdotool", "xclip", "espeak-ng", "sox"})
    if (!zd::test::haveTool(tool)) return std::fprintf(stderr, "prepare_window_memory: %s is not installed\n", tool), 77;
  char pattern[] = "/tmp/tesk-memory-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return fail("no temporary folder");
  const std::string folder = pattern;
  const std::string speech = folder + "/speech.wav";
  const std::string take = folder + "/take.wav";
  // Speech with a pause after every sentence, repeated to ten minutes, over a quiet room.
  const std::string sentence = "The morning light comes slowly over the quiet hills and the river valley below.";
  const std::string voice = folder + "/voice.wav";
  const std::string room = folder + "/room.wav";
  if (twoHours) {
    if (!writeTwoHourTake(take)) return fail("could not make the take");
  } else if (zd::test::runCommand("espeak-ng -w '" + speech + "' '" + sentence + "' >/dev/null 2>&1") != 0 ||
      zd::test::runCommand("sox -R '" + speech + "' -r 48000 -c 1 -b 32 -e floating-point '" + voice +
                           "' vol 0.5 pad 0 1 repeat 150 trim 0 600 >/dev/null 2>&1") != 0 ||
      zd::test::runCommand("sox -R -n -r 48000 -c 1 -b 32 -e floating-point '" + room +
                           "' synth 600 pinknoise vol 0.004 >/dev/null 2>&1") != 0 ||
      zd::test::runCommand("sox -R -m '" + voice + "' '" + room + "' -b 24 '" + take + "' >/dev/null 2>&1") != 0)
    return fail("could not make the take");

  VirtualDisplay display;
  if (display.name().empty()) return fail("Xvfb did not start");
  zd::test::Env env = display.environment();
  env.push_back({"TESK_DATA_DIR", folder + "/data"});
  env.push_back({"JACK_DEFAULT_SERVER", "tesk-bench-none-" + std::to_string(getpid())});
  const pid_t app = zd::test::spawnProgram({program}, env, folder + "/app.log");
  const std::string window = display.waitForWindow("^TESK Vora$", 60s);
  if (window.empty()) return fail("the window did not open");
  const std::string log = folder + "/frames.log";
  const pid_t watch = zd::test::spawnProgram({ZD_FRAME_WATCH, window}, {{"DISPLAY", display.name()}}, log);
  const auto closeAll = [&] {
    kill(watch, SIGTERM);
    zd::test::waitForExit(watch, 5s);
    kill(app, SIGTERM);
    zd::test::waitForExit(app, 10s);
    zd::test::runCommand("rm -rf '" + folder + "'");
    return 0;
  };
  double ignored = 0.0;
  display.xdotool(std::string("mousemove ") + kRestingPlace);
  if (!waitForStill(app, log, 2s, 60s, ignored)) return fail("the new window never went still");
  const double own = statusMb(app, "VmRSS");
  if (!resetPeak(app)) return fail("could not reset the high-water mark");

  zd::test::runCommand("printf '%s' '" + take + "' | DISPLAY=" + display.name() + " xclip -selection clipboard");
  display.xdotool("windowfocus " + window);
  display.xdotool("keydown ctrl+v");
  std::this_thread::sleep_for(150ms);
  display.xdotool("keyup ctrl+v");
  if (twoHours) {
    // The refusal redraws the load card; the window is still again once it shows.
    const auto pasted = Clock::now();
    const auto until = pasted + 60s;
    while (Clock::now() < until && lastFrame(log) < pasted) std::this_thread::sleep_for(50ms);
    double peak = 0.0;
    if (lastFrame(log) < pasted || !waitForStill(app, log, 3s, 120s, peak)) return fail("the paste was not answered");
    peak = std::max(peak, statusMb(app, "VmHWM"));
    std::printf("two-hour mono take at 48 kHz (691.2 MB of file), refused for its length\n");
    std::printf("window alone:   %7.1f MB\n", own);
    std::printf("peak:           %7.1f MB  (window + %.1f MB; target < 100)\n", peak, peak - own);
    return closeAll();
  }
  // The take is read and analysed first: the resident size rises past the window's own
  // by more than a copy before the job can end.
  const double copyMb = kTakeSeconds * kRate * sizeof(float) / (1024.0 * 1024.0);
  double peak = 0.0;
  const auto until = Clock::now() + 60s;
  while (Clock::now() < until && statusMb(app, "VmHWM") < own + copyMb) std::this_thread::sleep_for(100ms);
  if (statusMb(app, "VmHWM") < own + copyMb) return fail("the paste started no job");
  if (!waitForStill(app, log, 3s, 300s, peak)) return fail("the preparation did not end in 300 s");
  const double after = statusMb(app, "VmRSS");

  // Only a prepared take can be saved: the file proves the job ran to its end.
  display.xdotool(std::string("mousemove --window ") + window + " " + kSaveButton);
  std::this_thread::sleep_for(500ms);
  display.xdotool("click 1");
  const std::string saved = folder + "/take (TESK Vora).wav";
  const auto saveUntil = Clock::now() + 60s;
  while (access(saved.c_str(), F_OK) != 0 && Clock::now() < saveUntil) std::this_thread::sleep_for(100ms);
  if (access(saved.c_str(), F_OK) != 0) return fail("the take was not prepared (it could not be saved)");

  std::printf("10-minute mono take at 48 kHz (%.1f MB as floats)\n", copyMb);
  std::printf("window alone:        %7.1f MB\n", own);
  std::printf("peak while preparing: %6.1f MB  (window + %.2f copies of the take; target <= 2.3)\n", peak,
              (peak - own) / copyMb);
  std::printf("after preparing:     %7.1f MB  (window + %.2f copies; anonymous %.1f, files %.1f, shared %.1f)\n",
              after, (after - own) / copyMb, statusMb(app, "RssAnon"), statusMb(app, "RssFile"),
              statusMb(app, "RssShmem"));

  return closeAll();
}
