// The edit history against the real plug-in behind a window-less host: what is recorded, how
// entries are labelled, merged and capped, and what undo and redo put back, state included.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/ParamIndex.hpp"
#include "core/ParamRows.hpp"
#include "core/Parameters.hpp"
#include "core/state/StateKeys.hpp"
#include "tests/ui/UiFixture.hpp"
#include "ui/edits/EditHistory.hpp"

using EditHistory = zd::test::UiFixture;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A value of parameter `index` away from its default, a fraction of the way up its range.
float valueAt(uint32_t index, float fraction) {
  // The range is filled in by parameterRange, then the value is taken linearly: a fraction of 0.3
  // lies three tenths of the way from min to max. Passing it through normalizeParameterValue lets
  // the tests compare it for exact equality with what the cache and the plug-in hold.
  zd::ParamRange range;
  zd::parameterRange(index, range);
  return zd::normalizeParameterValue(index, range.min + (range.max - range.min) * fraction);
}

// Continuous parameters used below: Target loudness, Delay, Output and a module gain.
constexpr uint32_t kA = 4;    // Compression
constexpr uint32_t kB = 10;   // Reverb
constexpr uint32_t kC = 13;   // Output
// The label test looks up its name as entry 65 - 62 = 3 of kModuleParams.
constexpr uint32_t kModule = 65;

}  // namespace

// A change is dropped when before equals after. NaN differs even from itself, so index 3 stays,
// while -0 and 0 compare equal and index 5 goes. With index 1 also unchanged, four of the six
// remain.
TEST(EditHistoryChanges, UnchangedValuesAreDroppedAndNaNAlwaysCounts) {
  std::vector<zd::ui::ParameterChange> changes = {
      {1, 2.0f, 2.0f}, {2, 1.0f, 3.0f}, {3, kNaN, kNaN}, {4, 0.0f, kNaN}, {5, -0.0f, 0.0f}, {6, 5.0f, 4.0f}};
  zd::ui::dropUnchangedValues(changes);
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].index, 2u);
  EXPECT_EQ(changes[1].index, 3u);
  EXPECT_EQ(changes[2].index, 4u);
  EXPECT_EQ(changes[3].index, 6u) << "the rest keep their order; -0 equals 0";
}

TEST_F(EditHistory, RecordsOnlyWhatTheUserChanged) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  // Opening the window may have left calls in these lists. Clearing them makes the counts below
  // cover the edits of this test alone.
  host->gestures.clear();
  host->parameterSets.clear();

  // Past the table: nothing at all.
  ui.setParameterFromUi(zd::kParamCount, true, 1.0f);
  EXPECT_TRUE(host->gestures.empty());
  EXPECT_TRUE(host->parameterSets.empty());

  // Bypass and A/B are set with their gestures but never recorded.
  ui.setParameterFromUi(zd::param::kBypass, true, 1.0f);
  ui.setParameterFromUi(zd::param::kCompare, true, 1.0f);
  // Two calls with a gesture give a start and an end each, four in all.
  ASSERT_EQ(host->gestures.size(), 4u);
  EXPECT_TRUE(host->gestures[0].started);
  EXPECT_FALSE(host->gestures[1].started);
  EXPECT_EQ(host->parameterSets.size(), 2u);
  EXPECT_TRUE(ui.pendingEdit.changes.empty());
  // Edits gather in pendingEdit and become an entry during a turn of the host, so the history can
  // be judged only after one.
  host->turn();
  EXPECT_TRUE(ui.undoHistory.empty());

  // One entry labelled with the parameter; then a change back to where it started leaves
  // no entry and the redo list as it was.
  ui.setParameterFromUi(kA, true, valueAt(kA, 0.7f));
  host->turn();
  ASSERT_EQ(ui.undoHistory.size(), 1u);
  EXPECT_EQ(ui.undoHistory[0].label, "Compression");
  // Undone on purpose, to leave an entry in the redo list that the edit below could wrongly clear.
  ui.undoRedo(false);
  ASSERT_EQ(ui.redoHistory.size(), 1u);
  const float start = ui.paramCache[kB];
  ui.setParameterFromUi(kB, false, valueAt(kB, 0.9f));
  // Both changes fall in the same turn, so they fold into one whose before and after are equal. It
  // is dropped, and because nothing is committed the redo list survives.
  ui.setParameterFromUi(kB, false, start);
  host->turn();
  EXPECT_TRUE(ui.undoHistory.empty());
  EXPECT_EQ(ui.redoHistory.size(), 1u);
}

