// The window as a Linux desktop user meets it, on a private X server: a file manager's copy
// (a file: URI list) pasted loads the take, every quick Ctrl+V pastes (also while a take
// prepares), the listen card says whether anything can be heard, and an idle window draws
// nothing until something happens.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/Processes.hpp"
#include "tests/gui/PageWindow.hpp"
#include "ui/Texts.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zd::test::Picture;
using zd::test::PixelBox;
using zd::test::differsIn;
using zd::test::exists;
using zd::test::quoted;
using zd::test::VirtualDisplay;
using zd::test::bodyTextWidth;
using zd::test::inkRuns;

// Places on the 960 x 724 page (the window's first size, zoom 1).
constexpr int kSaveButton[2] = {753, 612};
constexpr int kPlayPrepared[2] = {103, 412};
constexpr int kStopButton[2] = {378, 412};
constexpr const char* kRestingPlace = "480 700";  // over the footer: no item, no tooltip
constexpr PixelBox kSaveCaption{620, 602, 270, 20};
constexpr PixelBox kTakeLines{28, 158, 270, 40};
// The listen card's line right of the buttons: the time, then the note on the output.
constexpr PixelBox kNoteRow{525, 402, 405, 22};



// The frames the X server saw drawn into a window, through the frame_watch helper.
class FrameWatch {
 public:
  FrameWatch(const VirtualDisplay& display, const std::string& window, const std::string& log) : log_(log) {
    pid_ = zd::test::spawnProgram({ZD_FRAME_WATCH, window}, {{"DISPLAY", display.name()}}, log_);
    const auto until = Clock::now() + 30s;
    while (Clock::now() < until && zd::test::readText(log_).find("ready\n") == std::string::npos)
      std::this_thread::sleep_for(20ms);
  }
  ~FrameWatch() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    zd::test::waitForExit(pid_, 5s);
  }
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  // Steady-clock times of the frames seen so far.
  std::vector<Clock::time_point> frames() const {
    std::vector<Clock::time_point> out;
    const std::string text = zd::test::readText(log_);
    size_t at = text.find("ready\n");
    if (at == std::string::npos) return out;
    at += 6;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      if (end == std::string::npos) break;  // a line still being written
      const double ms = std::atof(text.substr(at, end - at).c_str());
      out.push_back(Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms))));
      at = end + 1;
    }
    return out;
  }

  size_t countBetween(Clock::time_point from, Clock::time_point to) const {
    size_t n = 0;
    for (const Clock::time_point t : frames()) n += t >= from && t < to;
    return n;
  }

  // The first frame at or after `from`, waiting for it up to `timeout`.
  bool frameAfter(Clock::time_point from, std::chrono::milliseconds timeout, Clock::time_point& seen) const {
    const auto until = Clock::now() + timeout;
    while (true) {
      for (const Clock::time_point t : frames())
        if (t >= from) return seen = t, true;
      if (Clock::now() >= until) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
};

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Every step waits for what it should bring about, with a generous deadline: a loaded
// machine may leave the window without a frame for a second or more.
class DesktopGui : public ::testing::Test {
 protected:
  void TearDown() override { stop(); }

  void start(const VirtualDisplay& display, const zd::test::Env& extra = {}) {
    d = &display;
    zd::test::Env env = display.environment();
    env.push_back({"TESK_DATA_DIR", folder + "/data"});
    // A JACK server nobody runs, no sound server, no ALSA devices: the silent clock plays.
    env.push_back({"JACK_DEFAULT_SERVER", "tesk-gui-none-" + std::to_string(getpid())});
    env.push_back({"PULSE_SERVER", "unix:/nonexistent"});
    env.push_back({"ALSA_CONFIG_PATH", "/dev/null"});
    for (const auto& e : extra) env.push_back(e);
    app.log = folder + "/app.log";
    app.pid = zd::test::spawnProgram({ZD_APP}, env, app.log);
    app.window = display.waitForWindow("^TESK Vora$", 60s);
  }

  void stop() {
    if (app.pid <= 0) return;
    kill(app.pid, SIGTERM);
    zd::test::waitForExit(app.pid, 5s);
    app.pid = -1;
  }

  void rest() { d->xdotool(std::string("mousemove ") + kRestingPlace); }
  void clickAt(const int (&place)[2]) {
    zd::test::clickAt(*d, app, static_cast<float>(place[0]), static_cast<float>(place[1]));
  }
  bool settled(Picture& out) { return zd::test::settledPicture(*d, app, out); }

  bool setClipboard(const std::string& text, const char* target = nullptr) {
    return zd::test::setClipboard(*d, text, target);
  }

  // Ctrl+V held for a few frames (the quick press is the business of another test).
  void holdPaste() { zd::test::holdPaste(*d, app); }
  // Pastes once and waits until the box changes from `before`, then for the save button to
  // light. A paste the window did not answer is its fault: it is never sent again.
  bool pasteUntil(const Picture& before, const PixelBox& box, const Picture& empty) {
    Picture now;
    holdPaste();
    return zd::test::waitForPicture(*d, app, now, [&](const Picture& p) { return differsIn(before, p, box); }, 120s) &&
           zd::test::waitForPicture(*d, app, now, [&](const Picture& p) { return differsIn(empty, p, kSaveCaption); },
                                    120s);
  }

  // Clicks the save button once and waits for the file.
  bool saveOnce(const std::string& path) {
    clickAt(kSaveButton);
    const auto until = Clock::now() + 120s;
    while (!exists(path) && Clock::now() < until) std::this_thread::sleep_for(50ms);
    rest();
    return exists(path);
  }

  bool speak(const std::string& path, const char* words) {
    return zd::test::runCommand("espeak-ng -w " + quoted(path) + " '" + words + "' >/dev/null 2>&1") == 0;
  }

  // Starts the window, pastes the take's path and waits for its result.
  void startWithTake(const VirtualDisplay& display, const std::string& take, const zd::test::Env& extra = {}) {
    start(display, extra);
    ASSERT_FALSE(app.window.empty()) << zd::test::readText(app.log);
    rest();
    ASSERT_TRUE(settled(empty));
    ASSERT_TRUE(setClipboard(take));
    ASSERT_TRUE(pasteUntil(empty, kTakeLines, empty)) << zd::test::readText(app.log);
  }

  const VirtualDisplay* d = nullptr;
  std::string folder = zd::test::makeTempFolder("gui-desktop");
  zd::test::PageApp app;
  Picture empty;  // the page with nothing loaded
};

// Nautilus, Dolphin and Thunar put a copied file on the clipboard as a percent-encoded
// file: URI list, often offered only as text/uri-list; some also give the URI as plain text.
// Each pasted URI loads its take, which the save then names.
TEST_F(DesktopGui, PastedFileUrisLoadTheTake) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_TOOL("import");
  ZD_REQUIRE_DISPLAY(display);
  const std::string first = folder + "/take one.wav";
  const std::string second = folder + "/second \xC3\xA9.wav";
  ASSERT_TRUE(speak(first, "This is a short vocal take, sung for the test."));
  ASSERT_TRUE(speak(second, "And here is another one."));

  start(display);
  ASSERT_FALSE(app.window.empty()) << zd::test::readText(app.log);
  rest();
  ASSERT_TRUE(settled(empty));

  // Only text/uri-list, with a comment line, CRLF line ends and the space escaped.
  ASSERT_TRUE(setClipboard("# copied\r\nfile://" + folder + "/take%20one.wav\r\n", "text/uri-list"));
  ASSERT_TRUE(pasteUntil(empty, kTakeLines, empty)) << zd::test::readText(app.log);
  ASSERT_TRUE(saveOnce(folder + "/take one (TESK Vora).wav")) << zd::test::readText(app.log);

  // Plain text: GNOME's "copy" line, localhost, the UTF-8 name escaped.
  Picture withFirst;
  ASSERT_TRUE(settled(withFirst));
  ASSERT_TRUE(setClipboard("copy\nfile://localhost" + folder + "/second%20%C3%A9.wav"));
  ASSERT_TRUE(pasteUntil(withFirst, kTakeLines, empty)) << zd::test::readText(app.log);
  EXPECT_TRUE(saveOnce(folder + "/second \xC3\xA9 (TESK Vora).wav")) << zd::test::readText(app.log);
}

