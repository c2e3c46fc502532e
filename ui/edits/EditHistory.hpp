#pragma once
// Records of the edit history. Every change the window makes to a plug-in parameter is
// recorded as a ParameterChange; the changes of one frame or one mouse gesture become one
// UndoEntry when the frame commits them. An entry may also carry the plug-in's state texts
// before and after an edit that changed state as one step.
#include <cstdint>
#include <string>
#include <vector>

namespace zd::ui {

struct ParameterChange {
  uint32_t index = 0;   // 0..429
  float before = 0.0f;  // the window's cached value when the change was first recorded
  float after = 0.0f;   // the latest value
};

// The state keys an entry carries, in the order an undo restores them; "chain" (the chain's
// name) is never part of the history.
inline constexpr int kHistoryStateKeyCount = 7;
inline constexpr const char* kHistoryStateKeys[kHistoryStateKeyCount] = {"sets",  "reference", "model", "levels",
                                                                         "zuzo", "suite",     "master"};

inline constexpr size_t kUndoHistoryLimit = 200;
// Wheel steps on one parameter closer together than this stay one entry.
inline constexpr double kWheelMergeSeconds = 0.8;

struct UndoEntry {
  std::vector<ParameterChange> changes;  // in the order first recorded
  double time = 0.0;                     // of the latest change while the entry held exactly one
  std::string label;
  bool mergeable = false;  // the single change came from the mouse wheel
  bool stateChanged = false;
  std::string stateBefore[kHistoryStateKeyCount];
  std::string stateAfter[kHistoryStateKeyCount];

  bool empty() const { return changes.empty() && !stateChanged; }
};

// Editor values an undo or redo puts back after restoring state: everything but the values
// the restored state decides (2..8, 14, 15). Among them are the view mode (0) and the window
// size (11), so an undo never moves the window.
inline constexpr int kKeptEditorValues[] = {0, 1, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23};

// Drops the changes whose value did not move (a NaN on either side counts as moved).
void dropUnchangedValues(std::vector<ParameterChange>& changes);

}  // namespace zd::ui
