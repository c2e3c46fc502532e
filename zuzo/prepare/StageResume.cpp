#include "zuzo/prepare/StageResume.hpp"

namespace zd::prep {

namespace {

// The every-call row that reads an amount last: with nothing to go by, the state is kept
// in front of it (the loudness target, the control changed most often on its own).
std::size_t lastReadingRow(std::span<const PrepareStage> stages) noexcept {
  for (std::size_t i = stages.size(); i-- > 0;) {
    if (stages[i].cache == StageCache::None && stages[i].reads != 0) return i;
  }
  return kNoRow;
}

}  // namespace

ResumePlan planResume(std::span<const PrepareStage> stages, const PrepareState& state, bool cacheHolds) noexcept {
  const StageSnapshot& snapshot = state.session.snapshot;
  std::size_t firstEveryCall = 0;
  while (firstEveryCall < stages.size() && stages[firstEveryCall].cache != StageCache::None) ++firstEveryCall;

  ResumePlan plan;
  plan.start = firstEveryCall;
  const bool held = cacheHolds && snapshot.row >= 0 && snapshot.cleanupFor == state.cleanup &&
                    static_cast<std::size_t>(snapshot.row) >= firstEveryCall &&
                    static_cast<std::size_t>(snapshot.row) < stages.size();
  if (!held) {
    plan.keepAt = lastReadingRow(stages);
    return plan;
  }
  unsigned changed = 0;
  for (int c = 0; c < kControlCount; ++c) {
    // A NaN on either side counts as a change.
    if (!(state.amount(static_cast<Control>(c)) == snapshot.amounts[c])) changed |= readsOf(static_cast<Control>(c));
  }
  std::size_t firstChanged = firstEveryCall;
  while (firstChanged < stages.size() && (stages[firstChanged].reads & changed) == 0) ++firstChanged;

  const auto row = static_cast<std::size_t>(snapshot.row);
  plan.resumed = firstChanged >= row;
  if (plan.resumed) plan.start = row;
  // The state is kept in front of the first row this run changed, so the next run that
  // changes the same control starts there; a run that changed nothing keeps the snapshot.
  if (firstChanged == stages.size() || (plan.resumed && firstChanged == row)) {
    plan.keepAt = kNoRow;
  } else {
    plan.keepAt = firstChanged;
  }
  return plan;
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

bool restoreSnapshot(PrepareState& state) {
  StageSnapshot& snapshot = state.session.snapshot;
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

void keepSnapshot(std::span<const PrepareStage> stages, PrepareState& state, std::size_t row) {
  StageSnapshot& snapshot = state.session.snapshot;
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
  snapshot.row = static_cast<int>(row);
}

}  // namespace zd::prep