// Quick Ctrl+V taps, each shorter than a frame, made while a take prepares and just after its
// preparation ends: every tap must reach the engine. Dear ImGui reads the keys once a frame,
// so a tap whose press and releases all fall between two frames, or whose Ctrl went down a
// frame before V and came up with it, must still be seen as Ctrl+V. Each tap pastes a file
// of its own name; its name on the load card (preparing, then loaded) shows which one the
// engine took. Every tap is sent once, and the window has a generous while to answer it.
TEST_F(DesktopGui, QuickCtrlVTapsDuringAndAfterPreparingAllLoad) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_TOOL("import");
  ZD_REQUIRE_DISPLAY(display);
  constexpr int kTaps = 30;
  // Long enough that its preparation outlasts a look at the window and a tap.
  const std::string source = folder + "/source.wav";
  std::string words;
  for (int i = 0; i < 8; ++i) words += "This is a longer vocal take, sung for the test of quick pastes, on and on. ";
  ASSERT_TRUE(speak(source, words.c_str()));
  // One file per tap; the names of a tap's two forerunners differ from its own in width by
  // two letters or more.
  std::vector<std::string> names;
  std::vector<float> widths;
  for (int i = 0; i < kTaps; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "take%02d%s.wav", i, std::string(static_cast<size_t>(2 * (i % 5)), 'm').c_str());
    names.push_back(name);
    widths.push_back(bodyTextWidth(name));
    std::filesystem::copy_file(source, folder + "/" + name);
    for (int back = 1; back <= 2 && back <= i; ++back) {
      ASSERT_GT(std::fabs(widths[i] - widths[i - back]), 8.0f) << "the test cannot tell taps apart";
    }
  }

  start(display);
  ASSERT_FALSE(app.window.empty()) << zd::test::readText(app.log);
  rest();
  ASSERT_TRUE(settled(empty));
  d->xdotool("windowfocus " + app.window);

  // The take name's place: in the load card's file line once prepared, below the progress
  // bar and Cancel while preparing.
  constexpr PixelBox kLoadedName{26, 160, 270, 20};
  constexpr PixelBox kPreparingName{26, 196, 270, 16};
  enum class Shown { No, Preparing, Loaded };
  // Whether the picture shows take `i`'s name, and how: a run of text that begins at the
  // card's left edge and is as wide as the name.
  const auto shows = [&](const Picture& p, int i) {
    const auto nameIn = [&](const PixelBox& box) {
      const auto runs = inkRuns(p, box, 6);
      return !runs.empty() && runs.front().first <= box.x + 5 &&
             std::fabs(runs.front().second - runs.front().first + 1 - widths[i]) <= 3.0f;
    };
    return nameIn(kLoadedName) && !nameIn(kPreparingName) ? Shown::Loaded
           : nameIn(kPreparingName)                        ? Shown::Preparing
                                                           : Shown::No;
  };

  const auto testStart = Clock::now();
  int lost = 0;
  int lastAnswered = -1;  // a lost tap leaves the take before it preparing
  int sentWhilePreparing = 0;  // taps whose last look at the window showed a take preparing
  Picture now;  // the last look at the window
  for (int i = 0; i < kTaps; ++i) {
    // Pairs of taps: the first just after the previous take is prepared, the second while
    // the first one's take prepares (a moment after it began, or at once).
    const bool during = i % 2 == 1;
    if (lastAnswered >= 0 && !during) {
      ASSERT_TRUE(zd::test::waitForPicture(
          *d, app, now, [&](const Picture& p) { return shows(p, lastAnswered) == Shown::Loaded; }, 120s))
          << "take " << lastAnswered << " was never prepared";
    }
    if (during) {
      sentWhilePreparing += lastAnswered >= 0 && shows(now, lastAnswered) == Shown::Preparing;
      std::this_thread::sleep_for(std::chrono::milliseconds((i / 2 % 3) * 60));
    }
    ASSERT_TRUE(setClipboard(folder + "/" + names[i]));
    if (i % 4 < 2) {
      // The whole tap at once: Ctrl and V down, then up, Ctrl first.
      d->xdotool("key --delay 0 ctrl+v");
    } else {
      // Ctrl a moment before V, then V and both releases at once.
      d->xdotool("keydown ctrl");
      std::this_thread::sleep_for(60ms);
      d->xdotool("keydown --delay 0 v keyup --delay 0 ctrl keyup --delay 0 v");
    }
    const bool answered = zd::test::waitForPicture(
        *d, app, now, [&](const Picture& p) { return shows(p, i) != Shown::No; }, 60s);
    if (answered) {
      lastAnswered = i;
    } else {
      ++lost;
      ADD_FAILURE() << "tap " << i << (during ? " (while preparing)" : " (just after preparing)")
                    << " never reached the engine";
      zd::test::savePicture(*d, app, zd::test::shotFolder() + "/desktop-lost-tap.png");
    }
  }
  Picture last;
  EXPECT_TRUE(zd::test::waitForPicture(
      *d, app, last, [&](const Picture& p) { return shows(p, lastAnswered) == Shown::Loaded; }, 120s))
      << "the last take answered was never prepared";
  std::printf("%d of %d taps lost (%d sent while a take showed preparing), %.1f s\n", lost, kTaps,
              sentWhilePreparing, msBetween(testStart, Clock::now()) / 1000.0);
}

