// The window's own lines as a user meets them, read from its page record: every paste and
// drop that loads nothing says why, a drop of two files says the second was left, a tooltip
// with a long name stays inside the window, a space before a bracket shows, the align card
// says what a lead does before a double is loaded, and Cancel while a new take loads keeps
// the take you had.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/gui/PageWindow.hpp"
#include "ui/Texts.hpp"
#include "zuzo/Texts.hpp"

namespace {

using namespace std::chrono_literals;
using zd::test::PageApp;
using zd::test::PageRecord;
using zd::test::Picture;
using zd::test::quoted;
using zd::test::RecordedItem;
using zd::test::VirtualDisplay;
namespace t = zd::ui::texts;

// Text as read, its wrapping undone.
std::string unwrapped(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

std::string notLoaded(const std::string& name, const std::string& why) {
  return std::string(t::kNoticePrefix) + (name.empty() ? std::string() : "\"" + name + "\": ") + why;
}

// Every step waits for what it should bring about, with a generous deadline: a loaded
// machine may leave the window without a frame for a second or more. Each key, click and
// drop is sent once.
class LinesGui : public ::testing::Test {
 protected:
  void TearDown() override { zd::test::stopPageApp(app); }

  void start(const VirtualDisplay& display) {
    d = &display;
    app = zd::test::startPageApp(display, folder + "/data");
    ASSERT_FALSE(app.window.empty()) << zd::test::readText(app.log);
    rest();
    ASSERT_TRUE(lineShows("load line", t::kFormatHint)) << zd::test::recordText(record);
  }

  void rest() { d->xdotool("mousemove --window " + app.window + " 480 700"); }

  bool setClipboard(const std::string& text, const char* target = nullptr) {
    return zd::test::setClipboard(*d, text, target);
  }
  void paste() { zd::test::holdPaste(*d, app); }

  // Waits until the first item of that name reads `text` (its wrapping undone).
  bool lineShows(const std::string& name, const std::string& text, std::chrono::milliseconds timeout = 60s) {
    return zd::test::waitForRecord(app, record, [&](const PageRecord& r) {
      return unwrapped(zd::test::recordedText(r, name)) == text;
    }, timeout);
  }

  bool pillShows(const std::string& word, std::chrono::milliseconds timeout = 120s) {
    return lineShows("pill", word, timeout);
  }

  void clickOn(const RecordedItem& item, int button = 1) { zd::test::clickAt(*d, app, item.cx(), item.cy(), button); }

  // Pastes a take's path and waits until it is prepared: the pill says so and the load
  // card's line names the take (its start, which the card never shortens).
  bool pasteTake(const std::string& path) {
    if (!setClipboard(path)) return false;
    paste();
    const std::string start = path.substr(path.find_last_of('/') + 1, 6);
    return zd::test::waitForRecord(app, record, [&](const PageRecord& r) {
      return zd::test::recordedText(r, "pill") == t::kPillPrepared &&
             zd::test::recordedText(r, "load line").rfind(start, 0) == 0;
    }, 180s);
  }

  bool speak(const std::string& path, const std::string& words) {
    return zd::test::runCommand("espeak-ng -w " + quoted(path) + " " + quoted(words) + " >/dev/null 2>&1") == 0;
  }

  const VirtualDisplay* d = nullptr;
  std::string folder = zd::test::makeTempFolder("gui-lines");
  PageApp app;
  PageRecord record;
};

TEST_F(LinesGui, PastesAndDropsThatLoadNothingSayWhy) {
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_DISPLAY(display);
  ASSERT_EQ(zd::test::runCommand("mkdir " + quoted(folder + "/Takes")), 0);
  ASSERT_EQ(zd::test::runCommand("printf 'words' > " + quoted(folder + "/notes.txt")), 0);
  ASSERT_EQ(zd::test::runCommand("printf 'more words' > " + quoted(folder + "/other notes.txt")), 0);
  ASSERT_TRUE(speak(folder + "/first.wav", "This is the first take, dropped with another one."));
  ASSERT_TRUE(speak(folder + "/second.wav", "And this one is left."));
  start(display);
  if (HasFatalFailure()) return;

  const struct {
    const char* what;
    std::string clipboard;
    const char* target;
    std::string line;
  } pastes[] = {
      {"a folder", folder + "/Takes", nullptr, notLoaded("Takes", t::kPathIsFolder)},
      {"a text file", folder + "/notes.txt", nullptr, notLoaded("notes.txt", zd::zuzo::texts::kNotRecognised)},
      {"a text file copied in the file manager", "copy\nfile://" + folder + "/other%20notes.txt", "text/uri-list",
       notLoaded("other notes.txt", zd::zuzo::texts::kNotRecognised)},
      {"plain text", "just some words", nullptr, notLoaded("", t::kPasteNamesNoFile)},
      // Its sentence takes a second line anyway: the name stays whole.
      {"a file that is gone", folder + "/gone away, nicht da.wav", nullptr,
       notLoaded("gone away, nicht da.wav", t::kPathIsGone)},
  };
  for (const auto& p : pastes) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(setClipboard(p.clipboard, p.target));
    paste();
    EXPECT_TRUE(lineShows("load line", p.line)) << zd::test::recordText(record);
  }
  EXPECT_EQ(zd::test::recordedText(record, "pill"), t::kPillNoFile) << "nothing was loaded";

  // Two files dropped at once: the first loads, the line says the second was left.
  const std::string drop = std::string(ZD_XDND_DROP) + " " + app.window + " 480 300 " + quoted(folder + "/first.wav") +
                           " " + quoted(folder + "/second.wav");
  ASSERT_EQ(zd::test::runCommand("DISPLAY=" + display.name() + " " + drop), 0);
  EXPECT_TRUE(lineShows("load line", notLoaded("second.wav", t::kDropOneOtherLeft))) << zd::test::recordText(record);
  EXPECT_TRUE(pillShows(t::kPillPrepared)) << zd::test::recordText(record);
  // Once the line has had its time, the card names the take that was loaded.
  EXPECT_TRUE(lineShows("load line", "first.wav")) << zd::test::recordText(record);
}

// The save button's tooltip for a long name: all of it inside the window, the whole name
// in it; and the name as saved, whose space before its bracket shows.
TEST_F(LinesGui, ALongNamesTooltipStaysInsideTheWindowAndItsBracketKeepsItsSpace) {
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("import");
  ZD_REQUIRE_DISPLAY(display);
  const std::string stem = "S\xC3\xA4ngerin \xE2\x80\x93 Strophe 1 (roh, zweiter Versuch)";
  const std::string take = folder + "/" + stem + ".wav";
  ASSERT_TRUE(speak(take, "This is a short vocal take, sung for the test."));
  start(display);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pasteTake(take)) << zd::test::recordText(record);

