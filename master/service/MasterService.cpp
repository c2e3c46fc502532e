/*
 * A pass keeps a running listen supplied with excerpts and vocal matches, then either analyses a
 * listen that has ended or checks whether the published chain has to be built again. Both routes
 * build settings from a measurement, target their loudness on the song's excerpts and end in
 * publish. Both read resetCount before the long work and compare it before publishing, so a result
 * begun before a reset is dropped. snapshotMutex is held for short copies and assignments, not
 * while a chain is built, so readers of the snapshot need not wait for that.
 */
#include "master/service/MasterService.hpp"

#include <algorithm>
#include <new>

#include "master/targeting/BuildSettings.hpp"
#include "master/targeting/LoudnessTargeting.hpp"
#include "master/service/PrefsFromParameters.hpp"
#include "master/report/Report.hpp"
#include "master/Tables.hpp"
#include "master/Texts.hpp"

namespace zd::master {
namespace {

bool olderThan(MasterService::Clock::time_point now, MasterService::Clock::time_point then, double seconds) {
  return std::chrono::duration<double>(now - then).count() > seconds;
}

bool valid(const Measurement& m) { return m[measure::kValid] > 0.5f; }

}  // namespace

MasterService::MasterService(Clock::time_point start) : lastCollect(start), lastMatch(start), lastHashChange(start) {}

MasterSnapshot MasterService::snapshot() const {
  std::lock_guard<std::mutex> lock(snapshotMutex);
  return published;
}

bool MasterService::publishedValid() const noexcept {
  std::lock_guard<std::mutex> lock(snapshotMutex);
  return valid(published.measurement);
}

void MasterService::pass(const PassInputs& in) noexcept {
  try {
    keepListening(in);
  } catch (const std::bad_alloc&) {
    // A collect or match that could not allocate is tried again on a later pass.
  }

  // reset only raises the flag, because keptExcerpts belongs to the pass. The swap gives the
  // memory back, which clear would not. It comes before the analysis, so an earlier reset cannot
  // drop the excerpts this pass is about to keep.
  if (dropKeptExcerpts.exchange(false)) std::vector<Excerpt>().swap(keptExcerpts);

  bool analysed = false;
  {
    std::lock_guard<std::mutex> lock(in.listener.mutex());
    if (in.listener.beginAnalysis()) {
      analysed = true;
      try {
        analyse(in);
      } catch (const std::bad_alloc&) {
        // The listen ends without its result, as after a reset.
        in.listener.finish(false);
        // analyse had already stored kAnalysing when the allocation failed; an earlier valid
        // result still counts as published.
        state.store(publishedValid() ? kPublished : kNone);
      }
    }
  }
  if (analysed) return;

  try {
    rederive(in);
  } catch (const std::bad_alloc&) {
    // Nothing was published; the next pass tries again.
  }
}

void MasterService::keepListening(const PassInputs& in) {
  SongListener& l = in.listener;
  if (l.state() != SongListener::kListening) return;
  std::lock_guard<std::mutex> lock(l.mutex());
  // The time is stamped before the work, so a collect that throws waits the full 0.7 s before its
  // next try.
  if (olderThan(in.now, lastCollect, kCollectIntervalSeconds)) {
    lastCollect = in.now;
    l.collectLoudMoments();
  }
  if (olderThan(in.now, lastMatch, kMatchIntervalSeconds)) {
    lastMatch = in.now;
    l.matchVocals(in.list, &in.entry);
  }
}

// Under the listener's mutex, the listener in its analysing state.
void MasterService::analyse(const PassInputs& in) {
  SongListener& l = in.listener;
  const int token = resetCount.load();
  state.store(kAnalysing);
  // A last collect and match whatever the two timers say, since the song may have ended between
  // two timed ones.
  l.collectLoudMoments();
  l.matchVocals(in.list, &in.entry);

  Measurement m;
  l.analyzer().measure(m);
  if (!valid(m) || m[measure::kGatedSeconds] < kMinGatedSeconds) {
    // A listen with under 3 gated seconds does not replace anything: an earlier valid result stays
    // published.
    const bool was = publishedValid();
    l.finish(was);
    state.store(was ? kPublished : kNone);
    if (in.status) in.status(texts::kTooLittleOfTheSong);
    return;
  }

  ChainSettings s;
  buildSettings(s, m, in.prefs);
  const std::atomic<bool>& stop = in.stop;
  // Whether the targeting finished is not asked: a stopped one leaves the chain as built.
  targetLoudness(s, m, l.excerpts(), false, [&stop](float) { return !stop.load(); }, in.rate > 0.0 ? in.rate : 48000.0);
  const VocalInMix v = l.vocalInMix(m[measure::kIntegratedLufs]);

  if (in.beforeResetCheck) in.beforeResetCheck();
  if (resetCount.load() == token) {
    // publish comes first: if the report cannot be allocated, keptExcerpts still belongs to the
    // result that stays published. Afterwards the new excerpts let rederive target a changed chain
    // without another listen.
    publish(m, s, v, false, l, in.entry, in.prefs);
    keptExcerpts = l.takeExcerpts();
    l.finish(true);
    state.store(kPublished);
    if (in.status) in.status(std::string());
  } else {
    l.finish(false);
    state.store(publishedValid() ? kPublished : kNone);
  }
}

void MasterService::rederive(const PassInputs& in) {
  if (state.load() != kPublished || in.listener.state() == SongListener::kAnalysing) return;

  const int token = resetCount.load();
  Measurement m;
  VocalInMix v;
  bool match = true;
  {
    std::lock_guard<std::mutex> lock(snapshotMutex);
    m = published.measurement;
    v = published.vocalInMix;
    // With the chain off, match stays true, so changed choices do not rebuild it.
    if (published.settings[settings::kOn] >= 0.5f) match = settingsMatchPrefs(published.settings, in.prefs);
  }

  // The hash only times the changes: each new value restarts the wait, so a control being dragged
  // does not rebuild the chain at every step. Changes at 1.0 s and 1.2 s lead to one rebuild,
  // after 1.55 s.
  const std::uint32_t h = prefsHash(in.prefs);
  if (h != lastHash) {
    lastHash = h;
    lastHashChange = in.now;
  }
  if (match || !olderThan(in.now, lastHashChange, kSettleSeconds) || !valid(m)) return;

  ChainSettings s;
  buildSettings(s, m, in.prefs);
  // Without kept excerpts the chain goes out as buildSettings made it.
  if (!keptExcerpts.empty()) {
    const std::atomic<bool>& stop = in.stop;
    targetLoudness(s, m, keptExcerpts, false, [&stop](float) { return !stop.load(); },
                   in.rate > 0.0 ? in.rate : 48000.0);
  }
  bool restored;
  {
    std::lock_guard<std::mutex> lock(snapshotMutex);
    restored = published.restored;
  }
  if (in.beforeResetCheck) in.beforeResetCheck();
  if (resetCount.load() == token) publish(m, s, v, restored, in.listener, in.entry, in.prefs);
}

void MasterService::publish(const Measurement& m, const ChainSettings& s, const VocalInMix& v, bool restored,
                            SongListener& listener, Entry& entry, const Prefs& prefs) {
  // The report is built before anything changes, so a failed allocation leaves all as it was.
  std::vector<ReportLine> report = buildReport(m, s, v, 1);
  {
    std::lock_guard<std::mutex> lock(snapshotMutex);
    published.measurement = m;
    published.settings = s;
    published.vocalInMix = v;
    published.report = std::move(report);
    published.restored = restored;
  }
  // Raised after the snapshot is in place, so whoever sees the new count finds the new result.
  publishCount.fetch_add(1);

  const bool isValid = valid(m);
  if (isValid) {
    state.store(kPublished);
    listener.markDoneIfIdle();
  }

  const bool on = s[settings::kOn] > 0.5f;
  float target = s[settings::kTargetLufs];
  if (!on) {
    target = prefs.targetIndex == kCustomTarget
                 ? prefs.customLufs
                 : kMasterTargets[static_cast<std::size_t>(std::clamp(prefs.targetIndex, 0, kMasterTargetCount - 1))].lufs;
  }
  entry.targetLufs.store(target);
  entry.glueActive.store(on && s[settings::kGlueOn] > 0.5f && s[settings::kGlueMix] > 0.02f ? 1 : 0);
  // A glue mix of 0.45 counts as the full amount: 0.45 × 2.2222 is 1.0, and 0.225 gives 0.5.
  entry.glueAmount.store(on ? std::clamp(s[settings::kGlueMix] * 2.2222223f, 0.0f, 1.0f) : 0.0f);
  entry.plr.store(isValid ? m[measure::kPlr] : 0.0f);
  entry.lra.store(isValid ? m[measure::kLra] : 0.0f);
  for (int b = 0; b < kReportBandCount; ++b)
    entry.bandDeviations[static_cast<std::size_t>(b)].store(isValid ? bandDeviation(m, b) : 0.0f);
  // Stored after the other fields. A reader that loads a 1 with acquire and then the other fields
  // gets values at least as new as this publish.
  entry.resultValid.store(isValid ? 1 : 0);
}

void MasterService::reset(Entry& entry) noexcept {
  {
    std::lock_guard<std::mutex> lock(snapshotMutex);
    resetCount.fetch_add(1);
    published.measurement = Measurement();
    published.settings = ChainSettings();
    published.vocalInMix = VocalInMix();
    published.report.clear();
    published.restored = false;
  }
  dropKeptExcerpts.store(true);
  entry.masterFlag.store(0);
  int expected = kPublished;
  // Only kPublished falls back to kNone. A running analysis keeps its state and ends it itself
  // once it finds resetCount changed.
  state.compare_exchange_strong(expected, kNone);
}

}  // namespace zd::master
