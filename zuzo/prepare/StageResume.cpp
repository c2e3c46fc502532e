#include "zuzo/prepare/StageResume.hpp"

namespace zd::prep {

namespace {

// The every-call row that reads an amount last.
std::size_t lastReadingRow(std::span<const PrepareStage> stages) noexcept {
  for (std::size_t i = stages.size(); i-- > 0;) {
    if (stages[i].cache == StageCache::None && stages[i].reads != 0) return i;
  }
  return kNoRow;
}

// The amounts whose value differs from the one the snapshot was taken with; a NaN on
// either side counts as a change.
unsigned changedSince(const StageSnapshot& snapshot, const PrepareState& state) noexcept {
  unsigned changed = 0;
  for (int c = 0; c < kControlCount; ++c) {
    if (!(state.amount(static_cast<Control>(c)) == snapshot.amounts[c])) changed |= readsOf(static_cast<Control>(c));
  }
  return changed;
}

// The first row from `row` on that reads one of the changed amounts, short of the last
// reading row: the state in front of that one is the last row's snapshot.
std::size_t firstRowReading(std::span<const PrepareStage> stages, const ResumePlan& plan, std::size_t row) noexcept {
  const std::size_t lastRow = lastReadingRow(stages);
  for (std::size_t i = row; i < stages.size() && i != lastRow; ++i) {
    if ((stages[i].reads & plan.changed) != 0) return i;
  }
  return kNoRow;
}

}  // namespace

ResumePlan planResume(std::span<const PrepareStage> stages, const PrepareState& state, bool cacheHolds) noexcept {
  const StageSnapshot* snapshots = state.session.snapshots;
  std::size_t firstEveryCall = 0;
  while (firstEveryCall < stages.size() && stages[firstEveryCall].cache != StageCache::None) ++firstEveryCall;
  const auto belongs = [&](const StageSnapshot& s) {
    return cacheHolds && s.row >= 0 && s.cleanupFor == state.cleanup &&
           static_cast<std::size_t>(s.row) >= firstEveryCall && static_cast<std::size_t>(s.row) < stages.size();
  };

  ResumePlan plan;
  plan.start = firstEveryCall;
  // The latest state whose rows in front read none of the changed amounts.
  for (int k : {kLastRowSnapshot, kChangedSnapshot}) {
    const StageSnapshot& s = snapshots[k];
    if (!belongs(s) || (changedSince(s, state) & s.readsBefore) != 0) continue;
    if (plan.from < 0 || s.row > snapshots[plan.from].row) plan.from = k;
  }
  if (plan.resumed()) {
    plan.start = static_cast<std::size_t>(snapshots[plan.from].row);
    plan.readsBefore = snapshots[plan.from].readsBefore;
  }
  // What changed: since the state the run starts from, else since the last run's, else
  // (a first run) the level.
  const StageSnapshot* since = plan.resumed() ? &snapshots[plan.from]
                               : belongs(snapshots[kLastRowSnapshot]) ? &snapshots[kLastRowSnapshot]
                                                                      : nullptr;
  plan.changed = since != nullptr ? changedSince(*since, state) : readsOf(Control::level);

  // A run that starts from the last row's snapshot leaves it as it is: it still holds.
  const std::size_t lastRow = lastReadingRow(stages);
  if (!(plan.resumed() && plan.start == lastRow)) plan.keepLast = lastRow;
  plan.keepChanged = firstRowReading(stages, plan, plan.start);
  // Nor is the state a run starts from kept again.
  if (plan.from == kChangedSnapshot && plan.keepChanged == plan.start) plan.keepChanged = kNoRow;
  return plan;
}

std::size_t nextRowReading(std::span<const PrepareStage> stages, const ResumePlan& plan, std::size_t row) noexcept {
  return row + 1 < stages.size() ? firstRowReading(stages, plan, row + 1) : kNoRow;
}

namespace {

// The parts of the snapshot's stash: the audio's channels, then the mono mix when kept.
std::vector<std::vector<float>*> snapshotParts(PrepareState& state, bool mono) {
  std::vector<std::vector<float>*> parts{&state.audio.left};
  if (state.audio.channels == 2) parts.push_back(&state.audio.right);
  if (mono) parts.push_back(&state.mono);
  return parts;
}

}  // namespace

bool restoreSnapshot(PrepareState& state, int which) {
  StageSnapshot& snapshot = state.session.snapshots[which];
  state.audio.sampleRate = state.session.source.sampleRate;
  state.audio.channels = state.session.source.channels;
  if (!snapshot.samples.restore(snapshotParts(state, snapshot.monoKept))) {
    snapshot.forget();
    state.audio.clear();
    return false;
  }
  if (!snapshot.monoKept) std::vector<float>().swap(state.mono);
  state.report = snapshot.report;
  state.curve = snapshot.curve;
  state.voiceCurve = snapshot.voiceCurve;
  state.levelChange = snapshot.levelChange;
  state.voiceFound = snapshot.voiceFound;
  return true;
}

void keepSnapshot(std::span<const PrepareStage> stages, PrepareState& state, std::size_t row, int which,
                  unsigned readsBefore) {
  StageSnapshot& snapshot = state.session.snapshots[which];
  snapshot.row = -1;  // a copy that fails half way leaves no snapshot
  bool monoRead = false;
  for (std::size_t i = row; i < stages.size(); ++i) monoRead = monoRead || stages[i].readsMono;
  snapshot.monoKept = monoRead && state.separateMono() != nullptr;
  std::vector<const std::vector<float>*> parts{&state.audio.left};
  if (state.audio.channels == 2) parts.push_back(&state.audio.right);
  if (snapshot.monoKept) parts.push_back(&state.mono);
  snapshot.samples.keep(parts);
  snapshot.report = state.report;
  snapshot.curve = state.curve;
  snapshot.voiceCurve = state.voiceCurve;
  snapshot.levelChange = state.levelChange;
  snapshot.voiceFound = state.voiceFound;
  for (int c = 0; c < kControlCount; ++c) snapshot.amounts[c] = state.amount(static_cast<Control>(c));
  snapshot.cleanupFor = state.cleanup;
  snapshot.readsBefore = readsBefore;
  snapshot.inputLevelKept = false;
  snapshot.inputLoudnessKept = false;
  snapshot.inputTrialsKept = false;
  snapshot.row = static_cast<int>(row);
}

}  // namespace zd::prep
