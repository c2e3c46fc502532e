// Pasted paths, file panels and their results, routed to the real Vora runner.
#include <gtest/gtest.h>

#include <imgui.h>
#include <unistd.h>

#include "support/TestSupport.hpp"
#include "tests/ui/UiFixture.hpp"
#include "ui/Texts.hpp"

using zd::prep::StatusCode;
using UiPanels = zd::test::UiFixture;

namespace {

// One frame in which Ctrl (and maybe Shift) and V go down, then one with them up.
using zd::test::pressPaste;

}  // namespace

// Only the first clipboard line counts, and its outer quotes and spaces are trimmed while the
// space inside the name stays. `"<folder>/lead take.wav" ` followed by a second line therefore
// becomes `<folder>/lead take.wav`.
TEST_F(UiPanels, PasteChordLoadsTheCopiedFile) {
  const std::string folder = zd::test::makeTempFolder("paste");
  const std::string take = folder + "/lead take.wav";
  ASSERT_TRUE(zd::test::writeToneWav(take));
  openUi();
  host->turn();
  host->setClipboardText("\"" + take + "\" \n/somewhere/else.wav");
  pressPaste(*host);
  EXPECT_TRUE(runner().workerStarted());
  // The load runs on a worker, so the first poll may find it under way or already finished. The
  // loading name covers the first case and the file path the second.
  EXPECT_TRUE(waitForStatus([&](const zd::prep::Status& s) {
    return s.loadingName == "lead take.wav" || s.filePath == take;
  })) << status().error;
}

// Four attempts share the one check at the end, which works because a load request from any of
// them would have started the worker.
TEST_F(UiPanels, PasteLoadsNothingWithoutTheExactChordOrALoadablePath) {
  const std::string folder = zd::test::makeTempFolder("paste-not");
  const std::string take = folder + "/take.wav";
  ASSERT_TRUE(zd::test::writeToneWav(take));
  openUi();
  host->turn();
  host->setClipboardText(folder + "/notes.txt");
  pressPaste(*host);
  // From here on the clipboard holds a path that would load, so only the wrong chord can keep the
  // worker idle.
  host->setClipboardText(take);
  pressPaste(*host, /*withShift=*/true);
  // V alone, and Ctrl held without V.
  host->setKey(ImGuiKey_V, true);
  host->turn();
  host->setKey(ImGuiKey_V, false);
  host->setModifiers(true);
  host->turn();
  host->setModifiers(false);
  host->turn();
  EXPECT_FALSE(runner().workerStarted());
}

// Events go straight to `onKeyboard`, without a frame in between, because its return value is what
// is tested: true means the window keeps the key, false that it passes it on.
TEST_F(UiPanels, KeyboardKeepsOnlyTheChordsItActsOn) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  auto key = [](uint32_t k, uint32_t mod, bool press = true) {
    DISTRHO::KeyboardEvent e;
    e.key = k;
    e.mod = mod;
    e.press = press;
    return e;
  };
  const uint32_t ctrl = DISTRHO::kModifierControl;
  host->setClipboardText("/songs/take.wav");
  // Lower and upper case letters both match, so Caps Lock or Shift in the reported key does not
  // change the paste chord's answer.
  EXPECT_TRUE(ui.onKeyboard(key('v', ctrl)));
  EXPECT_TRUE(ui.onKeyboard(key('V', ctrl, false))) << "the release too";
  host->setClipboardText("not a path");
  EXPECT_TRUE(ui.onKeyboard(key('v', ctrl))) << "answered too: the load card says why nothing loads";
  EXPECT_FALSE(ui.onKeyboard(key('z', ctrl))) << "nothing to undo";
  EXPECT_FALSE(ui.onKeyboard(key('y', ctrl))) << "nothing to redo";
  EXPECT_TRUE(ui.onKeyboard(key(DISTRHO::kKeyF1, 0)));
  EXPECT_TRUE(ui.onKeyboard(key('k', DISTRHO::kModifierSuper)));
  EXPECT_FALSE(ui.onKeyboard(key('k', 0)));
  EXPECT_FALSE(ui.onKeyboard(key(DISTRHO::kKeyEscape, 0))) << "no popup is open";
  // One empty entry is enough to make undo available. The same chord was turned down above only
  // because the history was empty.
  ui.undoHistory.push_back({});
  EXPECT_TRUE(ui.onKeyboard(key('Z', ctrl)));
  EXPECT_FALSE(ui.onKeyboard(key('Z', ctrl, false))) << "shortcuts act on presses only";
}

