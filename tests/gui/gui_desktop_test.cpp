// The window as a Linux desktop user meets it, on a private X server: a file manager's copy
// (a file: URI list) pasted loads the take, a quick Ctrl+V always pastes, the listen card
// says whether anything can be heard, and an idle window draws nothing until something
// happens.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// Places on the 960 x 724 page (the window's first size, zoom 1).
constexpr int kSaveButton[2] = {753, 612};
constexpr int kPlayPrepared[2] = {103, 412};
constexpr int kStopButton[2] = {378, 412};
constexpr const char* kRestingPlace = "480 700";  // over the footer: no item, no tooltip
constexpr PixelBox kSaveCaption{620, 602, 270, 20};
constexpr PixelBox kTakeLines{28, 158, 270, 40};
// The listen card's line right of the buttons: the time, then the note on the output.
constexpr PixelBox kNoteRow{525, 402, 405, 22};



// Runs of columns in the box that hold text (a pixel well away from the row's background,
// read at its left end), merged across gaps narrower than `gap` (the spaces between words).
std::vector<std::pair<int, int>> inkRuns(const Picture& p, const PixelBox& box, int gap) {
  const Picture::Rgb bg = p.at(box.x, box.y + box.h / 2);
  std::vector<std::pair<int, int>> runs;
  for (int x = box.x; x < box.x + box.w; ++x) {
    bool ink = false;
    for (int y = box.y; y < box.y + box.h && !ink; ++y) {
      const Picture::Rgb c = p.at(x, y);
      ink = std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b) > 60;
    }
    if (!ink) continue;
    if (!runs.empty() && x - runs.back().second <= gap)
      runs.back().second = x;
    else
      runs.push_back({x, x});
  }
  return runs;
}

// The width of a line of text in the page's body font at zoom 1.
float bodyTextWidth(const char* text) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  zd::ui::LookState look;
  zd::ui::buildFonts(look);
  ImGui::GetIO().Fonts->Build();
  ImFont* body = ImGui::GetIO().Fonts->Fonts[0];
  const float width = body->CalcTextSizeA(body->FontSize, 1e9f, 0.0f, text).x;
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous);
  return width;
}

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
    std::string command = "printf '%s' " + quoted(text) + " | DISPLAY=" + d->name() + " xclip -selection clipboard";
    if (target != nullptr) command += std::string(" -t ") + target;
    return zd::test::runCommand(command) == 0;
  }

  // Ctrl+V held for a few frames (the quick press is the business of another test).
  void holdPaste() {
    d->xdotool("windowfocus " + app.window);
    d->xdotool("keydown ctrl+v");
    std::this_thread::sleep_for(150ms);
    d->xdotool("keyup ctrl+v");
  }
  // Ctrl+V pressed and released at once, as a quick tap does.
  void tapPaste() {
    d->xdotool("windowfocus " + app.window);
    d->xdotool("key ctrl+v");
  }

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

// Dear ImGui samples keys once a frame; a press and release sent together must still paste,
// every time. Two takes in turn, so that each paste shows as a change of the loaded name.
TEST_F(DesktopGui, QuickCtrlVPastesEveryTime) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_TOOL("import");
  ZD_REQUIRE_DISPLAY(display);
  const std::string takes[2] = {folder + "/a.wav", folder + "/bb.wav"};
  ASSERT_TRUE(speak(takes[0], "One, two, three."));
  ASSERT_TRUE(speak(takes[1], "Four, five, six."));
  start(display);
  ASSERT_FALSE(app.window.empty()) << zd::test::readText(app.log);
  rest();
  ASSERT_TRUE(settled(empty));

  for (int tap = 0; tap < 6; ++tap) {
    Picture before;
    ASSERT_TRUE(settled(before));
    ASSERT_TRUE(setClipboard(takes[tap % 2]));
    tapPaste();  // once: a lost tap shows as a name that never changes
    Picture now;
    EXPECT_TRUE(zd::test::waitForPicture(*d, app, now, [&](const Picture& p) { return differsIn(before, p, kTakeLines); },
                                         30s))
        << "tap " << tap << " was lost";
  }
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
    up = zd::test::captureCommand("JACK_DEFAULT_SERVER='" + server + "' jack_lsp 2>/dev/null").find("system:playback_1") !=
         std::string::npos;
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
