// Loading and saving from the real window on a private X server: a spoken take pasted with
// Ctrl+V, saved beside itself at 24 and then 16 bits, another take loaded through the open
// panel, and a panel closed with Escape that loads nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/PageWindow.hpp"

namespace {

using namespace std::chrono_literals;
using zd::test::Picture;
using zd::test::PixelBox;
using zd::test::differsIn;
using zd::test::exists;
using zd::test::quoted;
using zd::test::VirtualDisplay;

// Places on the 960 x 724 page (the window's first size, zoom 1).
constexpr int kLoadButton[2] = {171, 127};
constexpr int kSaveButton[2] = {753, 612};
constexpr int kBitsCombo[2] = {845, 642};
constexpr int kBitsEntry16[2] = {780, 613};  // third entry of the list, which opens upwards
constexpr const char* kRestingPlace = "480 700";  // over the footer: no item, no tooltip
// The save button's caption, which is drawn dimmed while there is nothing to save.
constexpr PixelBox kSaveCaption{620, 602, 270, 20};
// The header's status pill ("NO FILE" until a take is being loaded).
constexpr PixelBox kStatusPill{860, 16, 88, 32};
// The load card's lines about the loaded take: its name, format and length.
constexpr PixelBox kTakeLines{28, 158, 270, 40};
// Where the bit-depth list opens, above its combo, as far as it lies above the save button;
// and the combo's preview of the chosen depth.
constexpr PixelBox kBitsListArea{560, 520, 380, 74};
constexpr PixelBox kBitsPreview{764, 634, 140, 18};


std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}


// Every step below waits for what it should bring about, with a generous deadline, since a
// loaded machine may leave the window without a frame for a second or more. Each press or
// click is sent once: a window that answers only a second one has a fault to find.
class LoadsaveGui : public ::testing::Test {
 protected:
  void TearDown() override {
    if (app.pid > 0) {
      kill(app.pid, SIGTERM);
      zd::test::waitForExit(app.pid, 5s);
    }
  }

  void start(const VirtualDisplay& display) {
    d = &display;
    zd::test::Env env = display.environment();
    env.push_back({"TESK_DATA_DIR", folder + "/data"});
    // A JACK server nobody runs: the application neither starts one nor waits for it.
    env.push_back({"JACK_DEFAULT_SERVER", "tesk-gui-none-" + std::to_string(getpid())});
    app.log = folder + "/app.log";
    app.pid = zd::test::spawnProgram({ZD_APP}, env, app.log);
    app.window = display.waitForWindow("^TESK Vora$", 60s);
  }

  void rest() { d->xdotool(std::string("mousemove ") + kRestingPlace); }

  // The pointer stays where it clicked until the caller has seen the click's effect: the
  // window reads the pointer's position when it gets round to the press, which on a loaded
  // machine may be well after it was sent.
  void clickAt(const int (&place)[2]) {
    zd::test::clickAt(*d, app, static_cast<float>(place[0]), static_cast<float>(place[1]));
  }

  bool settled(Picture& out) { return zd::test::settledPicture(*d, app, out); }

  // Holds the chord for a few frames: the window samples keys once per frame, so a chord
  // pressed and released within one frame would not be seen.
  void holdChord(const std::string& chord) {
    d->xdotool("windowfocus " + app.window);
    d->xdotool("keydown " + chord);
    std::this_thread::sleep_for(150ms);
    d->xdotool("keyup " + chord);
  }

  // Ctrl+V once; true once the status pill has left "no file" and the save button is lit.
  bool pasteUntilReady(const Picture& empty) {
    const auto until = std::chrono::steady_clock::now() + 120s;
    const auto loading = [&](const Picture& p) { return differsIn(empty, p, kStatusPill); };
    holdChord("ctrl+v");
    Picture now;
    return zd::test::waitForPicture(*d, app, now, loading, 120s) && saveLit(empty, until);
  }

  // Waits until the save button is drawn lit, unlike its look on the empty page.
  bool saveLit(const Picture& empty, std::chrono::steady_clock::time_point until) {
    Picture now;
    const auto lit = [&](const Picture& p) { return differsIn(empty, p, kSaveCaption); };
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return zd::test::waitForPicture(*d, app, now, lit, std::max(left, std::chrono::milliseconds(0)));
  }