  const RecordedItem* save = zd::test::recordedItem(record, "save button");
  ASSERT_NE(save, nullptr);
  const RecordedItem button = *save;
  // The pointer at the button's right end, where a tooltip placed right of it has no room.
  d->xdotool("mousemove --window " + app.window + " " + std::to_string(static_cast<int>(button.x1) - 8) + " " +
             std::to_string(static_cast<int>(button.cy())));
  const std::string wanted = "Saves next to the original as \"" + stem + " (TESK Vora).wav\" - the original is never changed";
  ASSERT_TRUE(lineShows("tooltip", wanted)) << zd::test::recordText(record);
  const RecordedItem tip = *zd::test::recordedItem(record, "tooltip");
  const RecordedItem window = *zd::test::recordedItem(record, "window");
  std::printf("save tooltip: %.0f..%.0f x %.0f..%.0f in a window of %.0f x %.0f\n", tip.x0, tip.x1, tip.y0, tip.y1,
              window.x1, window.y1);
  EXPECT_GE(tip.x0, 0.0f);
  EXPECT_GE(tip.y0, 0.0f);
  EXPECT_LE(tip.x1, window.x1);
  EXPECT_LE(tip.y1, button.y0) << "above the button, the line under it in sight";

  // Saved: the line under the buttons names the file.
  clickOn(button);
  rest();
  ASSERT_TRUE(zd::test::waitForRecord(app, record, [&](const PageRecord& r) {
    return zd::test::recordedText(r, "save line").rfind(t::kSavedPrefix, 0) == 0;
  }, 120s)) << zd::test::recordText(record);
  EXPECT_TRUE(zd::test::exists(folder + "/" + stem + " (TESK Vora).wav"));
  const RecordedItem line = *zd::test::recordedItem(record, "save line");
  Picture shown;
  ASSERT_TRUE(zd::test::settledPicture(*d, app, shown));
  zd::test::savePicture(*d, app, zd::test::shotFolder() + "/lines-saved.png");
  // Where "1" ends and "(" begins, from the line's start in the program's small font.
  const std::string text = line.text;
  const std::size_t open = text.find(" (roh");
  ASSERT_NE(open, std::string::npos) << text;
  const float space = zd::test::smallTextWidth(text.substr(0, open + 1)) - zd::test::smallTextWidth(text.substr(0, open));
  // From left of the line (its background) to just into the bracket, short of the "r".
  const int from = static_cast<int>(line.x0) - 2;
  const int to = static_cast<int>(line.x0 + zd::test::smallTextWidth(text.substr(0, open + 1)) + space);
  const auto runs = zd::test::inkRuns(shown, {from, static_cast<int>(line.y0), to - from, static_cast<int>(line.y1 - line.y0)}, 1);
  ASSERT_GE(runs.size(), 2u) << "the 1 and the bracket";
  const int blank = runs[runs.size() - 1].first - runs[runs.size() - 2].second - 1;
  std::printf("between \"1\" and \"(\": %d empty columns (the space is %.0f px)\n", blank, space);
  // The space's 3 px at this size and the bracket's pixel of room leave 5 empty columns
  // (4 without that pixel, which read as no space at all).
  EXPECT_GE(blank, 5);
}

