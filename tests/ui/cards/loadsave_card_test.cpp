// The load and save cards on the real window object, driven with the mouse: the panels
// they open, the load menu's copied path, and a load button that keeps still while another
// panel is up.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>
#include <mutex>
#include <string>

#include "support/TestSupport.hpp"
#include "tests/ui/PageFixture.hpp"
#include "zuzo/file/OutputNames.hpp"

namespace {

using zd::test::PageProbe;

class LoadsaveCard : public zd::test::PageUi {
 protected:
  // A prepared take, as the runner reports it (no worker runs).
  void showLoadedTake(const std::string& path) {
    editStatus([&](zd::prep::Status& s) {
      s.code = zd::prep::StatusCode::Ready;
      s.hasResult = true;
      s.filePath = path;
      s.fileName = zd::fileBaseName(path);
      s.format = "WAV";
      s.channels = 1;
      s.sampleRate = 48000.0;
      s.seconds = 3.0;
    });
  }
  void moveTo(ImVec2 at, bool left = false, bool right = false) {
    host->setMouse(at.x, at.y, left);
    host->io().MouseDown[1] = right;
    host->turn();
  }
  void click(ImVec2 at) {
    moveTo(at);
    moveTo(at, true);
    moveTo(at);
  }
  void rightClick(ImVec2 at) {
    moveTo(at);
    moveTo(at, false, true);
    moveTo(at);
  }
};

TEST_F(LoadsaveCard, LoadButtonOpensThePanelInTheTakesFolderAndKeepsStillWhileAPanelIsUp) {
  DISTRHO::ZandrelUI& ui = openUi();
  showLoadedTake("/music/takes/take.wav");
  PageProbe probe("##prepload");
  host->turn();
  ASSERT_TRUE(probe.seenLastFrame(0));
  click(probe.centre(0));
  host->turn();  // the panel runs between frames
  ASSERT_EQ(host->panelRequests.size(), 1u);
  EXPECT_FALSE(host->panelRequests[0].save);
  EXPECT_EQ(host->panelRequests[0].startFolder, "/music/takes");

  // A lead panel is up: the load button must not take its result for a take.
  ui.fileDialog.state = std::make_shared<zd::FileDialog::State>();
  ui.dialogPurpose = 2;
  click(probe.centre(0));
  host->turn();
  EXPECT_EQ(ui.dialogPurpose, 2);
  EXPECT_EQ(host->panelRequests.size(), 1u);
}

TEST_F(LoadsaveCard, SaveAsProposesTheFreeNameInTheSourcesFolder) {
  const std::string folder = zd::test::makeTempFolder("loadsave-saveas");
  ASSERT_EQ(zd::test::runCommand("touch '" + folder + "/take.wav' '" + folder + "/take (TESK Vora).wav'"), 0);
  openUi();
  showLoadedTake(folder + "/take.wav");
  PageProbe probe("Save as...");
  host->turn();
  ASSERT_TRUE(probe.seenLastFrame(0));
  click(probe.centre(0));
  host->turn();
  ASSERT_EQ(host->panelRequests.size(), 1u);
  EXPECT_TRUE(host->panelRequests[0].save);
  EXPECT_EQ(host->panelRequests[0].startFolder, folder);
  EXPECT_EQ(host->panelRequests[0].defaultName, "take (TESK Vora) 2.wav");

  // Without a result the button is inactive.
  editStatus([](zd::prep::Status& s) {
    s.hasResult = false;
    s.code = zd::prep::StatusCode::Idle;
  });
  click(probe.centre(0));
  host->turn();
  EXPECT_EQ(host->panelRequests.size(), 1u);
}

// After a click the pointer still rests on SAVE: its tooltip must leave the line under the
// buttons, which says what was saved, in sight.
TEST_F(LoadsaveCard, SaveTooltipStandsAboveTheButtonAndLeavesTheSavedLineInSight) {
  const std::string folder = zd::test::makeTempFolder("loadsave-tooltip");
  DISTRHO::ZandrelUI& ui = openUi();
  ui.tooltipsOn = true;
  showLoadedTake(folder + "/take.wav");
  editStatus([&](zd::prep::Status& s) { s.savedPath = folder + "/take (TESK Vora).wav"; });
  PageProbe save("##prepsave");
  host->turn();
  ASSERT_TRUE(save.seenLastFrame(0));
  moveTo(save.centre(0));
  run(1.5);  // past the tooltip delay
  const ImGuiWindow* tooltip = nullptr;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active) tooltip = w;
  ASSERT_NE(tooltip, nullptr) << "no tooltip over SAVE";
  EXPECT_LE(tooltip->Pos.y + tooltip->Size.y, save.min(0).y);
}

// A long name: the tooltip over SAVE stays above it and inside the window, its text
// wrapped at the window's width.
TEST_F(LoadsaveCard, SaveTooltipWithALongNameStaysInsideTheWindow) {
  const std::string folder = zd::test::makeTempFolder("loadsave-long");
  const std::string name = "S\xC3\xA4ngerin \xE2\x80\x93 Strophe 1 (roh, zweiter Versuch, nach der Pause, lauter)";
  DISTRHO::ZandrelUI& ui = openUi();
  ui.tooltipsOn = true;
  showLoadedTake(folder + "/" + name + ".wav");
  PageProbe save("##prepsave");
  host->turn();
  ASSERT_TRUE(save.seenLastFrame(0));
  moveTo(ImVec2(save.max(0).x - 6.0f, save.centre(0).y));
  run(1.5);
  const ImGuiWindow* tooltip = nullptr;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active) tooltip = w;
  ASSERT_NE(tooltip, nullptr);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  EXPECT_GE(tooltip->Pos.x, 0.0f);
  EXPECT_GE(tooltip->Pos.y, 0.0f);
  EXPECT_LE(tooltip->Pos.x + tooltip->Size.x, display.x);
  EXPECT_LE(tooltip->Pos.y + tooltip->Size.y, save.min(0).y) << "above SAVE, clear of the saved line";
  EXPECT_GT(tooltip->Size.y, ImGui::GetTextLineHeight() * 1.9f) << "wrapped onto a second line";
}

TEST_F(LoadsaveCard, LoadMenuReadsTheClipboardOnceWhenItOpens) {
  DISTRHO::ZandrelUI& ui = openUi();
  PageProbe probe("##prepload");
  host->turn();
  ASSERT_TRUE(probe.seenLastFrame(0));
  host->setClipboardText("/music/takes/first.wav\n");
  rightClick(probe.centre(0));
  EXPECT_EQ(ui.menuPastePath, "/music/takes/first.wav");

  // Copying another file while the menu is up changes nothing.
  host->setClipboardText("/music/takes/second.wav");
  run(0.3);
  EXPECT_EQ(ui.menuPastePath, "/music/takes/first.wav");

  // Closed and opened again, it reads the clipboard again; text that is no audio path is none.
  moveTo(ImVec2(900, 700), true);
  moveTo(ImVec2(900, 700));
  rightClick(probe.centre(0));
  EXPECT_EQ(ui.menuPastePath, "/music/takes/second.wav");
  moveTo(ImVec2(900, 700), true);
  moveTo(ImVec2(900, 700));
  host->setClipboardText("not a path");
  rightClick(probe.centre(0));
  EXPECT_TRUE(ui.menuPastePath.empty());
}

}  // namespace