// Each round sets the purpose, opens a panel, queues its answer and runs one turn, in which the
// panel job completes and the window takes the result. Taking it resets the purpose to 0, so a
// purpose other than 0 must be set again before every panel.
TEST_F(UiPanels, ResultsGoWhereTheirPurposeSays) {
  const std::string folder = zd::test::makeTempFolder("panels");
  const std::string lead = folder + "/lead.wav";
  ASSERT_TRUE(zd::test::writeToneWav(lead));
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();

  // Purpose 2: the lead vocal.
  ui.dialogPurpose = 2;
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 0, folder, ""));
  // The first value says whether a panel could be shown, the second is the chosen path. Queuing
  // the answer after `open` is in time, because the panel job waits for the next turn.
  host->panelAnswers.push_back({true, lead});
  host->turn();
  EXPECT_EQ(ui.dialogPurpose, 0);
  EXPECT_FALSE(ui.fileDialog.state) << "the result is taken once";
  ASSERT_EQ(host->panelRequests.size(), 1u);
  const DISTRHO::FilePanelRequest& request = host->panelRequests[0];
  EXPECT_FALSE(request.save);
  EXPECT_EQ(request.title, zd::ui::texts::kOpenPanelTitle);
  EXPECT_EQ(request.filterName, zd::ui::texts::kOpenPanelMessage);
  EXPECT_EQ(request.startFolder, folder);
  // The panel's list includes aifc, which the path rule for pasted text refuses.
  EXPECT_EQ(request.extensions, (std::vector<std::string>{"wav", "wave", "mp3", "flac", "aif", "aiff", "aifc"}));
  // Waiting for the error as well ends the wait early when the lead cannot be read, and the next
  // check then prints the reason.
  EXPECT_TRUE(waitForStatus([&](const zd::prep::Status& s) { return s.leadLoaded || !s.leadError.empty(); }));
  EXPECT_EQ(status().leadPath, lead) << status().leadError;
  EXPECT_TRUE(status().filePath.empty()) << "a lead is not a take";

  // Purpose 0: the take.
  const std::string take = folder + "/take.wav";
  ASSERT_TRUE(zd::test::writeToneWav(take, 2.0));
  ui.dialogPurpose = 0;
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 0, "", ""));
  host->panelAnswers.push_back({true, take});
  host->turn();
  EXPECT_TRUE(
      waitForStatus([&](const zd::prep::Status& s) { return s.filePath == take || s.code == StatusCode::Error; }));
  EXPECT_EQ(status().filePath, take) << status().error;
}

// The save goes through whether or not the take gave a usable result, so the test holds for both
// outcomes and checks the one that occurred.
TEST_F(UiPanels, SaveResultGoesToTheRunnersSaveWithWav) {
  const std::string folder = zd::test::makeTempFolder("save");
  const std::string take = folder + "/take.wav";
  ASSERT_TRUE(zd::test::writeToneWav(take, 2.0));
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  runner().requestLoad(take);
  ASSERT_TRUE(waitForStatus([](const zd::prep::Status& s) { return !s.busy && zd::test::settled(s.code); },
                            std::chrono::seconds(60)));
  // A settled take need not be `Ready`. This flag picks which of the two answers to the save is
  // expected below.
  const bool haveResult = status().code == StatusCode::Ready;
  host->turn();  // the UI's copy now holds the current generation

  ui.dialogPurpose = 2;  // the save card leaves the purpose alone; the save mode decides
  ui.saveBitDepth = 16;
  // Read before the save, so that the wait below reacts to this save's answer and not to an
  // earlier count.
  const int savesBefore = status().saveCount;
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 1, folder, "take (TESK Vora)"));
  // `.old` is not a WAV extension, so the name is extended and not replaced: `mix.old` is saved as
  // `mix.old.wav`.
  host->panelAnswers.push_back({true, folder + "/mix.old"});
  host->turn();
  EXPECT_EQ(ui.dialogPurpose, 0);
  ASSERT_EQ(host->panelRequests.size(), 1u);
  EXPECT_TRUE(host->panelRequests[0].save);
  EXPECT_EQ(host->panelRequests[0].title, zd::ui::texts::kSavePanelTitle);
  EXPECT_EQ(host->panelRequests[0].startFolder, folder);
  EXPECT_EQ(host->panelRequests[0].defaultName, "take (TESK Vora)");
  EXPECT_EQ(host->panelRequests[0].appendExtension, ".wav");
  // The count also rises when a save is refused, so this wait ends in both branches below.
  ASSERT_TRUE(waitForStatus([&](const zd::prep::Status& s) { return s.saveCount > savesBefore; }));
  EXPECT_FALSE(status().leadPending) << "a save result never goes to the lead";
  if (haveResult) {
    EXPECT_EQ(status().savedPath, folder + "/mix.old.wav") << status().saveError;
    EXPECT_EQ(access((folder + "/mix.old.wav").c_str(), F_OK), 0);
  } else {
    // Without a prepared result the runner still answers the save, with its reason.
    EXPECT_FALSE(status().saveError.empty());
  }
}

