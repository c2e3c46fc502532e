// The application's window on a private X server: its size and title, and the ways it ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

#include "tests/gui/VirtualDisplay.hpp"

namespace {

using namespace std::chrono_literals;
using zd::test::VirtualDisplay;

struct RunningApp {
  pid_t pid = -1;
  std::string log;
  std::string window;
};

// Starts the application on the display and waits for its window.
RunningApp startApp(const VirtualDisplay& display, const std::string& folder) {
  zd::test::Env env = display.environment();
  env.push_back({"TESK_DATA_DIR", folder});
  // A JACK server nobody runs: the application neither starts one nor waits for it.
  env.push_back({"JACK_DEFAULT_SERVER", "tesk-gui-none-" + std::to_string(getpid())});
  RunningApp app;
  app.log = folder + "/app.log";
  app.pid = zd::test::spawnProgram({ZD_APP}, env, app.log);
  app.window = display.waitForWindow("^TESK Vora$", 15s);
  return app;
}

}  // namespace

TEST(GuiWindow, OpensAt960x724TitledTeskVora) {
  ZD_REQUIRE_DISPLAY(display);
  const std::string folder = zd::test::makeTempFolder("gui-window");
  RunningApp app = startApp(display, folder);
  ASSERT_FALSE(app.window.empty()) << zd::test::readText(app.log);
  // The UI sets its size on its first frame; give the server a moment to apply it.
  std::string geometry;
  for (int i = 0; i < 40 && geometry.find("Geometry: 960x724") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    geometry = zd::test::captureCommand("DISPLAY=" + display.name() + " xdotool getwindowgeometry " + app.window);
  }
  EXPECT_NE(geometry.find("Geometry: 960x724"), std::string::npos) << geometry;
  const std::string title = zd::test::captureCommand("DISPLAY=" + display.name() + " xdotool getwindowname " + app.window);
  EXPECT_EQ(title, "TESK Vora\n");
  kill(app.pid, SIGTERM);
  EXPECT_EQ(zd::test::waitForExit(app.pid, 5s), 0) << zd::test::readText(app.log);
  EXPECT_EQ(zd::test::readText(app.log).find("running without a window"), std::string::npos);
}

TEST(GuiWindow, ClosingTheWindowEndsTheProgramCleanly) {
  ZD_REQUIRE_DISPLAY(display);
  const std::string folder = zd::test::makeTempFolder("gui-close");
  RunningApp app = startApp(display, folder);
  ASSERT_FALSE(app.window.empty()) << zd::test::readText(app.log);
  std::this_thread::sleep_for(300ms);  // a few frames
  ASSERT_EQ(zd::test::runCommand("DISPLAY=" + display.name() + " " ZD_WM_DELETE " " + app.window), 0);
  const auto sent = std::chrono::steady_clock::now();
  const int code = zd::test::waitForExit(app.pid, 5s);
  EXPECT_EQ(code, 0) << zd::test::readText(app.log);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
  // The window went away without falling back to running windowless.
  EXPECT_EQ(zd::test::readText(app.log).find("running without a window"), std::string::npos);
}
