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

// Waits for the window of that title to show and to have the keyboard, presses the keys
// once and waits for `answered`. Empty when the answer came, else the step and what went
// wrong: a panel that answers only a second press is a fault, never pressed again.
template <typename Answer>
std::string pressOnce(const zd::test::VirtualDisplay& display, const std::string& title, const std::string& keys,
                      Answer answered, const char* answer) {
  const std::string step = keys + " in " + title + ": ";
  const std::string id = display.waitForVisibleWindow(title, 20s);
  if (id.empty()) return step + "the window did not show";
  if (!display.focusWindow(id, 20s)) return step + "the window never had the keyboard";
  display.xdotool("key --clearmodifiers " + keys);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!answered()) {
    if (std::chrono::steady_clock::now() >= until) return step + answer + " never came";
    std::this_thread::sleep_for(20ms);
  }
  return std::string();
}

// Whether a window of that title is mapped and viewable now.
bool shows(const zd::test::VirtualDisplay& display, const std::string& title) {
  return !display.waitForVisibleWindow(title, 0ms).empty();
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
  std::string escape;
  const PanelRun run = runPanel(display, openRequest(), [&](std::atomic<bool>& finished) {
    escape = pressOnce(display, "^Load a raw vocal recording$", "Escape", [&] { return finished.load(); },
                       "the panel closing");
  });
  EXPECT_EQ(escape, "");
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(run.path.empty()) << run.path;
}

TEST(GuiPanels, SaveNameThatBecomesAnExistingFileAsksBeforeReplacing) {
  ZD_REQUIRE_PANEL_DISPLAY(display);
  const std::string folder = zd::test::makeTempFolder("gui-save");
  ASSERT_EQ(zd::test::runCommand("printf x > '" + folder + "/take.wav'"), 0);
  std::string accept, replace;
  const PanelRun run = runPanel(display, saveRequest(folder, "take"), [&](std::atomic<bool>& finished) {
    // Accept the name "take": it only exists as take.wav, so the panel layer asks.
    accept = pressOnce(display, "^Save the prepared vocal$", "Return",
                       [&] { return shows(display, "^Replace file\\?$"); }, "the question whether to replace");
    if (!accept.empty()) return;
    replace = pressOnce(display, "^Replace file\\?$", "alt+r", [&] { return finished.load(); }, "the panel closing");
  });
  EXPECT_EQ(accept, "");
  EXPECT_EQ(replace, "");
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(run.path, folder + "/take.wav");
}

TEST(GuiPanels, DecliningToReplaceShowsThePanelAgain) {
  ZD_REQUIRE_PANEL_DISPLAY(display);
  const std::string folder = zd::test::makeTempFolder("gui-save-no");
  ASSERT_EQ(zd::test::runCommand("printf x > '" + folder + "/take.wav'"), 0);
  std::string accept, decline, escape;
  const PanelRun run = runPanel(display, saveRequest(folder, "take"), [&](std::atomic<bool>& finished) {
    accept = pressOnce(display, "^Save the prepared vocal$", "Return",
                       [&] { return shows(display, "^Replace file\\?$"); }, "the question whether to replace");
    if (!accept.empty()) return;
    // Cancel is the default: the question goes, the panel stays.
    decline = pressOnce(display, "^Replace file\\?$", "Return", [&] { return !shows(display, "^Replace file\\?$"); },
                        "the question going");
    if (!decline.empty()) return;
    EXPECT_FALSE(finished.load()) << "the panel stays after the question";
    escape = pressOnce(display, "^Save the prepared vocal$", "Escape", [&] { return finished.load(); },
                       "the panel closing");
  });
  EXPECT_EQ(accept, "");
  EXPECT_EQ(decline, "");
  EXPECT_EQ(escape, "");
  EXPECT_TRUE(run.shown);
  EXPECT_TRUE(run.path.empty()) << run.path;
  EXPECT_EQ(zd::test::readText(folder + "/take.wav"), "x") << "the file was left alone";
}

TEST(GuiPanels, FilterPatternsMatchEveryLetterCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"wav", "*.[Ww][Aa][Vv]"}, {"MP3", "*.[Mm][Pp]3"}, {"aiff", "*.[Aa][Ii][Ff][Ff]"}, {"a*", "*.[Aa][*]"}};
  for (const auto& [extension, pattern] : cases) EXPECT_EQ(DISTRHO::caseInsensitivePattern(extension), pattern);
}