// A label set by the caller wins, even with several parameters. Otherwise a single parameter gives
// its own name and several give their count.
TEST_F(EditHistory, LabelsByCommitLabelOneParameterOrTheCount) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  struct Row {
    std::vector<uint32_t> indices;
    std::string commitLabel;
    std::string expected;
  } rows[] = {
      {{kA, kB, kC}, "", "3 changes"},
      {{kC}, "", "Output"},
      {{kModule}, "", zd::kModuleParams[kModule - 62].name},
      {{kA, kB}, "Loud preset", "Loud preset"},
      {{29}, "", "EQ BODY gain"},
  };
  float fraction = 0.3f;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    // Moves on for each row, from 0.4 up to 0.8, so a parameter used again gets a new value.
    // Compression is at 0.4 in the first row and 0.7 in the fourth; a repeated value would count
    // as no change.
    fraction += 0.1f;
    for (uint32_t index : row.indices) ui.setParameterFromUi(index, true, valueAt(index, fraction));
    // Set before the turn, because the commit made there takes the label and clears it. A label
    // left behind would name the next entry too.
    ui.commitLabel = row.commitLabel;
    host->turn();
    ASSERT_FALSE(ui.undoHistory.empty());
    EXPECT_EQ(ui.undoHistory.back().label, row.expected);
    EXPECT_TRUE(ui.commitLabel.empty());
  }
  EXPECT_EQ(ui.undoHistory.size(), 5u);
}

TEST_F(EditHistory, MergesWheelStepsWithinEightTenthsOfASecond) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  const float before = ui.paramCache[kA];
  ASSERT_NE(before, valueAt(kA, 0.3f));
  auto wheelStep = [&](float fraction, float wait) {
    // The wheel has to be non-zero while the value is set, as that is what marks the change as a
    // wheel step. It is put back before the turn so the page does not scroll as well.
    host->io().MouseWheel = 1.0f;
    ui.setParameterFromUi(kA, true, valueAt(kA, fraction));
    host->io().MouseWheel = 0.0f;
    host->turn(wait);
  };
  // The five steps are 0.3 s apart, so the last comes 1.2 s after the first. They still merge,
  // which shows that the 0.8 s is counted from the latest step and not from the start of the
  // entry.
  for (int step = 0; step < 5; ++step) wheelStep(0.5f + 0.05f * step, 0.3f);
  ASSERT_EQ(ui.undoHistory.size(), 1u);
  // A merged entry keeps the before of its first step and the after of its last, 0.5 + 4 * 0.05 =
  // 0.7.
  EXPECT_EQ(ui.undoHistory[0].changes[0].before, before);
  EXPECT_EQ(ui.undoHistory[0].changes[0].after, valueAt(kA, 0.7f));

  // A pause of 0.8 s or more starts a new entry; a dragged (not wheeled) change never merges.
  host->turn(0.5f);
  wheelStep(0.8f, 0.1f);
  EXPECT_EQ(ui.undoHistory.size(), 2u);
  ui.setParameterFromUi(kA, true, valueAt(kA, 0.85f));
  host->turn(0.1f);
  EXPECT_EQ(ui.undoHistory.size(), 3u);

  // Undo of the merged entry goes back to before the first wheel step.
  ui.undoRedo(false);
  ui.undoRedo(false);
  ui.undoRedo(false);
  EXPECT_EQ(ui.paramCache[kA], before);
  EXPECT_EQ(plugin->getParameterValue(kA), before);
  EXPECT_EQ(ui.flashText, "Undo: Compression");
}

