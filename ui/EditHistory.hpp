#pragma once
// Records of the edit history: the parameter changes a user made through the UI, grouped
// into one entry per gesture. This holds what the frame and the parameter path need
// today; undo, redo and the state part of an entry grow here.
#include <cstdint>
#include <string>
#include <vector>

namespace zd::ui {

struct ParamChange {
  uint32_t index = 0;
  float before = 0.0f;  // the value when the gesture began
  float after = 0.0f;   // the latest value
};

struct EditEntry {
  std::string label;
  std::vector<ParamChange> changes;
};

// Changes since the last commit, one per parameter.
struct PendingEdit {
  std::vector<ParamChange> changes;
  bool hasChanges() const { return !changes.empty(); }
  // Adds a change or moves the latest value of one already there.
  void record(uint32_t index, float before, float after);
};

}  // namespace zd::ui
