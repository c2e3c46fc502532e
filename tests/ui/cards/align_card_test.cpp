// The ALIGN TO LEAD card's content: the lead button and the text beside it for each lead
// state, and the status line's decision table, buffer and tooltip.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tests/support/TestSupport.hpp"
#include "tests/ui/PageFixture.hpp"
#include "ui/cards/AlignStatus.hpp"
#include "ui/look/Palette.hpp"

namespace zd::ui {
namespace {

using Edit = std::function<void(zd::prep::Status&)>;

// A lead loaded and a take prepared and aligned: 35 ms at most, 12 typically, 2.5 s together.
zd::prep::Status alignedTake() {
  zd::prep::Status s;
  s.leadLoaded = true;
  s.leadPath = "/songs/one/lead.wav";
  s.leadName = "lead.wav";
  s.hasResult = true;
  s.filePath = "/songs/one/takes/double.wav";
  s.aligned = true;
  s.alignStats.aligned = true;
  // Shown rounded to whole milliseconds: 34.6 reads as 35, and 12.2 below as 12.
  s.alignStats.largestShiftMs = 34.6f;
  s.alignStats.medianShiftMs = 12.2f;
  s.alignStats.largestBehindMs = 34.6f;
  s.alignStats.largestAheadMs = 8.0f;
  s.alignStats.fit = 0.82f;
  // A frame counts as 10 ms in the text, so 250 frames read as 2.5 s.
  s.alignStats.matchedFrames = 250;
  return s;
}

// Rows that satisfy two rules at once pin the order, such as 19 frames with a fit of 0.1, where
// the frame count must win. The limits are tested from both sides: 19 frames are too few and 20
// enough, a fit of 0.39 is poor and 0.4 good. Both 19 and 20 frames print as 0.2 s, so the wording
// and colour tell them apart, not the figure.
TEST(AlignCard, StatusLineFirstMatchingRuleWins) {
  const char* beforeDouble = "Takes loaded now are lined up with the lead.";
  const struct {
    const char* what;
    Edit edit;
    const char* text;
    const ImVec4* colour;
  } rows[] = {
      {"aligned", [](auto&) {}, "Aligned: moved up to 35 ms (typically 12), 2.5 s sung together.", &colGreen},
      {"a lead error wins over a result", [](auto& s) { s.leadError = "Could not read the lead vocal."; },
       "Lead not loaded: Could not read the lead vocal.", &colRed},
      {"a lead error without a lead", [](auto& s) { s = {}; s.leadError = "The lead vocal could not be described."; },
       "Lead not loaded: The lead vocal could not be described.", &colRed},
      {"no lead", [](auto& s) { s = {}; }, "Pick the lead vocal; every double you load then lands on its timing.",
       &colTextMuted},
      {"lead being read", [](auto& s) { s = {}; s.leadPending = true; },
       "Pick the lead vocal; every double you load then lands on its timing.", &colTextMuted},
      {"19 frames together", [](auto& s) { s.alignStats.matchedFrames = 19; },
       "They hardly sing together (0.2 s): same song position for both?", &colRed},
      {"19 frames beat a poor fit", [](auto& s) { s.alignStats.matchedFrames = 19; s.alignStats.fit = 0.1f; },
       "They hardly sing together (0.2 s): same song position for both?", &colRed},
      {"20 frames with a fit of 0.4",
       [](auto& s) { s.alignStats.matchedFrames = 20; s.alignStats.fit = 0.4f; },
       "Aligned: moved up to 35 ms (typically 12), 0.2 s sung together.", &colGreen},
      {"a fit of 0.39", [](auto& s) { s.alignStats.fit = 0.39f; },
       "Timed, but these may not be the same words (fit 39 %) - listen first.", &colRed},
      {"aligned but the result not in yet, busy", [](auto& s) { s.hasResult = false; s.busy = true; },
       "Lining the take up with the lead...", &colTextMuted},
      {"not aligned, with the aligner's reason",
       [](auto& s) { s.aligned = false; s.alignMessage = "The take could not be aligned."; },
       "Not aligned (prepared as it is): The take could not be aligned.", &colRed},
      {"the reason wins over busy",
       [](auto& s) { s.aligned = false; s.busy = true; s.alignMessage = "Not enough memory to align this file."; },
       "Not aligned (prepared as it is): Not enough memory to align this file.", &colRed},
      {"lead loaded, no take", [](auto& s) { s.aligned = false; s.hasResult = false; s.filePath.clear(); },
       beforeDouble, &colTextMuted},
      // The lead loaded as the take, then picked as the lead: lined up with itself, 0 ms.
      {"the take is the lead itself",
       [](auto& s) { s.filePath = s.leadPath; s.alignStats.largestShiftMs = 0.0f; s.alignStats.medianShiftMs = 0.0f; },
       beforeDouble, &colTextMuted},
      {"the lead itself being lined up", [](auto& s) { s.filePath = s.leadPath; s.hasResult = false; s.busy = true; },
       "Lining the take up with the lead...", &colTextMuted},
  };
  for (const auto& r : rows) {
    // A fresh record per row, so an edit states just its difference from the aligned take and
    // nothing carries over from the row before.
    zd::prep::Status s = alignedTake();
    r.edit(s);
    const AlignStatus view = alignStatus(s);
    EXPECT_EQ(view.line, r.text) << r.what;
    // Compares addresses, not colour values: the status must point at the palette entry itself, so
    // two entries of equal colour would still be told apart.
    EXPECT_EQ(view.lineColour, r.colour) << r.what;
  }
}

TEST(AlignCard, LeadButtonAndTextFollowTheLeadState) {
  const struct {
    const char* what;
    Edit edit;
    // Dear ImGui takes a widget's identity from the part after "###" alone, so the button stays
    // the same item while its visible text changes between states.
    const char* label;
    ButtonStyle style;
    const char* leadText;
  } rows[] = {
      {"none", [](auto& s) { s = {}; }, "PICK THE LEAD###lead", ButtonStyle::Raised, "No lead: takes keep their timing."},
      {"being read", [](auto& s) { s = {}; s.leadPending = true; }, "READING...###lead", ButtonStyle::Raised,
       "Reading the lead..."},
      {"loaded", [](auto&) {}, "LEAD FILE...###lead", ButtonStyle::Plain, ""},
      {"a new lead being read over a loaded one", [](auto& s) { s.leadPending = true; }, "READING...###lead",
       ButtonStyle::Plain, ""},
  };
  for (const auto& r : rows) {
    zd::prep::Status s = alignedTake();
    r.edit(s);
    const AlignStatus view = alignStatus(s);
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(view.buttonLabel, r.label) << r.what;
    EXPECT_EQ(view.buttonStyle, r.style) << r.what;
    EXPECT_STREQ(view.leadText, r.leadText) << r.what;
  }
}

TEST(AlignCard, StatusLineTooltip) {
  zd::prep::Status s = alignedTake();
  AlignStatus view = alignStatus(s);
  // An alignment result always has the figures, shortened or not.
  const std::string figures =
      "\n\nThe take sat up to 35 ms behind the lead and up to 8 ms ahead of it.\n"
      "Fit of the two performances: 82 %. Pitch and tone were not changed - only the timing.";
  // The tooltip repeats the line as the card shows it, line break included, and adds the figures
  // even though the last argument says nothing was cut. They come from the record: 34.6 behind
  // gives 35, 8.0 ahead gives 8 and a fit of 0.82 gives 82 %.
  EXPECT_EQ(alignStatusTooltip(s, view, "Aligned: moved up to 35 ms\n(typically 12)", false),
            "Aligned: moved up to 35 ms\n(typically 12)" + figures);

  // A poor fit is a result too.
  s.alignStats.fit = 0.39f;
  // The view is a snapshot of the record, so it has to be made again after each edit before it
  // goes to the tooltip.
  view = alignStatus(s);
  EXPECT_TRUE(view.result);

  // Anything else shows the whole line only when the card had to shorten it.
  s.aligned = false;
  s.alignMessage = "The take could not be aligned.";
  view = alignStatus(s);
  EXPECT_FALSE(view.result);
  EXPECT_EQ(alignStatusTooltip(s, view, "whole line", false), "");
  EXPECT_EQ(alignStatusTooltip(s, view, "whole line", true), "whole line");
}

// A text measure that makes one byte one unit wide, so the widths in the next test can be checked
// by counting characters.
float bytes(std::string_view text) { return static_cast<float>(text.size()); }

TEST(AlignCard, StatusLineTooLongKeepsItsFiguresWhole) {
  // This is 63 bytes long, so a width of 63 is an exact fit. At 40 the first line stops after 37
  // bytes, since adding " 12)," would make 42, and the remaining 25 fit on the second line.
  const std::string line = "Aligned: moved up to 55 ms (typically 12), 3.4 s sung together.";
  const struct {
    float width;
    bool roomForTwo;
    // With one line at width 40, "(typically..." would also come to exactly 40, yet the cut is
    // expected before the bracket, so no bracket is left open without its figure. At width 20, 17
    // bytes and three dots fill the space exactly; two lines cannot help there, because 42 bytes
    // would be left for the second.
    const char* shown;
  } rows[] = {
      {63, false, "Aligned: moved up to 55 ms (typically 12), 3.4 s sung together."},
      {40, true, "Aligned: moved up to 55 ms (typically\n12), 3.4 s sung together."},
      {40, false, "Aligned: moved up to 55 ms..."},
      {20, true, "Aligned: moved up..."},  // two lines would not do
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.width);
    EXPECT_EQ(alignLineShown(line, r.width, r.roomForTwo, &bytes), r.shown);
  }
}

TEST(AlignCard, StatusLineFitsIn240Bytes) {
  zd::prep::Status s = alignedTake();
  s.aligned = false;
  s.alignMessage = std::string(300, 'x');
  const std::string prefix = "Not aligned (prepared as it is): ";
  // A 240-byte buffer holds 239 characters and the terminator. The prefix takes 33 of them, so 206
  // of the 300 x's remain, cut off without dots.
  EXPECT_EQ(alignStatus(s).line, prefix + std::string(239 - prefix.size(), 'x'));
}

TEST(AlignCard, OpenPanelStartsInTheLeadsOrTheTakesFolder) {
  zd::prep::Status s = alignedTake();
  EXPECT_EQ(leadStartFolder(s), "/songs/one");
  // The lead's path stays filled in, which shows that the loaded flag decides and not whether a
  // path is present.
  s.leadLoaded = false;
  EXPECT_EQ(leadStartFolder(s), "/songs/one/takes");
  // Backslashes count as separators too, whatever platform the test runs on.
  s.filePath = "C:\\takes\\double.wav";
  EXPECT_EQ(leadStartFolder(s), "C:\\takes");
  // A bare file name has no folder part, and the result is then empty rather than the name itself.
  s.filePath = "double.wav";
  EXPECT_EQ(leadStartFolder(s), "");
  s.leadLoaded = true;
  s.leadPath = "/leads/x/lead.flac";
  EXPECT_EQ(leadStartFolder(s), "/leads/x");
}

}  // namespace
}  // namespace zd::ui