TEST_F(EditHistory, KeepsTwoHundredCommitsAndEveryCommitClearsRedo) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  for (int i = 0; i < 201; ++i) {
    // Alternates between two values so that each turn has a real change to commit.
    ui.setParameterFromUi(kA, true, valueAt(kA, (i % 2 == 0) ? 0.3f : 0.7f));
    host->turn();
  }
  ASSERT_EQ(ui.undoHistory.size(), 200u);
  // The first commit went from the starting value to 0.3 and is the one pushed out. The second,
  // from 0.3 to 0.7, is now at the front.
  EXPECT_EQ(ui.undoHistory.front().changes[0].before, valueAt(kA, 0.3f)) << "the oldest entry was dropped";
  for (int i = 0; i < 3; ++i) ui.undoRedo(false);
  EXPECT_EQ(ui.redoHistory.size(), 3u);
  ui.undoRedo(true);
  EXPECT_EQ(ui.redoHistory.size(), 2u);
  EXPECT_EQ(ui.flashText, "Redo: Compression");
  ui.setParameterFromUi(kB, true, valueAt(kB, 0.6f));
  host->turn();
  EXPECT_TRUE(ui.redoHistory.empty());
  // Undo and redo with nothing to take are no-ops.
  ui.redoHistory.clear();
  ui.undoRedo(true);
  EXPECT_EQ(ui.undoHistory.size(), 199u);  // 200 - 3 undone + 1 redone + 1 new
}

// One entry holds two changes, Compression and then Reverb. Undo sets them back in reverse order
// and redo sets them in the order they were made.
TEST_F(EditHistory, ReplaysRedoForwardAndUndoBackwardWithoutRecording) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  const float a0 = ui.paramCache[kA];
  const float b0 = ui.paramCache[kB];
  ui.setParameterFromUi(kA, false, valueAt(kA, 0.6f));
  ui.setParameterFromUi(kB, false, valueAt(kB, 0.6f));
  host->turn();
  ASSERT_EQ(ui.undoHistory.size(), 1u);

  host->parameterSets.clear();
  host->gestures.clear();
  ui.undoRedo(false);
  ASSERT_EQ(host->parameterSets.size(), 2u);
  EXPECT_EQ(host->parameterSets[0], std::make_pair(kB, b0));
  EXPECT_EQ(host->parameterSets[1], std::make_pair(kA, a0));
  EXPECT_EQ(host->gestures.size(), 4u) << "each replayed value is one closed gesture";
  // Replayed values must not land in pendingEdit, or the undo would be committed as a new edit and
  // clear the redo list.
  EXPECT_TRUE(ui.pendingEdit.changes.empty());

  host->parameterSets.clear();
  ui.undoRedo(true);
  ASSERT_EQ(host->parameterSets.size(), 2u);
  EXPECT_EQ(host->parameterSets[0].first, kA);
  EXPECT_EQ(host->parameterSets[1].first, kB);
  EXPECT_TRUE(ui.pendingEdit.changes.empty());
  EXPECT_EQ(ui.undoHistory.size(), 1u);
}

namespace {

// Texts of the seven history keys after restoring a state unlike the default one.
void installOtherState(DISTRHO::ZandrelPlugin& plugin) {
  namespace st = zd::state;
  std::vector<zd::chain::Settings> slots(10);
  // Each slot gets its own ramp, for example 0.25 * (3 + 5) = 2.0 for value 5 of slot 3, so
  // mixed-up slots or values show in the text. Entry 0 is then set to 1 in even slots and 0 in odd
  // ones.
  for (int s = 0; s < 10; ++s) {
    for (int i = 0; i < 40; ++i) slots[s].values[i] = 0.25f * static_cast<float>(s + i);
    slots[s][0] = s % 2 == 0 ? 1.0f : 0.0f;
  }
  zd::fit::ReferenceProfile reference;
  for (size_t i = 0; i < 20; ++i) reference.values[i] = 1.5f + static_cast<float>(i);
  zd::analysis::VoiceModel model;
  for (size_t i = 0; i < 20; ++i) model.values[i] = -2.0f - static_cast<float>(i);
  const std::vector<zd::fit::LevelMatch> matches = {{1, 0, 12, 250, 0xDEADBEEFu, -3.25f}};
  st::MasterRecords master;
  master.measurement[0] = 1.0f;
  master.measurement[2] = 12.0f;
  master.measurement[300] = 40.0f;
  master.measurement[7] = 6.5f;
  master.measurement.sanitize();
  master.settings[0] = 1.0f;
  master.settings[5] = 0.5f;
  master.settings.sanitize();
  master.vocalInMix = {1, 2, -18.0f, 0, 1.5f, -3.0f};

  // The plug-in is loaded through its state texts. The "suite" text is not set here, which is why
  // the test that uses this leaves index 5 out of its check for a difference.
  plugin.setState("sets", st::encodeSets(slots.data()).c_str());
  plugin.setState("reference", st::encodeReference(reference).c_str());
  plugin.setState("model", st::encodeVoiceModel(model).c_str());
  plugin.setState("levels", st::encodeLevels(matches).c_str());
  plugin.setState("zuzo", "7:3f8000003f0000003e8000003fc0000000000000c1a000003f000000");
  plugin.setState("master", st::encodeMaster(master).c_str());
}

void captureState(DISTRHO::ZandrelPlugin& plugin, std::string (&texts)[zd::ui::kHistoryStateKeyCount]) {
  // Follows the order of kHistoryStateKeys, so the same position means the same key in any two
  // captures.
  for (int k = 0; k < zd::ui::kHistoryStateKeyCount; ++k) texts[k] = plugin.getState(zd::ui::kHistoryStateKeys[k]);
}

}  // namespace