// The line under the listen card's buttons: with no sound device the silent clock plays and
// the card says nothing can be heard; with a JACK server, that it plays through the
// speakers. Told apart by where the line's text ends, against the sentences' widths in the
// page's font.
TEST_F(DesktopGui, SoundLineTellsWhetherAnythingCanBeHeard) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_TOOL("import");
  ZD_REQUIRE_TOOL("jackd");
  ZD_REQUIRE_TOOL("jack_lsp");
  ZD_REQUIRE_DISPLAY(display);
  const std::string take = folder + "/take.wav";
  ASSERT_TRUE(speak(take, "This is a short vocal take, sung for the test."));
  const float silentWidth = bodyTextWidth(zd::ui::texts::kPlaysSilently);
  const float deviceWidth = bodyTextWidth(zd::ui::texts::kPlaysThrough);
  ASSERT_GT(std::fabs(silentWidth - deviceWidth), 6.0f) << "the test cannot tell the sentences apart";

  // The note is the last run of text on the row; its width, in pixels.
  const auto noteWidth = [&](const Picture& p) {
    const auto runs = inkRuns(p, kNoteRow, 8);
    return runs.size() < 2 ? -1 : runs.back().second - runs.back().first + 1;
  };

  startWithTake(display, take);
  if (HasFatalFailure()) return;
  EXPECT_NE(zd::test::readText(app.log).find("running on a silent clock"), std::string::npos)
      << zd::test::readText(app.log);
  Picture silent;
  ASSERT_TRUE(settled(silent));
  zd::test::savePicture(*d, app, zd::test::shotFolder() + "/desktop-silent.png");
  EXPECT_NEAR(noteWidth(silent), silentWidth, 3.0f);
  stop();

  const std::string server = "tesk-gui-" + std::to_string(getpid());
  const std::string jackd = zd::test::captureCommand("command -v jackd");
  const pid_t jack = zd::test::spawnProgram({jackd.substr(0, jackd.find('\n')), "-n", server, "-d", "dummy", "-r",
                                             "48000", "-p", "256"},
                                            {}, folder + "/jackd.log");
  bool up = false;
  for (int i = 0; i < 200 && !up; ++i) {
    up = zd::test::jackPorts(server).find("system:playback_1") != std::string::npos;
    if (!up) std::this_thread::sleep_for(50ms);
  }
  if (up) {
    startWithTake(display, take, {{"JACK_DEFAULT_SERVER", server}});
    Picture device;
    if (!HasFatalFailure() && settled(device)) {
      EXPECT_NE(zd::test::readText(app.log).find("JACK client"), std::string::npos) << zd::test::readText(app.log);
      zd::test::savePicture(*d, app, zd::test::shotFolder() + "/desktop-jack.png");
      EXPECT_NEAR(noteWidth(device), deviceWidth, 3.0f);
    }
    stop();
  }
  kill(jack, SIGTERM);
  zd::test::waitForExit(jack, 5s);
  if (!up && zd::test::inCi()) FAIL() << "the JACK dummy server did not start: " << zd::test::readText(folder + "/jackd.log");
}

