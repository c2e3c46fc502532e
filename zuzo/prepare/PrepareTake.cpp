#include "zuzo/prepare/PrepareTake.hpp"

#include "dsp/DenormalGuard.hpp"
#include "zuzo/prepare/PrepareCleanup.hpp"
#include "zuzo/prepare/PrepareStageTable.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/prepare/PrepareState.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"
#include "zuzo/prepare/StageResume.hpp"

namespace zd::prep {

bool startFromWorkingCopy(PrepareState& state) {
  const Session& session = state.session;
  const VoiceTrack& track = session.voiceTrack;
  Report& report = state.report;
  report.noiseCutDb = session.noiseReductionDb;
  if (state.cleanup <= 0.0f) {
    report.humHz = 0.0f;
    report.humNotches = 0;
  }
  if (session.noiseReductionDb <= 0.0f) {
    report.steadyTones = 0;
    report.steadyToneHz = 0.0f;
  }
  report.medianF0 = session.medianF0Hz;
  report.lowCutHz = session.lowCutHz;
  report.voicedSeconds = track.voicedSeconds;
  report.voiceSeconds = track.voiceSeconds;
  report.voiceFound = track.voicedSeconds >= 0.3f;
  state.voiceFound = report.voiceFound;
  report.phrases = track.phraseCount;
  report.before.syllableSpread = session.syllableSpreadBefore;
  report.before.phraseSpread = session.phraseSpreadBefore;
  report.before.sibilanceOverVoice = session.sibilanceOverVoiceBefore;
  report.before.lowMids = session.lowMidsBefore;

  if (!restoreWorkingCopy(state)) {
    state.keptCopyLost = true;
    return false;
  }
  state.session.setSourceAside();
  state.refreshMono();
  state.levelChange.assign(static_cast<std::size_t>(state.frameCount() > 0 ? state.frameCount() : 0), 0.0f);
  return true;
}

namespace {

// Stores the row's mark; false when the job must give up there. The last row's answer is
// not heeded: the result is complete, so a flag raised now is not seen.
bool passMark(const PrepareStage& stage, bool last, const Progress& progress) {
  if (stage.progressAfter == kNoMark) return true;
  return progress.report(stage.progressAfter) || last;
}

bool isCached(const PrepareStage& stage) noexcept { return stage.cache == StageCache::Cleanup; }

// The audio a stage has just changed: the cached stages work on the session's working
// copy, the others on the run's own copy until the last hands it over to the result.
const AudioBuffer& workedAudio(const PrepareState& state, bool cached) noexcept {
  if (cached) return state.session.working;
  return state.audio.left.empty() ? state.result.audio : state.audio;
}

}  // namespace

bool runPrepareStages(std::span<const PrepareStage> stages, PrepareState& state) {
  const bool cacheHolds = cleanupStagesHold(state);
  ResumePlan plan = planResume(stages, state, cacheHolds);
  // The snapshot is read back first, so that one that cannot be read is replaced by the
  // rows before it rather than failing the walk half way.
  if (plan.resumed() && !restoreSnapshot(state, plan.from)) plan = planResume(stages, state, cacheHolds);
  StageSnapshot* snapshots = state.session.snapshots;
  unsigned readSoFar = plan.readsBefore;  // by the every-call rows in front of the one running
  std::size_t keepChanged = plan.keepChanged;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const PrepareStage& stage = stages[i];
    const bool last = i + 1 == stages.size();
    const bool cached = isCached(stage);
    const bool opensCache = cached && (i == 0 || !isCached(stages[i - 1]));
    const bool closesCache = cached && (last || !isCached(stages[i + 1]));
    if (cached && cacheHolds) {
      if (closesCache && !passMark(stage, last, state.progress)) return false;
      continue;
    }
    if (!cached && i < plan.start) {
      if (!passMark(stage, last, state.progress)) return false;
      continue;
    }
    const int keep = i == plan.keepLast ? kLastRowSnapshot : i == keepChanged ? kChangedSnapshot : -1;
    StageSnapshot* kept = keep >= 0 ? &snapshots[keep] : nullptr;
    if (kept != nullptr) {
      const auto keeper = [stages, &state, i, keep, readSoFar] { keepSnapshot(stages, state, i, keep, readSoFar); };
      if (stage.keepsItsInput) {
        kept->row = -1;  // until the row keeps it (into the same file): what it held is being replaced
        state.inputKeeper = keeper;
      } else {
        keeper();
      }
    }
    if (opensCache) startCleanupRebuild(state);
    // The snapshot kept or read back for this row holds its input.
    const bool fromStart = plan.resumed() && i == plan.start;
    state.rowSnapshot = kept != nullptr ? kept : fromStart ? &snapshots[plan.from] : nullptr;
    state.rowInput = state.rowSnapshot != nullptr ? &state.rowSnapshot->samples : nullptr;
    state.rowReads = stage.reads;
    const bool ran = stage.run(state);
    state.rowInput = nullptr;
    state.rowSnapshot = nullptr;
    state.inputKeeper = nullptr;
    if (!ran || state.sourceLost) return false;
    if (!cached) readSoFar |= state.rowReads;
    // A row that read none of the changed amounts this time kept nothing: the state in
    // front of the next one that reads one is kept instead.
    if (keep == kChangedSnapshot && kept->row < 0 && (state.rowReads & plan.changed) == 0) {
      keepChanged = nextRowReading(stages, plan, i);
    }
    state.endStage(stage.name, workedAudio(state, cached));
    if (closesCache) keepCleanupStages(state);
    if (!passMark(stage, last, state.progress)) return false;
  }
  return true;
}

bool prepareTake(Session& session, const Settings& settings, Result& result, const Progress& progress,
                 StageTimes* times) {
  if (!session.loaded) return false;
  const DenormalGuard denormals;
  bool done = false;
  bool lost = false;
  const auto run = [&] {
    PrepareState state(session, settings, progress, result, times);
    state.report = session.report;
    prepareArena()->execute([&] {
      const DenormalGuard arenaDenormals;
      done = runPrepareStages(prepareStages(), state);
    });
    lost = state.keptCopyLost;
    // A source that could not be read back leaves nothing to prepare from.
    if (state.sourceLost) session.releaseAudio();
  };
  run();
  // A working copy that could not be read back is no longer cached: one more walk
  // rebuilds it from the source.
  if (!done && lost && session.loaded && !isCancelled(progress)) run();
  return done;
}

}  // namespace zd::prep
