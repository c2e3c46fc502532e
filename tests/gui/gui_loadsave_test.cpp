// Loading and saving from the real window on a private X server: a spoken take pasted with
// Ctrl+V, saved beside itself at 24 and then 16 bits, another take loaded through the open
// panel, and a panel closed with Escape that loads nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/VirtualDisplay.hpp"

namespace {

using namespace std::chrono_literals;
using zd::test::VirtualDisplay;

// Places on the 960 x 724 page (the window's first size, zoom 1).
constexpr const char* kLoadButton = "171 127";
constexpr const char* kSaveButton = "753 612";
constexpr const char* kBitsCombo = "845 642";
constexpr const char* kBitsEntry16 = "780 613";  // third entry of the list, which opens upwards
constexpr const char* kRestingPlace = "480 700";  // over the footer: no tooltip

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

class loadsaveGui : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      zd::test::waitForExit(pid, 5s);
    }
  }

  void start(const VirtualDisplay& display) {
    d = &display;
    zd::test::Env env = display.environment();
    env.push_back({"TESK_DATA_DIR", folder + "/data"});
    // A JACK server nobody runs: the application neither starts one nor waits for it.
    env.push_back({"JACK_DEFAULT_SERVER", "tesk-gui-none-" + std::to_string(getpid())});
    log = folder + "/app.log";
    pid = zd::test::spawnProgram({ZD_APP}, env, log);
    window = display.waitForWindow("^TESK Vora$", 15s);
  }

  void clickAt(const char* place) {
    d->xdotool(std::string("mousemove ") + place + " click 1");
    std::this_thread::sleep_for(100ms);
  }

  // Holds the chord for a few frames: the window samples keys once per frame, so a chord
  // pressed and released within one frame would not be seen.
  void holdChord(const std::string& window, const std::string& chord) {
    d->xdotool("windowfocus " + window);
    d->xdotool("keydown " + chord);
    std::this_thread::sleep_for(150ms);
    d->xdotool("keyup " + chord);
  }

  // Clicks SAVE until the file appears (a click while the take is being prepared does
  // nothing); stops at once so that no second file is written.
  bool saveUntil(const std::string& path, std::chrono::seconds timeout = 60s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      clickAt(kSaveButton);
      for (int i = 0; i < 20; ++i) {
        if (exists(path)) {
          d->xdotool(std::string("mousemove ") + kRestingPlace);
          return true;
        }
        std::this_thread::sleep_for(50ms);
      }
    }
    return exists(path);
  }

  // Opens the load panel, focuses it and types `keys`; true when the panel showed and closed.
  bool throughOpenPanel(const std::vector<std::string>& steps) {
    clickAt(kLoadButton);
    const std::string panel = d->waitForWindow("^Load a raw vocal recording$", 10s);
    if (panel.empty()) return false;
    std::this_thread::sleep_for(300ms);  // let GTK finish mapping its dialog
    d->xdotool("windowfocus " + panel);
    for (const std::string& step : steps) {
      d->xdotool(step);
      std::this_thread::sleep_for(200ms);
    }
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      if (d->findWindow("^Load a raw vocal recording$").empty()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  void screenshot(const std::string& name) {
    if (!zd::test::haveTool("import")) return;
    const std::string shots = std::string(ZD_TEST_BUILD_DIR) + "/../gui-shots";
    zd::test::runCommand("mkdir -p " + quoted(shots) + " && DISPLAY=" + d->name() +
                         " import -window root -crop 960x724+0+0 " + quoted(shots + "/" + name));
  }

  std::string soxi(const char* option, const std::string& path) {
    return trimmed(zd::test::captureCommand("soxi " + std::string(option) + " " + quoted(path) + " 2>/dev/null"));
  }
  std::string sha256(const std::string& path) {
    return zd::test::captureCommand("sha256sum " + quoted(path) + " | cut -d' ' -f1");
  }
  bool speak(const std::string& path, const char* words) {
    return zd::test::runCommand("espeak-ng -w " + quoted(path) + " '" + words + "' >/dev/null 2>&1") == 0;
  }

  const VirtualDisplay* d = nullptr;
  std::string folder = zd::test::makeTempFolder("gui-loadsave");
  std::string log;
  std::string window;
  pid_t pid = -1;
};

TEST_F(loadsaveGui, PasteSaveAtTwoDepthsThenLoadThroughThePanel) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("soxi");
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_DISPLAY(display);

  const std::string take = folder + "/take.wav";
  const std::string second = folder + "/second.wav";
  ASSERT_TRUE(speak(take, "This is a short vocal take, sung for the test."));
  ASSERT_TRUE(speak(second, "And here is another one."));
  const std::string takeSum = sha256(take);
  const std::string rate = soxi("-r", take);
  ASSERT_FALSE(rate.empty());

  start(display);
  ASSERT_FALSE(window.empty()) << zd::test::readText(log);
  std::this_thread::sleep_for(500ms);  // the first frames

  // Ctrl+V with the take's path on the clipboard loads it.
  ASSERT_EQ(zd::test::runCommand("printf '%s' " + quoted(take) + " | DISPLAY=" + display.name() +
                                 " xclip -selection clipboard"),
            0);
  d->xdotool(std::string("mousemove ") + kRestingPlace);
  holdChord(window, "ctrl+v");

  const std::string first = folder + "/take (TESK Vora).wav";
  ASSERT_TRUE(saveUntil(first)) << zd::test::readText(log);
  std::this_thread::sleep_for(300ms);  // the frame that shows where it went
  screenshot("loadsave-saved.png");
  EXPECT_EQ(soxi("-b", first), "24");
  EXPECT_EQ(soxi("-r", first), rate);
  std::printf("take (TESK Vora).wav: %s-bit, %s Hz\n", soxi("-b", first).c_str(), soxi("-r", first).c_str());

  // 16-bit from the combo; the next save takes the next free name.
  clickAt(kBitsCombo);
  std::this_thread::sleep_for(200ms);
  clickAt(kBitsEntry16);
  const std::string firstAgain = folder + "/take (TESK Vora) 2.wav";
  ASSERT_TRUE(saveUntil(firstAgain, 10s));
  EXPECT_EQ(soxi("-b", firstAgain), "16");
  EXPECT_EQ(soxi("-r", firstAgain), rate);
  EXPECT_EQ(soxi("-b", first), "24") << "the first file stays as written";
  std::printf("take (TESK Vora) 2.wav: %s-bit, %s Hz\n", soxi("-b", firstAgain).c_str(),
              soxi("-r", firstAgain).c_str());
  EXPECT_EQ(sha256(take), takeSum) << "the source is never changed";

  // The open panel: Ctrl+L, the path, Return.
  ASSERT_TRUE(throughOpenPanel({"key --clearmodifiers ctrl+l", "type --delay 5 " + quoted(second),
                                "key --clearmodifiers Return"}));
  d->xdotool(std::string("mousemove ") + kRestingPlace);
  std::this_thread::sleep_for(1500ms);  // a short take is prepared by then
  screenshot("loadsave-loaded.png");
  const std::string secondOut = folder + "/second (TESK Vora).wav";
  ASSERT_TRUE(saveUntil(secondOut)) << zd::test::readText(log);
  EXPECT_EQ(soxi("-b", secondOut), "16") << "the chosen depth stays";

  // Escape closes the panel and loads nothing: the second take is still there to save.
  ASSERT_TRUE(throughOpenPanel({"key --clearmodifiers Escape"}));
  d->xdotool(std::string("mousemove ") + kRestingPlace);
  EXPECT_TRUE(saveUntil(folder + "/second (TESK Vora) 2.wav", 10s));
  EXPECT_FALSE(exists(folder + "/take (TESK Vora) 3.wav"));
  EXPECT_EQ(sha256(take), takeSum);
}

}  // namespace