TEST_F(EditHistory, UndoAndRedoRestoreEveryStateKeyByteForByte) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  // The test fills the pending entry by hand: it captures the texts, changes the plug-in and
  // captures again. That order matters, since each capture reads what the plug-in holds at that
  // moment.
  zd::ui::UndoEntry& edit = ui.pendingEdit;
  captureState(*plugin, edit.stateBefore);
  installOtherState(*plugin);
  captureState(*plugin, edit.stateAfter);
  for (int k = 0; k < zd::ui::kHistoryStateKeyCount; ++k)
    if (k != 5) {
      EXPECT_NE(edit.stateBefore[k], edit.stateAfter[k]) << zd::ui::kHistoryStateKeys[k];
    }
  edit.stateChanged = true;
  ui.commitLabel = "Learn";
  // A parameter change in the same entry shows that state and parameters are put back together by
  // one undo or redo.
  ui.setParameterFromUi(kA, true, valueAt(kA, 0.9f));
  host->turn();
  ASSERT_EQ(ui.undoHistory.size(), 1u);
  EXPECT_EQ(ui.undoHistory[0].label, "Learn");
  // Noted after the commit and compared after an undo and a redo, so the round trip must leave the
  // chain text as it was.
  const std::string chainBefore = plugin->getState("chain");

  std::string now[zd::ui::kHistoryStateKeyCount];
  ui.undoRedo(false);
  captureState(*plugin, now);
  for (int k = 0; k < zd::ui::kHistoryStateKeyCount; ++k)
    EXPECT_EQ(now[k], ui.redoHistory[0].stateBefore[k]) << zd::ui::kHistoryStateKeys[k];
  ui.undoRedo(true);
  captureState(*plugin, now);
  for (int k = 0; k < zd::ui::kHistoryStateKeyCount; ++k)
    EXPECT_EQ(now[k], ui.undoHistory[0].stateAfter[k]) << zd::ui::kHistoryStateKeys[k];
  EXPECT_EQ(plugin->getState("chain"), chainBefore);
  EXPECT_EQ(ui.paramCache[kA], valueAt(kA, 0.9f));
}

TEST_F(EditHistory, UndoWithStateKeepsTheWindowsViewModeAndSize) {
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  // The "suite" text carries all 24 editor values; an undo to it restores the state's
  // own values (2..8, 14, 15) and keeps the window's (0, 1, 9..13, 16..23).
  zd::ui::UndoEntry& edit = ui.pendingEdit;
  captureState(*plugin, edit.stateBefore);
  std::string suiteWith[2];
  // Version 0 gives editor value i the number i and version 1 gives it 30 + i, so a value read
  // later tells which version it came from. The plug-in is left holding version 1.
  for (int version = 0; version < 2; ++version) {
    for (int i = 0; i < 24; ++i) plugin->setEditorValue(i, static_cast<float>(version * 30 + i));
    suiteWith[version] = plugin->getState("suite");
  }
  edit.stateBefore[5] = suiteWith[0];
  captureState(*plugin, edit.stateAfter);  // editor values of version 1
  // No parameter changes in this entry, so the changed state alone has to be enough for it to be
  // recorded.
  edit.stateChanged = true;
  host->turn();
  ASSERT_EQ(ui.undoHistory.size(), 1u);

  ui.undoRedo(false);
  for (int i = 0; i < 24; ++i) {
    // Value 5 belongs to the state and returns to 5. Value 9 belongs to the window and stays at
    // 39.
    const bool kept = !(i >= 2 && i <= 8) && i != 14 && i != 15;
    EXPECT_EQ(plugin->editorValue(i), static_cast<float>(kept ? 30 + i : i)) << "editor value " << i;
  }
}