// With a prepared take and no input, the window draws (almost) nothing; a click and
// playback bring frames back, and when playback ends they stop again. The X server's own
// count of pictures put into the window is the witness.
TEST_F(DesktopGui, IdleWindowDrawsNothingUntilInputOrPlayback) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_TOOL("import");
  ZD_REQUIRE_DISPLAY(display);
  const std::string take = folder + "/take.wav";
  // Long enough to be still playing well after the pointer's own redraws have ended.
  ASSERT_TRUE(speak(take, "This take is a little longer, so that it plays for some seconds after the click."));
  startWithTake(display, take);
  if (HasFatalFailure()) return;
  Picture ready;
  ASSERT_TRUE(settled(ready));

  FrameWatch watch(display, app.window, folder + "/frames.log");
  // Idle: over 3 s, at most one picture a second (none is expected).
  const auto quiet = [&](std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      const auto from = Clock::now();
      std::this_thread::sleep_for(3s);
      const size_t n = watch.countBetween(from, from + 3s);
      if (n <= 3) return true;
    }
    return false;
  };
  ASSERT_TRUE(quiet(3500ms)) << watch.frames().size() << " frames while idle";

  // A click on a button redraws it.
  const auto click = Clock::now();
  clickAt(kStopButton);
  Clock::time_point seen;
  ASSERT_TRUE(watch.frameAfter(click, 30s, seen)) << "no frame after a click";
  std::printf("first frame %.0f ms after the click was sent\n", msBetween(click, seen));
  rest();
  ASSERT_TRUE(quiet(30s)) << "frames went on after the click";

  // Playback: the play head moves with no input for as long as the take plays.
  const auto play = Clock::now();
  clickAt(kPlayPrepared);
  ASSERT_TRUE(watch.frameAfter(play, 30s, seen));
  const auto handsOff = Clock::now();
  rest();
  EXPECT_TRUE(watch.frameAfter(handsOff + 1500ms, 30s, seen)) << "playback drew no frames by itself";
  // With nobody touching the window, playback draws at most 30 pictures a second (an upper
  // bound only: a loaded machine draws fewer). The pointer's last move is 0.5 s past by then.
  std::this_thread::sleep_until(handsOff + 3s);
  const size_t playing = watch.countBetween(handsOff + 1s, handsOff + 3s);
  EXPECT_LE(playing, 62u) << "pictures in 2 s of playback";
  // The take is short: once it has played out, the window goes quiet again.
  EXPECT_TRUE(quiet(60s)) << "frames went on after playback";
}

}  // namespace
