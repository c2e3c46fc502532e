// The parameter path of the UI and the edit history's commit.
#include "ui/EditHistory.hpp"

#include "core/Parameters.hpp"
#include "ui/ZandrelUI.hpp"

namespace zd::ui {

// The first before value is kept, so moves from 0.2 to 0.3 and then to 0.5 become one change from
// 0.2 to 0.5.
void PendingEdit::record(uint32_t index, float before, float after) {
  for (ParamChange& change : changes) {
    if (change.index == index) {
      change.after = after;
      return;
    }
  }
  changes.push_back({index, before, after});
}

}  // namespace zd::ui

namespace DISTRHO {

void ZandrelUI::setParameterFromUi(uint32_t index, float value) {
  if (index >= kParamCount) return;
  const float normalised = zd::normalizeParameterValue(index, value);
  // The gesture opens once, ahead of its first value, and stays open until onImGuiDisplay sees the
  // mouse button up.
  if (!gestureOpen[index]) {
    editParameter(index, true);
    gestureOpen[index] = true;
  }
  // Must precede the cache write, since the cache still holds the value from before this change.
  if (!replaying) pendingEdit.record(index, paramCache[index], normalised);
  paramCache[index] = normalised;
  setParameterValue(index, normalised);
}

void ZandrelUI::commitEdits() {
  if (!pendingEdit.hasChanges()) {
    commitLabel.clear();
    return;
  }
  zd::ui::EditEntry entry;
  entry.label = commitLabel;
  // A value dragged back to its start is dropped; if nothing remains, the redo history survives.
  for (const zd::ui::ParamChange& change : pendingEdit.changes)
    if (change.before != change.after) entry.changes.push_back(change);
  pendingEdit.changes.clear();
  commitLabel.clear();
  if (entry.changes.empty()) return;
  undoHistory.push_back(std::move(entry));
  redoHistory.clear();
}

}  // namespace DISTRHO