// ----- The card on the real window object -----

namespace {

using zd::test::PageProbe;

// The child region the page made for a card ("TESK/<name>_<id>"), or null.
ImGuiWindow* cardRegion(const char* name) {
  // Dear ImGui ends a child window's name with its id, which is not known here, so the name is
  // compared up to the underscore; including that underscore keeps out a card whose name merely
  // starts the same. The Active check is needed because windows stay in the context's list after
  // they are no longer drawn.
  const std::string prefix = std::string("TESK/") + name + "_";
  for (ImGuiWindow* window : GImGui->Windows)
    if ((window->Flags & ImGuiWindowFlags_ChildWindow) && window->Active &&
        std::strncmp(window->Name, prefix.c_str(), prefix.size()) == 0)
      return window;
  return nullptr;
}

bool tooltipShowing() {
  // The tooltip window object outlives the tooltip, so finding it by name is not enough; Active
  // tells whether it is still being drawn.
  ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  return tip != nullptr && tip->Active;
}

// Pointer helpers that run frames as they go: one for moveTo, three for click and one for
// centreOf. A test must therefore set up the status, clipboard or panel answers before calling
// them.
class AlignCardUi : public zd::test::UiFixture {
 protected:
  // `right` picks the button and has an effect only together with `down`; with `down` false both
  // buttons are released.
  void moveTo(ImVec2 at, bool down = false, bool right = false) {
    host->setMouse(at.x, at.y, down && !right);
    // Written after setMouse and before the turn, so that position and both buttons reach the same
    // frame.
    host->io().MouseDown[1] = down && right;
    host->turn();
  }
  // Hover, press and release each get their own frame, since Dear ImGui finds presses and releases
  // by comparing a frame with the one before.
  void click(ImVec2 at, bool right = false) {
    moveTo(at);
    moveTo(at, true, right);
    moveTo(at);
  }
  // Where an item the card reports to the layout probe is, after one frame.
  ImVec2 centreOf(const char* name) {
    // The probe state is shared and is reset when a PageProbe is made and again when it goes, so
    // calling this while a test holds its own probe would wipe that probe's names and rectangles.
    PageProbe probe(name);
    host->turn();
    // An ASSERT cannot be used in a function that returns a value, so a missing item is reported
    // here and the test carries on with whatever centre the probe holds.
    EXPECT_TRUE(probe.seenLastFrame(0)) << name;
    return probe.centre(0);
  }
};

TEST_F(AlignCardUi, LeadButtonOpensThePanelForTheLeadAndTheClearButtonDropsIt) {
  const std::string folder = zd::test::makeTempFolder("align-lead");
  const std::string lead = folder + "/lead.wav";
  ASSERT_TRUE(zd::test::writeToneWav(lead));
  DISTRHO::ZandrelUI& ui = openUi();
  // Just the path in the status record is set, with no take loaded; it gives the panel a start
  // folder while there is no lead.
  editStatus([&](zd::prep::Status& s) { s.filePath = folder + "/takes/take.wav"; });

  // Queued before the click, so that the answer is waiting when the panel runs.
  host->panelAnswers.push_back({true, lead});
  click(centreOf("lead button"));
  EXPECT_EQ(ui.dialogPurpose, 2);
  host->turn();  // the panel runs between frames; its result is routed in the next frame
  // Stops the test here if the count is wrong, as the checks below read the first request.
  ASSERT_EQ(host->panelRequests.size(), 1u);
  EXPECT_FALSE(host->panelRequests[0].save);
  EXPECT_EQ(host->panelRequests[0].startFolder, folder + "/takes") << "the take's folder without a lead";
  // Waiting for an error as well ends the wait as soon as reading fails instead of at the timeout,
  // and the next check then prints that error.
  ASSERT_TRUE(waitForStatus([](const zd::prep::Status& s) { return s.leadLoaded || !s.leadError.empty(); }));
  EXPECT_EQ(status().leadPath, lead) << status().leadError;

  host->turn();
  click(centreOf("lead clear"));
  EXPECT_TRUE(waitForStatus([](const zd::prep::Status& s) { return !s.leadLoaded && !s.leadPending; }));
  EXPECT_TRUE(status().leadPath.empty());
}

// Two separate reasons to ignore the click are tested one after the other, each with the other one
// absent.
TEST_F(AlignCardUi, LeadButtonDoesNothingWhileAPanelIsUpOrALeadIsRead) {
  DISTRHO::ZandrelUI& ui = openUi();
  const ImVec2 button = centreOf("lead button");

  // An empty state object is enough to make a panel count as being up; no real panel is started.
  ui.fileDialog.state = std::make_shared<zd::FileDialog::State>();  // another card's panel, still showing
  click(button);
  host->turn();
  EXPECT_EQ(ui.dialogPurpose, 0) << "the other panel's result must keep its purpose";
  EXPECT_TRUE(host->panelRequests.empty());

  // Removed first, so that the pending lead alone must block the second click.
  ui.fileDialog.state.reset();
  editStatus([](zd::prep::Status& s) { s.leadPending = true; });
  click(button);
  // A panel would run between frames, so one more turn gives a wrongly started one the chance to
  // show up in the requests.
  host->turn();
  EXPECT_EQ(ui.dialogPurpose, 0);
  EXPECT_TRUE(host->panelRequests.empty());
}

TEST_F(AlignCardUi, LeadMenuOffersTheCopiedFileOnly) {
  const std::string folder = zd::test::makeTempFolder("align-menu");
  // The space in the name checks that the copied text is taken whole as one path.
  const std::string lead = folder + "/copied lead.wav";
  ASSERT_TRUE(zd::test::writeToneWav(lead));
  openUi();
  const ImVec2 button = centreOf("lead button");

  // Nothing loadable copied: only the disabled hint.
  host->setClipboardText("some words");
  // Made after centreOf, which would have reset it, and kept for both openings of the menu.
  PageProbe probe("lead menu item");
  click(button, true);
  host->turn();
  EXPECT_TRUE(ImGui::IsPopupOpen("##leadmenu", ImGuiPopupFlags_AnyPopupId)) << "the menu opened";
  // Checks the whole time since the probe was made, not just the last frame, so an item that
  // flashed up briefly would fail too.
  EXPECT_FALSE(probe.seen(0));
  // Leaves the button first; the click on an empty corner then closes the popup, so the next right
  // click opens a new one with the new clipboard text.
  moveTo(ImVec2(2, 2));
  click(ImVec2(2, 2));  // closes the menu
  host->turn();

  // A copied file: the menu names it, and choosing it sets the lead.
  host->setClipboardText(lead);
  click(button, true);
  host->turn();
  // The item's centre is clicked next, so its rectangle must come from the frame just drawn.
  ASSERT_TRUE(probe.seenLastFrame(0));
  click(probe.centre(0));
  ASSERT_TRUE(waitForStatus([](const zd::prep::Status& s) { return s.leadLoaded || !s.leadError.empty(); }));
  EXPECT_EQ(status().leadPath, lead) << status().leadError;
}

TEST_F(AlignCardUi, StatusLineStaysInTheCardAndItsTooltipShowsWhatWasCut) {
  openUi();
  const struct {
    const char* what;
    std::function<void(zd::prep::Status&)> edit;
    bool tooltip;
  } rows[] = {
      {"a short line that fits", [](zd::prep::Status& s) { s.alignMessage = "No."; }, false},
      {"a long line, shortened",
       [](zd::prep::Status& s) {
         s.alignMessage = "The take and the lead share too little singing in the same place for a timing to hold.";
       },
       true},
      {"an alignment result always has its tooltip",
       [](zd::prep::Status& s) {
         s.aligned = true;
         s.hasResult = true;
         // A fit of 0.8 and 300 frames clear the limits of 0.4 and 20, so this row is a real
         // result and has its figures to show although nothing is cut.
         s.alignStats.fit = 0.8f;
         s.alignStats.matchedFrames = 300;
       },
       true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    editStatus([&](zd::prep::Status& s) {
      // Starts from an empty status because the runner's record persists between rows; otherwise
      // the alignment of one row would leak into the next.
      s = zd::prep::Status();
      s.leadLoaded = true;
      s.leadName = "lead.wav";
      s.leadPath = "/songs/lead.wav";
      r.edit(s);
    });
    // Takes the pointer off the line, so a tooltip or hover time from the previous row does not
    // count towards this one.
    moveTo(ImVec2(2, 2));
    PageProbe probe("align status");
    // The probe is filled in only while a frame is drawn, so one is needed before its rectangle
    // can be read.
    host->turn();
    ASSERT_TRUE(probe.seenLastFrame(0));
    ImGuiWindow* card = cardRegion("palign");
    ASSERT_NE(card, nullptr);
    // Half a pixel of slack allows for rounding of the text position.
    EXPECT_LE(probe.max(0).x, card->ContentRegionRect.Max.x + 0.5f) << "the line ends inside the card";

    // Rest the pointer on the line past the tooltip delay.
    const ImVec2 line(probe.min(0).x + 4, probe.centre(0).y);
    // Hover time builds up frame by frame while the pointer rests, so the same position is sent
    // repeatedly. This also gives an unwanted tooltip time to appear in the row that expects none.
    for (int i = 0; i < 30; ++i) moveTo(line);
    EXPECT_EQ(tooltipShowing(), r.tooltip);
  }
}

}  // namespace