// The take loaded first, then picked as the lead (the usual start of a session with
// doubles): the align card says what will happen, not that the lead moved 0 ms from itself.
TEST_F(LinesGui, BeforeADoubleTheAlignCardSaysWhatWillHappen) {
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_DISPLAY(display);
  const std::string lead = folder + "/lead.wav";
  ASSERT_TRUE(speak(lead, "This is the lead vocal, sung first, and the doubles follow it."));
  start(display);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pasteTake(lead)) << zd::test::recordText(record);

  // Right-click the lead button: its menu offers the copied file, the same one.
  clickOn(*zd::test::recordedItem(record, "lead button"), 3);
  ASSERT_TRUE(zd::test::waitForRecord(app, record, [](const PageRecord& r) {
    return zd::test::recordedItem(r, "lead menu item") != nullptr;
  })) << zd::test::recordText(record);
  clickOn(*zd::test::recordedItem(record, "lead menu item"));
  rest();
  EXPECT_TRUE(lineShows("align line", t::kAlignBeforeDouble, 120s)) << zd::test::recordText(record);
  EXPECT_EQ(zd::test::recordedText(record, "lead button"), t::kLeadButtonLoaded);
}

// Cancel while a long take (the wrong file, pasted by mistake) is being prepared: the take
// prepared before stays, the line says the new one was cancelled, and it still saves.
TEST_F(LinesGui, CancelWhileANewTakeLoadsKeepsTheTakeYouHad) {
  ZD_REQUIRE_TOOL("xclip");
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("soxi");
  ZD_REQUIRE_DISPLAY(display);
  const std::string first = folder + "/first.wav";
  const std::string wrong = folder + "/wrong file.wav";
  ASSERT_TRUE(speak(first, "This is the take you had, prepared and ready."));
  // Minutes long, so that its preparation outlasts a look at the window and a click.
  std::string words;
  for (int i = 0; i < 60; ++i) words += "This is the wrong file, a long one, pasted by mistake and cancelled. ";
  ASSERT_TRUE(speak(wrong, words));
  start(display);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pasteTake(first)) << zd::test::recordText(record);

  ASSERT_TRUE(setClipboard(wrong));
  paste();
  ASSERT_TRUE(zd::test::waitForRecord(app, record, [](const PageRecord& r) {
    const std::string pill = zd::test::recordedText(r, "pill");
    return zd::test::recordedItem(r, "cancel button") != nullptr &&
           (pill == t::kPillAnalyzing || pill == t::kPillPreparing);
  }, 120s)) << zd::test::recordText(record);
  clickOn(*zd::test::recordedItem(record, "cancel button"));
  rest();
  EXPECT_TRUE(lineShows("load line", notLoaded("wrong file.wav", zd::zuzo::texts::kLoadCancelled), 120s))
      << zd::test::recordText(record);
  EXPECT_EQ(zd::test::recordedText(record, "pill"), t::kPillPrepared);

  // The take you had is the one saved.
  clickOn(*zd::test::recordedItem(record, "save button"));
  rest();
  const std::string saved = folder + "/first (TESK Vora).wav";
  ASSERT_TRUE(zd::test::waitForRecord(app, record, [&](const PageRecord&) { return zd::test::exists(saved); }, 120s));
  const double seconds = std::atof(zd::test::captureCommand("soxi -D " + quoted(saved)).c_str());
  const double had = std::atof(zd::test::captureCommand("soxi -D " + quoted(first)).c_str());
  EXPECT_NEAR(seconds, had, 0.05);
}

}  // namespace