  // Waits for the save button to light, clicks it once and waits for the file.
  bool saveOnce(const Picture& empty, const std::string& path) {
    const auto until = std::chrono::steady_clock::now() + 120s;
    if (!saveLit(empty, until)) return false;
    clickAt(kSaveButton);
    const auto fileUntil = std::chrono::steady_clock::now() + 120s;
    while (!exists(path) && std::chrono::steady_clock::now() < fileUntil) std::this_thread::sleep_for(50ms);
    rest();
    return exists(path);
  }

  // Opens the bit-depth list and picks the 16-bit entry: the list must show before its
  // entry is clicked, and close again with the combo showing another depth.
  bool choose16Bits() {
    Picture before;
    if (!settled(before)) return false;
    const auto listShows = [&](const Picture& p) { return differsIn(before, p, kBitsListArea); };
    Picture now;
    clickAt(kBitsCombo);
    if (!zd::test::waitForPicture(*d, app, now, listShows, 60s) || !settled(now)) return false;
    clickAt(kBitsEntry16);
    const bool closed = zd::test::waitForPicture(*d, app, now, [&](const Picture& p) { return !listShows(p); }, 30s);
    rest();
    return closed && zd::test::waitForPicture(*d, app, now, [&](const Picture& p) {
      return differsIn(before, p, kBitsPreview);
    }, 30s);
  }

  // One key or typing sent to the open panel, and what shows that the panel took it.
  struct PanelStep {
    std::string xdotool;  // the command, sent once
    enum { PanelChanges, PanelCloses } answer;
  };

  // Opens the load panel and, once it shows and has the keyboard, sends each step once and
  // waits for its answer: the panel's picture changing (a key that puts text in it), or the
  // panel closing. Empty when every answer came, else the step that got none (and a picture
  // of the screen). A panel that answers only a second press is a fault, never pressed again.
  std::string throughOpenPanel(const std::vector<PanelStep>& steps, const std::string& shot) {
    clickAt(kLoadButton);
    const std::string panel = d->waitForVisibleWindow("^Load a raw vocal recording$", 60s);
    rest();
    if (panel.empty()) return "the open panel did not show";
    if (!d->focusWindow(panel, 20s)) {
      screenshot(shot);
      return "the open panel never had the keyboard";
    }
    for (const PanelStep& step : steps) {
      Picture before;
      if (step.answer == PanelStep::PanelChanges && !settledPanel(panel, before)) {
        screenshot(shot);
        return step.xdotool + ": the panel could not be read";
      }
      d->xdotool(step.xdotool);
      const auto until = std::chrono::steady_clock::now() + 30s;
      bool answered = false;
      while (!answered && std::chrono::steady_clock::now() < until) {
        if (step.answer == PanelStep::PanelCloses) {
          answered = d->findWindow("^Load a raw vocal recording$").empty();
        } else {
          Picture now;
          answered = grabPanel(panel, now) && zd::test::changedBox(before, now).w != 0;
        }
        if (!answered) std::this_thread::sleep_for(100ms);
      }
      if (!answered) {
        screenshot(shot);
        return step.xdotool + (step.answer == PanelStep::PanelCloses ? ": the panel stayed open" : ": the panel showed nothing of it");
      }
    }
    return std::string();
  }

  bool grabPanel(const std::string& panel, Picture& out) { return zd::test::grabWindowPicture(*d, panel, out); }

  // The panel's picture once it has stayed the same for a second (it fills its list of
  // files as it reads the folder), at most 30 s.
  bool settledPanel(const std::string& panel, Picture& out) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    Picture previous;
    if (!grabPanel(panel, previous)) return false;
    auto stillSince = std::chrono::steady_clock::now();
    while (true) {
      std::this_thread::sleep_for(200ms);
      if (!grabPanel(panel, out)) return false;
      const auto now = std::chrono::steady_clock::now();
      if (zd::test::changedBox(previous, out).w != 0) {
        stillSince = now;
        previous = out;
      }
      if (now - stillSince >= 1s || now >= until) return true;
    }
  }

  void screenshot(const std::string& name) {
    const std::string shots = std::string(ZD_TEST_BUILD_DIR) + "/../gui-shots";
    zd::test::runCommand("mkdir -p " + quoted(shots) + " && " +
                         zd::test::importCommand(*d, "-window root -crop 960x724+0+0 " + quoted(shots + "/" + name)));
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
  zd::test::PageApp app;
};

