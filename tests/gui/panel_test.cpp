// GTK file panels from the desktop window's main-loop queue, driven with xdotool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "host/window/GlfwHost.hpp"
#include "host/window/GtkFilePanel.hpp"
#include "support/EnvironmentScope.hpp"
#include "tests/gui/VirtualDisplay.hpp"

namespace {

using namespace std::chrono_literals;

// The plainest UI: an empty window.
class ProbeUi final : public DISTRHO::UI {
 public:
  void onImGuiDisplay() override {}
  void parameterChanged(uint32_t, float) override {}
  void uiIdle() override { repaint(); }
};

DISTRHO::UI* makeProbeUi() { return new ProbeUi(); }

// Runs one panel from the window's queue while `drive` works the X server from a second
// thread; returns whether the panel was shown, and its path.
struct PanelRun {
  bool shown = false;
  std::string path;
};

template <typename Drive>
PanelRun runPanel(const zd::test::VirtualDisplay& display, const DISTRHO::FilePanelRequest& request, Drive drive) {
  zd::test::EnvironmentScope env;
  for (const auto& [key, value] : display.environment()) env.set(key, value);
  PanelRun result;
  std::unique_ptr<DISTRHO::GlfwHost> host = DISTRHO::GlfwHost::open(nullptr, "TESK Vora panels");
  if (!host) {
    ADD_FAILURE() << "no window";
    return result;
  }
  std::atomic<bool> quit{false};
  std::atomic<bool> finished{false};
  DISTRHO::GlfwHost* h = host.get();
  host->runOnMainLoop([&, h] {
    result.shown = h->runFilePanel(request, result.path);
    finished = true;
    quit = true;
  });
  std::thread driver([&] {
    drive(finished);
    // A panel that never closes would hold the main thread for good.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!finished && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    if (!finished) {
      std::fprintf(stderr, "the panel did not close\n");
      std::_Exit(3);
    }
  });
  EXPECT_TRUE(host->run(quit, makeProbeUi));
  driver.join();
  return result;
}

// Focuses the window that matches the title and types keys into it until `finished` or
// `gone` (the window left) is seen; true when the window showed up.
bool keysInto(const zd::test::VirtualDisplay& display, const std::string& title, const std::string& keys,
              std::atomic<bool>& finished) {
  const std::string id = display.waitForWindow(title, 10s);
  if (id.empty()) return false;
  std::this_thread::sleep_for(300ms);  // let GTK finish mapping and focusing its dialog
  for (int attempt = 0; attempt < 20 && !finished; ++attempt) {
    display.xdotool("windowfocus " + id);
    display.xdotool("key --clearmodifiers " + keys);
    std::this_thread::sleep_for(300ms);
    if (display.findWindow(title) != id) break;
  }
  return true;
}

DISTRHO::FilePanelRequest openRequest() {
  DISTRHO::FilePanelRequest request;
  request.title = "Load a raw vocal recording";
  request.filterName = "A WAV, MP3, FLAC or AIFF file - the original is never changed";
  request.extensions = {"wav", "wave", "mp3", "flac", "aif", "aiff", "aifc"};
  return request;
}

DISTRHO::FilePanelRequest saveRequest(const std::string& folder, const std::string& name) {
  DISTRHO::FilePanelRequest request;
  request.save = true;
  request.title = "Save the prepared vocal";
  request.filterName = "WAV";
  request.extensions = {"wav"};
  request.startFolder = folder;
  request.defaultName = name;
  request.appendExtension = ".wav";
  request.keepExtensions = {"wav", "wave"};
  return request;
}

// GTK keeps its connection to the first display it opened for the rest of the process, so
// the panel tests of one process share one server (stopped when the process ends).
const zd::test::VirtualDisplay& panelDisplay() {
  static zd::test::VirtualDisplay display;
  return display;
}

}  // namespace

#define ZD_REQUIRE_PANEL_DISPLAY(display)                      \
  ZD_REQUIRE_TOOL("Xvfb");                                     \
  ZD_REQUIRE_TOOL("xdotool");                                  \
  const zd::test::VirtualDisplay& display = panelDisplay();    \
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start"

// GTK, fontconfig and Mesa keep memory until exit, so a sanitizer build skips its leak check
// for this program (the window-less tests keep theirs).
extern "C" int __lsan_is_turned_off() { return 1; }


TEST(GuiPanels, OpenPanelAppearsOnRequestAndEscapeClosesIt) {
  ZD_REQUIRE_PANEL_DISPLAY(display);
  bool appeared = false;
  const PanelRun run = runPanel(display, openRequest(), [&](std::atomic<bool>& finished) {
    appeared = keysInto(display, "^Load a raw vocal recording$", "Escape", finished);
  });
  EXPECT_TRUE(appeared);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(run.path.empty()) << run.path;
}

TEST(GuiPanels, SaveNameThatBecomesAnExistingFileAsksBeforeReplacing) {
  ZD_REQUIRE_PANEL_DISPLAY(display);
  const std::string folder = zd::test::makeTempFolder("gui-save");
  ASSERT_EQ(zd::test::runCommand("printf x > '" + folder + "/take.wav'"), 0);
  bool panel = false;
  bool asked = false;
  const PanelRun run = runPanel(display, saveRequest(folder, "take"), [&](std::atomic<bool>& finished) {
    // Accept the name "take": it only exists as take.wav, so the panel layer asks.
    panel = keysInto(display, "^Save the prepared vocal$", "Return", finished);
    asked = keysInto(display, "^Replace file\\?$", "alt+r", finished);
  });
  EXPECT_TRUE(panel);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(run.path, folder + "/take.wav");
}

TEST(GuiPanels, DecliningToReplaceShowsThePanelAgain) {
  ZD_REQUIRE_PANEL_DISPLAY(display);
  const std::string folder = zd::test::makeTempFolder("gui-save-no");
  ASSERT_EQ(zd::test::runCommand("printf x > '" + folder + "/take.wav'"), 0);
  bool asked = false;
  bool again = false;
  const PanelRun run = runPanel(display, saveRequest(folder, "take"), [&](std::atomic<bool>& finished) {
    keysInto(display, "^Save the prepared vocal$", "Return", finished);
    asked = keysInto(display, "^Replace file\\?$", "Return", finished);  // Cancel is the default
    again = keysInto(display, "^Save the prepared vocal$", "Escape", finished);
  });
  EXPECT_TRUE(asked);
  EXPECT_TRUE(again);
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(run.path.empty()) << run.path;
  EXPECT_EQ(zd::test::readText(folder + "/take.wav"), "x") << "the file was left alone";
}

TEST(GuiPanels, FilterPatternsMatchEveryLetterCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"wav", "*.[Ww][Aa][Vv]"}, {"MP3", "*.[Mm][Pp]3"}, {"aiff", "*.[Aa][Ii][Ff][Ff]"}, {"a*", "*.[Aa][*]"}};
  for (const auto& [extension, pattern] : cases) EXPECT_EQ(DISTRHO::caseInsensitivePattern(extension), pattern);
}
