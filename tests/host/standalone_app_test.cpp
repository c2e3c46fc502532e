// The standalone application end to end: on a private X server it starts, plays through
// JACK, RtAudio or the silent clock, and stops cleanly on SIGTERM and SIGINT; with no display
// at all it says so and ends at once, before opening any audio client.
#include <gtest/gtest.h>

#include <fcntl.h>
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

#include "support/Processes.hpp"
#include "support/TestSupport.hpp"
#include "tests/gui/VirtualDisplay.hpp"

namespace {

using zd::test::DummyJack;
using zd::test::Env;
using zd::test::readFile;
using zd::test::spawn;
using zd::test::waitFor;

std::string appPath() { return std::string(ZD_TEST_BUILD_DIR) + "/../tesk-vora"; }

struct AppRun {
  int exitCode = -1;
  std::string output;
};

AppRun runApp(const Env& env, int signal, const std::string& folder) {
  const std::string log = folder + "/app.log";
  const pid_t pid = spawn({appPath()}, env, log);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  kill(pid, signal);
  AppRun run;
  run.exitCode = waitFor(pid, std::chrono::seconds(10));
  run.output = readFile(log);
  return run;
}

const char* kNoDisplayLine = "TESK Vora needs a graphical desktop (no X11 or Wayland display was found).\n";

// The environment of a run on the display, with its own data folder and JACK server name.
Env displayEnv(const zd::test::VirtualDisplay& display, const std::string& folder, const std::string& jackServer) {
  Env env = display.environment();
  env.push_back({"JACK_DEFAULT_SERVER", jackServer});
  env.push_back({"TESK_DATA_DIR", folder});
  return env;
}

}  // namespace

TEST(StandaloneApp, StopsCleanlyOnSigtermAndSigint) {
  ASSERT_EQ(access(appPath().c_str(), X_OK), 0) << appPath();
  ZD_REQUIRE_DISPLAY(display);
  const std::string folder = zd::test::makeTempFolder("app");
  // A JACK server name nobody runs: the application must not start one and falls back.
  const Env env = displayEnv(display, folder, "tesk-test-none-" + std::to_string(getpid()));
  for (int signal : {SIGTERM, SIGINT}) {
    const AppRun run = runApp(env, signal, folder);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("window could not"), std::string::npos) << run.output;
    const bool silent = run.output.find("running on a silent clock") != std::string::npos;
    const bool device = run.output.find("audio through RtAudio") != std::string::npos;
    EXPECT_TRUE(silent || device) << run.output;
    EXPECT_EQ(run.output.find("JACK client"), std::string::npos);
  }
}

TEST(StandaloneApp, PlaysThroughAJackServerWithItsPortsConnected) {
  ZD_REQUIRE_TOOL("jackd");
  ZD_REQUIRE_TOOL("jack_lsp");
  ZD_REQUIRE_DISPLAY(display);
  const std::string folder = zd::test::makeTempFolder("jack");
  const std::string server = "tesk-test-" + std::to_string(getpid());
  const Env env = displayEnv(display, folder, server);
  DummyJack jack(server, folder);
  if (!jack.up) {
    if (zd::test::inCi()) FAIL() << "the JACK dummy server did not start: " << readFile(jack.log);
    GTEST_SKIP() << "the JACK dummy server did not start here";
  }

  const std::string log = folder + "/app.log";
  const pid_t app = spawn({appPath()}, env, log);
  std::string ports;
  for (int i = 0; i < 100; ++i) {
    ports = zd::test::jackPorts(server, "-c");
    if (ports.find("TESK Vora:out_right\n   system:playback_2") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(app, SIGTERM);
  const int exitCode = waitFor(app, std::chrono::seconds(10));

  EXPECT_NE(ports.find("TESK Vora:out_left\n   system:playback_1"), std::string::npos) << ports;
  EXPECT_NE(ports.find("TESK Vora:out_right\n   system:playback_2"), std::string::npos) << ports;
  EXPECT_NE(ports.find("TESK Vora:events_in"), std::string::npos) << ports;
  const std::string output = readFile(log);
  EXPECT_EQ(exitCode, 0) << output;
  EXPECT_NE(output.find("audio through the JACK client \"TESK Vora\" (48000 Hz, 256 frames)"), std::string::npos)
      << output;
}

// Without X11 or Wayland the program is of no use: one line, exit code 1, and no JACK client,
// even with a server ready to take one. The server's own log is the witness.
TEST(StandaloneApp, WithoutADisplayItSaysSoAndOpensNoAudio) {
  ZD_REQUIRE_TOOL("jackd");
  ZD_REQUIRE_TOOL("jack_lsp");
  const std::string folder = zd::test::makeTempFolder("nodisplay");
  const std::string server = "tesk-test-nd-" + std::to_string(getpid());
  DummyJack jack(server, folder, 256, true);
  if (!jack.up) {
    if (zd::test::inCi()) FAIL() << "the JACK dummy server did not start: " << readFile(jack.log);
    GTEST_SKIP() << "the JACK dummy server did not start here";
  }
  const std::string log = folder + "/app.log";
  // spawn clears DISPLAY and WAYLAND_DISPLAY.
  const pid_t app = spawn({appPath()}, {{"JACK_DEFAULT_SERVER", server}, {"TESK_DATA_DIR", folder}}, log);
  // Generous: the bound only tells an ending program from one that runs on.
  EXPECT_EQ(waitFor(app, std::chrono::seconds(10)), 1);
  EXPECT_EQ(readFile(log), kNoDisplayLine);
  const std::string jackLog = readFile(jack.log);
  // jack_lsp's own visit shows that the log names the clients that open.
  ASSERT_NE(jackLog.find("name = lsp"), std::string::npos) << jackLog;
  EXPECT_EQ(jackLog.find("TESK Vora"), std::string::npos) << jackLog;
}

// A display that is named but refuses (no X server behind it): the window is opened before
// any audio library is asked, so the one line that says so is all the user reads.
TEST(StandaloneApp, WithARefusingDisplayItSaysSoInOneLine) {
  const std::string folder = zd::test::makeTempFolder("refused");
  // A display number with no server socket: the connection is refused at once.
  int number = 90;
  const std::string socketFolder = "/tmp/.X11-unix/X";
  while (access((socketFolder + std::to_string(number)).c_str(), F_OK) == 0) ++number;
  const std::string display = std::string(":").append(std::to_string(number));
  const std::string log = folder + "/app.log";
  const pid_t app = spawn({appPath()},
                          {{"DISPLAY", display},
                           {"JACK_DEFAULT_SERVER", "tesk-test-none-" + std::to_string(getpid())},
                           {"TESK_DATA_DIR", folder}},
                          log);
  EXPECT_EQ(waitFor(app, std::chrono::seconds(10)), 1);
  const std::string output = readFile(log);
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
  EXPECT_EQ(output.rfind("TESK Vora: the window could not be opened", 0), 0u) << output;
}
