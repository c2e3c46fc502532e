// The window's parameter path and its edit history: recording, committing, undo and redo.
#include "ui/edits/EditHistory.hpp"

#include <cmath>
#include <string>

#include "core/ParamIndex.hpp"
#include "core/Parameters.hpp"
#include "ui/edits/ParameterText.hpp"
#include "ui/Texts.hpp"
#include "ui/ZandrelUI.hpp"

namespace zd::ui {

// Compacts in place: kept never runs ahead of the element being read, so no unread change is
// overwritten and the order stays. With 0.5 to 0.5 followed by 0.2 to 0.7, the second change moves
// to slot 0 and the size becomes 1.
void dropUnchangedValues(std::vector<ParameterChange>& changes) {
  size_t kept = 0;
  for (const ParameterChange& change : changes) {
    // `!=` is true when either side is NaN, so such a change is kept.
    if (change.before != change.after) changes[kept++] = change;
  }
  changes.resize(kept);
}

}  // namespace zd::ui

namespace DISTRHO {
namespace {

// Bypass and the A/B switch are comparisons, not edits.
bool recordsHistory(uint32_t index) { return index != zd::param::kBypass && index != zd::param::kCompare; }

}  // namespace

// Records a value for undo, opens a host gesture if the parameter has none open, then updates the
// cache and sends the value on. The gesture stays open across calls until one passes endGesture,
// so a drag is bracketed once.
void ZandrelUI::setParameterFromUi(uint32_t index, bool endGesture, float value) {
  if (index >= kParamCount) return;
  // The cache and the history keep the value as the plug-in keeps it.
  const float kept = zd::normalizeParameterValue(index, value);
  if (!replaying && recordsHistory(index)) {
    zd::ui::ParameterChange* known = nullptr;
    for (zd::ui::ParameterChange& change : pendingEdit.changes)
      if (change.index == index) known = &change;
    // A parameter already in the pending edit keeps its first before value: 0.2 to 0.3 to 0.5 is
    // held as 0.2 to 0.5. A new one takes before from paramCache, so the cache must not be
    // overwritten until this is done.
    if (known != nullptr)
      known->after = kept;
    else
      pendingEdit.changes.push_back({index, paramCache[index], kept});
    if (pendingEdit.changes.size() == 1) {
      pendingEdit.time = ImGui::GetTime();
      pendingEdit.mergeable = ImGui::GetIO().MouseWheel != 0.0f;
    }
  }
  if (!gestureOpen[index]) {
    editParameter(index, true);
    gestureOpen[index] = true;
  }
  paramCache[index] = kept;
  setParameterValue(index, kept);
  if (endGesture) {
    editParameter(index, false);
    gestureOpen[index] = false;
  }
}

// Turns the pending edit into one history entry. commitLabel is used up even when no entry
// results, so it cannot name a later edit.
void ZandrelUI::commitEdits() {
  if (pendingEdit.empty()) {
    commitLabel.clear();
    return;
  }
  zd::ui::UndoEntry entry = std::move(pendingEdit);
  // Moving leaves the plain flags and the time as they were, so a fresh entry is assigned to clear
  // them too.
  pendingEdit = zd::ui::UndoEntry();
  zd::ui::dropUnchangedValues(entry.changes);
  // An edit that ended where it began adds no entry, and returning here keeps the redo history.
  if (entry.empty()) {
    commitLabel.clear();
    return;
  }

  if (!commitLabel.empty())
    entry.label = commitLabel;
  else if (entry.changes.size() == 1)
    entry.label = parameterLabel(entry.changes[0].index);
  else
    entry.label = std::to_string(entry.changes.size()) + zd::ui::texts::kChangesSuffix;
  commitLabel.clear();

  bool merged = false;
  if (entry.mergeable && !entry.stateChanged && !undoHistory.empty() && entry.changes.size() == 1) {
    zd::ui::UndoEntry& last = undoHistory.back();
    // The gap is measured from the last merged step, not from the first. Wheel steps at 10.0, 10.5
    // and 11.2 s lie 0.5 and 0.7 s apart, so they become one entry with the first before and the
    // last after.
    if (last.mergeable && !last.stateChanged && last.changes.size() == 1 &&
        last.changes[0].index == entry.changes[0].index && entry.time - last.time < zd::ui::kWheelMergeSeconds) {
      last.changes[0].after = entry.changes[0].after;
      last.time = entry.time;
      merged = true;
    }
  }
  if (!merged) {
    undoHistory.push_back(std::move(entry));
    if (undoHistory.size() > zd::ui::kUndoHistoryLimit)
      undoHistory.erase(undoHistory.begin(), undoHistory.end() - zd::ui::kUndoHistoryLimit);
  }
  redoHistory.clear();
}

void ZandrelUI::undoRedo(bool redo) {
  // Edits still pending are committed first, so an undo starts with them. If they make an entry,
  // the redo history is cleared and a redo finds nothing.
  commitEdits();
  std::vector<zd::ui::UndoEntry>& source = redo ? redoHistory : undoHistory;
  if (source.empty()) return;
  zd::ui::UndoEntry entry = std::move(source.back());
  source.pop_back();

  ZandrelPlugin* p = plugin();
  if (entry.stateChanged && p != nullptr) {
    // Editor values are read before the state texts go in, so that restoreEditorValues can put the
    // kept ones back afterwards.
    float saved[ZandrelPlugin::kEditorValueCount];
    for (int i = 0; i < ZandrelPlugin::kEditorValueCount; ++i) saved[i] = p->editorValue(i);
    const std::string* texts = redo ? entry.stateAfter : entry.stateBefore;
    for (int k = 0; k < zd::ui::kHistoryStateKeyCount; ++k) p->setState(zd::ui::kHistoryStateKeys[k], texts[k].c_str());
    restoreEditorValues(p, saved);
  }

  // While this is set, setParameterFromUi does not record, so the replay makes no history of its
  // own. It runs after the state texts, so the entry's parameter values are written last.
  replaying = true;
  if (redo) {
    for (const zd::ui::ParameterChange& change : entry.changes) setParameterFromUi(change.index, true, change.after);
  } else {
    for (auto it = entry.changes.rbegin(); it != entry.changes.rend(); ++it)
      setParameterFromUi(it->index, true, it->before);
  }
  replaying = false;

  // The label is read here, before the entry is moved to the opposite history.
  flashText = std::string(redo ? zd::ui::texts::kRedoPrefix : zd::ui::texts::kUndoPrefix) + entry.label;
  flashTime = ImGui::GetTime();
  (redo ? undoHistory : redoHistory).push_back(std::move(entry));
}

void ZandrelUI::restoreEditorValues(ZandrelPlugin* p, const float* saved) {
  if (p == nullptr || saved == nullptr) return;
  for (const int i : zd::ui::kKeptEditorValues) {
    // `!=` also counts a NaN on either side as a change.
    if (p->editorValue(i) != saved[i]) p->setEditorValue(i, saved[i]);
  }
}

std::string ZandrelUI::parameterLabel(uint32_t index) const { return zd::ui::parameterLabel(index); }

}  // namespace DISTRHO
