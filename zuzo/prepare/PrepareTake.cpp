#include "zuzo/prepare/PrepareTake.hpp"

#include "dsp/DenormalGuard.hpp"
#include "zuzo/prepare/PrepareCleanup.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/prepare/PrepareState.hpp"

namespace zd::prep {

void startFromWorkingCopy(PrepareState& state) {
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

  state.audio = session.working;
  state.refreshMono();
  state.levelChange.assign(static_cast<std::size_t>(state.frameCount() > 0 ? state.frameCount() : 0), 0.0f);
}

bool prepareTake(Session& session, const Settings& settings, Result& result, const Progress& progress,
                 StageTimes* times) {
  if (!session.loaded) return false;
  const DenormalGuard denormals;
  PrepareState state(session, settings, progress, times);
  state.report = session.report;

  if (!runCleanupStages(state)) return false;
  if (!progress.report(0.6f)) return false;
  startFromWorkingCopy(state);
  state.endStage("copy");

  removeClicks(state);
  state.endStage("clicks");
  cutPops(state);
  state.endStage("pops");
  if (!progress.report(0.65f)) return false;
  deMud(state);
  state.endStage("de-mud");
  if (!progress.report(0.72f)) return false;
  ridePhrases(state);
  state.endStage("ride");
  if (!progress.report(0.76f)) return false;
  levelSyllables(state);
  state.endStage("syllables");
  if (!progress.report(0.8f)) return false;
  deEss(state);
  state.endStage("de-ess");
  if (!progress.report(0.85f)) return false;
  lowerBreathsAndPauses(state);
  state.endStage("breaths");
  if (!progress.report(0.88f)) return false;
  if (!reachLoudness(state)) return false;
  state.endStage("loudness");
  if (!progress.report(0.93f)) return false;
  measureAfter(state);
  state.endStage("measures");
  fillDisplay(state, result);
  state.endStage("display");
  progress.report(1.0f);  // the result is complete; a flag raised now is not seen
  return true;
}

}  // namespace zd::prep