TEST_F(LoadsaveGui, PasteSaveAtTwoDepthsThenLoadThroughThePanel) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("soxi");
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_TOOL("import");
  ZD_REQUIRE_DISPLAY(display);

  const std::string take = folder + "/take.wav";
  const std::string second = folder + "/second.wav";
  ASSERT_TRUE(speak(take, "This is a short vocal take, sung for the test."));
  ASSERT_TRUE(speak(second, "And here is another one."));
  const std::string takeSum = sha256(take);
  const std::string rate = soxi("-r", take);
  ASSERT_FALSE(rate.empty());

  start(display);
  ASSERT_FALSE(app.window.empty()) << zd::test::readText(app.log);
  rest();
  Picture empty;  // nothing loaded: the save button dimmed
  ASSERT_TRUE(settled(empty));

  // Ctrl+V with the take's path on the clipboard loads it.
  ASSERT_EQ(zd::test::runCommand("printf '%s' " + quoted(take) + " | DISPLAY=" + display.name() +
                                 " xclip -selection clipboard"),
            0);
  ASSERT_TRUE(pasteUntilReady(empty)) << zd::test::readText(app.log);

  const std::string first = folder + "/take (TESK Vora).wav";
  ASSERT_TRUE(saveOnce(empty, first)) << zd::test::readText(app.log);
  Picture saved;
  settled(saved);  // the frame that shows where it went
  screenshot("loadsave-saved.png");
  EXPECT_EQ(soxi("-b", first), "24");
  EXPECT_EQ(soxi("-r", first), rate);
  std::printf("take (TESK Vora).wav: %s-bit, %s Hz\n", soxi("-b", first).c_str(), soxi("-r", first).c_str());

  // 16-bit from the combo; the next save takes the next free name.
  ASSERT_TRUE(choose16Bits());
  const std::string firstAgain = folder + "/take (TESK Vora) 2.wav";
  ASSERT_TRUE(saveOnce(empty, firstAgain));
  EXPECT_EQ(soxi("-b", firstAgain), "16");
  EXPECT_EQ(soxi("-r", firstAgain), rate);
  EXPECT_EQ(soxi("-b", first), "24") << "the first file stays as written";
  std::printf("take (TESK Vora) 2.wav: %s-bit, %s Hz\n", soxi("-b", firstAgain).c_str(),
              soxi("-r", firstAgain).c_str());
  EXPECT_EQ(sha256(take), takeSum) << "the source is never changed";

  // The open panel: Ctrl+L, the path, Return. The load card names the new take once it is
  // read, and by then the first take's result is gone, so the next save is the second's.
  Picture withFirst;
  ASSERT_TRUE(settled(withFirst));
  // A loaded panel now and then takes Ctrl+L for a plain "l", which opens the same entry with
  // that letter in it, so the entry is emptied before the path goes in.
  ASSERT_EQ(throughOpenPanel({{"key --clearmodifiers ctrl+l", PanelStep::PanelChanges},
                              {"key --clearmodifiers --repeat 150 --delay 2 BackSpace type --delay 5 " + quoted(second),
                               PanelStep::PanelChanges},
                              {"key --clearmodifiers Return", PanelStep::PanelCloses}},
                             "loadsave-panel-load.png"),
            "");
  Picture withSecond;
  ASSERT_TRUE(zd::test::waitForPicture(*d, app, withSecond,
                                       [&](const Picture& p) { return differsIn(withFirst, p, kTakeLines); }, 60s));
  const std::string secondOut = folder + "/second (TESK Vora).wav";
  ASSERT_TRUE(saveOnce(empty, secondOut)) << zd::test::readText(app.log);
  screenshot("loadsave-loaded.png");
  EXPECT_EQ(soxi("-b", secondOut), "16") << "the chosen depth stays";

  // Escape closes the panel and loads nothing: the second take is still there to save.
  ASSERT_EQ(throughOpenPanel({{"key --clearmodifiers Escape", PanelStep::PanelCloses}}, "loadsave-panel-escape.png"), "");
  EXPECT_TRUE(saveOnce(empty, folder + "/second (TESK Vora) 2.wav"));
  EXPECT_FALSE(exists(folder + "/take (TESK Vora) 3.wav"));
  EXPECT_EQ(sha256(take), takeSum);
}

}  // namespace