// An open panel blocks a second one. Once its result is done, a new `open` is allowed and discards
// that result if it was not taken.
TEST_F(UiPanels, OnePanelAtATime) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 0, "", ""));
  // This extra reference keeps the first state alive, so the later pointer comparison cannot be
  // fooled by a new state reusing its address.
  const std::shared_ptr<zd::FileDialog::State> showing = ui.fileDialog.state;
  EXPECT_FALSE(zd::FileDialog::open(*host, ui.fileDialog, 1, "", ""));
  EXPECT_EQ(ui.fileDialog.state, showing) << "the open panel's state is left alone";
  EXPECT_EQ(showing->mode, 0);

  // A finished result that no frame took yet is replaced by the next open.
  host->panelAnswers.push_back({true, "/nowhere/first.wav"});
  // Runs the panel job alone, without a frame, which leaves a finished result that the window has
  // not yet taken.
  EXPECT_EQ(host->runQueuedJobs(), 1);
  ASSERT_TRUE(showing->done);
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 0, "", ""));
  EXPECT_NE(ui.fileDialog.state, showing);
  // The second panel is cancelled, so only the replaced `/nowhere/first.wav` could still start the
  // worker.
  host->panelAnswers.push_back({true, ""});
  host->turn();
  EXPECT_FALSE(runner().workerStarted()) << "the replaced result was dropped";
}

// A cancelled panel and one that could not be shown both reset the purpose and load nothing. They
// differ only in `panelFailed`.
TEST_F(UiPanels, CancelAndFailureEndQuietly) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  ui.dialogPurpose = 2;
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 0, "", ""));
  host->panelAnswers.push_back({true, ""});  // the user cancelled
  host->turn();
  EXPECT_EQ(ui.dialogPurpose, 0);
  EXPECT_FALSE(ui.fileDialog.panelFailed);
  EXPECT_FALSE(runner().workerStarted());

  ui.dialogPurpose = 2;
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 0, "", ""));
  host->panelAnswers.push_back({false, ""});  // no panel could be shown
  host->turn();
  EXPECT_EQ(ui.dialogPurpose, 0);
  EXPECT_TRUE(ui.fileDialog.panelFailed);
  EXPECT_FALSE(runner().workerStarted());

  // panelFailed holds until the next result, then follows it.
  host->turn();
  EXPECT_TRUE(ui.fileDialog.panelFailed);
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 0, "", ""));
  host->turn();
  EXPECT_TRUE(ui.fileDialog.panelFailed) << "no answer left: not shown either";
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 0, "", ""));
  host->panelAnswers.push_back({true, ""});
  host->turn();
  EXPECT_FALSE(ui.fileDialog.panelFailed);
}

// Destroying the host drops its queued panel job. The holder must still get a finished result, or
// the window would wait for this panel forever and could open no other.
TEST(FileDialog, APanelTheHostNeverRanCompletesAsNotShown) {
  zd::FileDialog::Holder holder;
  {
    DISTRHO::HeadlessHost host(nullptr);
    ASSERT_TRUE(zd::FileDialog::open(host, holder, 0, "", ""));
    ASSERT_TRUE(host.hasQueuedJobs());
  }
  // The closure was freed with the job (the leak check would see it otherwise).
  ASSERT_TRUE(holder.state);
  // A count of one means that the holder is the only owner left, so the job's closure has released
  // its share.
  EXPECT_EQ(holder.state.use_count(), 1);
  // Both start with values the call has to overwrite: the mode goes from -1 to the 0 given to
  // `open`, and the path from `x` to empty.
  int32_t mode = -1;
  std::string path = "x";
  ASSERT_TRUE(zd::takeDialogResult(holder, mode, path));
  EXPECT_TRUE(holder.panelFailed);
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(mode, 0);
}

TEST_F(UiPanels, DroppedFileLoadsAsTheTake) {
  const std::string folder = zd::test::makeTempFolder("drop");
  const std::string take = folder + "/dropped.wav";
  ASSERT_TRUE(zd::test::writeToneWav(take));
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  // Only the first of several dropped files is used. The second name was not written to disk.
  ui.onFilesDropped({take, folder + "/second.wav"});
  host->turn();
  {
    // The drop's path and hover flag are guarded by this mutex. An empty path after the turn shows
    // that the frame took the drop, so it cannot load twice.
    std::lock_guard<std::mutex> lock(ui.fileDrop->mutex);
    EXPECT_TRUE(ui.fileDrop->path.empty());
    EXPECT_FALSE(ui.fileDrop->hover);
  }
  EXPECT_TRUE(waitForStatus([&](const zd::prep::Status& s) {
    return s.loadingName == "dropped.wav" || s.filePath == take;
  }));
}
