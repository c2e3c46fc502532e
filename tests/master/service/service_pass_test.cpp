// The master service pass on its own record, with a fake clock: a listen turned into a
// published result, the too-little case, a reset that overtakes an analysis, the re-derive
// after the user's choices settle, a stopped targeting, and allocation failures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "master/CountingNew.hpp"
#include "master/analysis/MasterListen.hpp"
#include "master/targeting/BuildSettings.hpp"
#include "master/service/MasterService.hpp"
#include "master/service/PrefsFromParameters.hpp"
#include "master/Texts.hpp"

namespace {

using namespace zd::master;
using Clock = MasterService::Clock;

struct PassRig {
  Clock::time_point t0 = Clock::time_point(std::chrono::seconds(1000));
  SongListener listener;
  EntryList list;
  std::shared_ptr<Entry> entry = list.add();
  MasterService service{t0};
  std::atomic<bool> stop{false};
  std::string status = "unchanged";
  int statusCalls = 0;
  MasterService::StatusSink sink = [this](const std::string& s) {
    status = s;
    ++statusCalls;
  };
  Prefs prefs;

  PassRig() {
    listener.prepare(48000.0);
    entry->prepare(48000.0);
  }
  void pass(double at, std::function<void()> hook = {}) {
    service.pass({listener, list, *entry, prefs, 48000.0, sink, stop,
                  t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at)), std::move(hook)});
  }
  // Publishes a valid result built for prefs, as a finished listen would.
  void publishResult() {
    mastertest::playSong(listener, 30.0);
    pass(0.0);
    ASSERT_EQ(service.state.load(), MasterService::kPublished);
  }
};

TEST(MasterServicePass, AHeardSongIsPublished) {
  PassRig rig;
  mastertest::playSong(rig.listener, 30.0);
  rig.pass(0.0);
  EXPECT_EQ(rig.service.state.load(), MasterService::kPublished);
  EXPECT_EQ(rig.listener.state(), SongListener::kDone);
  EXPECT_EQ(rig.service.publishCount.load(), 1);
  EXPECT_EQ(rig.status, "");
  const MasterSnapshot s = rig.service.snapshot();
  EXPECT_EQ(s.measurement[measure::kValid], 1.0f);
  EXPECT_FALSE(s.restored);
  EXPECT_EQ(s.settings[settings::kOn], 1.0f);
  ASSERT_FALSE(s.report.empty());
  char lufs[16];
  std::snprintf(lufs, sizeof lufs, "%.1f", s.measurement[measure::kIntegratedLufs]);
  EXPECT_NE(s.report[0].text.find(lufs), std::string::npos) << s.report[0].text;
  // The loud moments were kept for later re-derives; the listener's copies handed over.
  EXPECT_FALSE(rig.service.keptExcerpts.empty());
  EXPECT_TRUE(rig.listener.excerpts().empty());
  // The entry tells the other instances.
  EXPECT_EQ(rig.entry->resultValid.load(), 1);
  EXPECT_EQ(rig.entry->targetLufs.load(), s.settings[settings::kTargetLufs]);
  EXPECT_EQ(rig.entry->plr.load(), s.measurement[measure::kPlr]);
  EXPECT_EQ(rig.entry->lra.load(), s.measurement[measure::kLra]);
  EXPECT_EQ(rig.entry->bandDeviations[4].load(), bandDeviation(s.measurement, 4));
  EXPECT_EQ(rig.entry->glueAmount.load(), std::clamp(s.settings[settings::kGlueMix] * 2.2222223f, 0.0f, 1.0f));
  EXPECT_EQ(rig.entry->glueActive.load(), s.settings[settings::kGlueMix] > 0.02f ? 1 : 0);
}

TEST(MasterServicePass, TheEntryCarriesTheTargetOfAChainThatIsOff) {
  struct Case {
    int targetIndex;
    float customLufs;
    float expected;
  };
  const Case cases[] = {{4, -18.5f, -18.5f}, {3, -18.5f, -7.0f}, {9, -18.5f, -11.0f}, {-2, -18.5f, -14.0f}};
  for (const Case& k : cases) {
    PassRig rig;
    rig.prefs.targetIndex = k.targetIndex;
    rig.prefs.customLufs = k.customLufs;
    ChainSettings off;  // on 0, glue on with its default mix
    off[settings::kTargetLufs] = -3.0f;
    rig.entry->plr.store(5.0f);
    rig.service.publish(Measurement(), off, VocalInMix(), false, rig.listener, *rig.entry, rig.prefs);
    EXPECT_EQ(rig.entry->targetLufs.load(), k.expected) << k.targetIndex;
    EXPECT_EQ(rig.entry->glueActive.load(), 0);
    EXPECT_EQ(rig.entry->glueAmount.load(), 0.0f);
    EXPECT_EQ(rig.entry->plr.load(), 0.0f);  // no valid measurement
    EXPECT_EQ(rig.entry->resultValid.load(), 0);
    EXPECT_EQ(rig.service.publishCount.load(), 1);
    EXPECT_EQ(rig.service.state.load(), MasterService::kNone);
    EXPECT_EQ(rig.listener.state(), SongListener::kIdle);
  }
}

TEST(MasterServicePass, TooLittleHeardKeepsAnEarlierResult) {
  PassRig rig;
  mastertest::playSong(rig.listener, 2.0);
  rig.pass(0.0);
  EXPECT_EQ(rig.status, texts::kTooLittleOfTheSong);
  EXPECT_EQ(rig.service.state.load(), MasterService::kNone);
  EXPECT_EQ(rig.listener.state(), SongListener::kIdle);
  EXPECT_EQ(rig.service.publishCount.load(), 0);

  // A valid result published while a second short listen runs stays published.
  mastertest::playSong(rig.listener, 2.0, false);
  rig.service.publish(rig.service.snapshot().measurement, ChainSettings(), VocalInMix(), false, rig.listener,
                      *rig.entry, rig.prefs);  // an invalid one first: state unchanged
  EXPECT_EQ(rig.service.state.load(), MasterService::kNone);
  PassRig other;
  other.publishResult();
  const MasterSnapshot good = other.service.snapshot();
  rig.service.publish(good.measurement, good.settings, good.vocalInMix, false, rig.listener, *rig.entry, rig.prefs);
  EXPECT_EQ(rig.listener.state(), SongListener::kListening);
  rig.listener.requestEnd();
  rig.status.clear();
  rig.pass(1.0);
  EXPECT_EQ(rig.status, texts::kTooLittleOfTheSong);
  EXPECT_EQ(rig.service.state.load(), MasterService::kPublished);
  EXPECT_EQ(rig.listener.state(), SongListener::kDone);
  EXPECT_EQ(rig.service.snapshot().measurement[measure::kIntegratedLufs], good.measurement[measure::kIntegratedLufs]);
}

TEST(MasterServicePass, AResetDuringTheAnalysisDropsItsResult) {
  PassRig rig;
  mastertest::playSong(rig.listener, 30.0);
  rig.entry->masterFlag.store(1);
  rig.pass(0.0, [&] {
    EXPECT_EQ(rig.service.state.load(), MasterService::kAnalysing);
    rig.service.reset(*rig.entry);
  });
  EXPECT_EQ(rig.service.publishCount.load(), 0);
  EXPECT_EQ(rig.service.state.load(), MasterService::kNone);
  EXPECT_EQ(rig.listener.state(), SongListener::kIdle);
  EXPECT_EQ(rig.service.snapshot().measurement[measure::kValid], 0.0f);
  EXPECT_EQ(rig.entry->masterFlag.load(), 0);
  EXPECT_EQ(rig.statusCalls, 0);
  // The reset's drop flag is taken by the next pass.
  EXPECT_TRUE(rig.service.dropKeptExcerpts.load());
  rig.pass(1.0);
  EXPECT_FALSE(rig.service.dropKeptExcerpts.load());
  EXPECT_TRUE(rig.service.keptExcerpts.empty());
}

TEST(MasterServicePass, AChangedChoiceIsReDerivedOnceItHasSettled) {
  PassRig rig;
  rig.publishResult();
  rig.pass(0.5);
  ASSERT_EQ(rig.service.publishCount.load(), 1);

  rig.prefs.glue = false;
  rig.pass(1.0);   // the change is seen here
  rig.pass(1.2);
  rig.prefs.glueAmount = 0.5f;
  rig.pass(1.3);   // a second change restarts the wait
  rig.pass(1.6);
  EXPECT_EQ(rig.service.publishCount.load(), 1);
  rig.pass(1.66);
  EXPECT_EQ(rig.service.publishCount.load(), 2);
  const MasterSnapshot s = rig.service.snapshot();
  EXPECT_EQ(s.settings[settings::kGlueOn], 0.0f);
  EXPECT_TRUE(settingsMatchPrefs(s.settings, rig.prefs));
  rig.pass(3.0);
  EXPECT_EQ(rig.service.publishCount.load(), 2);

  // The re-derive keeps the restored flag of what it replaces.
  {
    std::lock_guard<std::mutex> lock(rig.service.snapshotMutex);
    rig.service.published.restored = true;
  }
  rig.prefs.dynamics = false;
  rig.pass(4.0);
  rig.pass(4.5);
  EXPECT_EQ(rig.service.publishCount.load(), 3);
  EXPECT_TRUE(rig.service.snapshot().restored);
}

TEST(MasterServicePass, ChangesThatLeaveTheChainMatchingAreNotReDerived) {
  PassRig rig;
  rig.publishResult();
  // The custom loudness is not used unless the target is Custom: the hash moves, nothing else.
  const std::uint32_t before = prefsHash(rig.prefs);
  rig.prefs.customLufs = -18.0f;
  EXPECT_NE(prefsHash(rig.prefs), before);
  rig.pass(1.0);
  EXPECT_EQ(rig.service.lastHash, prefsHash(rig.prefs));
  rig.pass(5.0);
  EXPECT_EQ(rig.service.publishCount.load(), 1);

  // A published chain that is off (an invalid song) always counts as matching.
  const MasterSnapshot s = rig.service.snapshot();
  ChainSettings off = s.settings;
  off[settings::kOn] = 0.0f;
  rig.service.publish(s.measurement, off, s.vocalInMix, false, rig.listener, *rig.entry, rig.prefs);
  rig.prefs.glue = false;
  rig.pass(6.0);
  rig.pass(8.0);
  EXPECT_EQ(rig.service.publishCount.load(), 2);
}

TEST(MasterServicePass, AResetBeforeTheReDeriveChecksDropsIt) {
  PassRig rig;
  rig.publishResult();
  rig.prefs.limiter = false;
  rig.pass(1.0);
  rig.pass(2.0, [&] { rig.service.reset(*rig.entry); });
  EXPECT_EQ(rig.service.publishCount.load(), 1);
  EXPECT_EQ(rig.service.state.load(), MasterService::kNone);
  // Nothing is published any more, so nothing is re-derived.
  rig.pass(3.0);
  EXPECT_EQ(rig.service.publishCount.load(), 1);
}

TEST(MasterServicePass, AStoppedTargetingStillPublishesTheChainBuiltSoFar) {
  PassRig rig;
  rig.stop.store(true);
  mastertest::playSong(rig.listener, 30.0);
  rig.pass(0.0);
  EXPECT_EQ(rig.service.state.load(), MasterService::kPublished);
  const MasterSnapshot s = rig.service.snapshot();
  // The gain and the expectations stay as the chain builder left them.
  ChainSettings built;
  buildSettings(built, s.measurement, rig.prefs);
  for (int at : {settings::kGainToTargetDb, settings::kExpectedLufs, settings::kExpectedTruePeak, settings::kExpectedLimiterDb})
    EXPECT_EQ(s.settings[at], built[at]) << at;

  // Without the stop, the targeting moves them.
  PassRig full;
  full.publishResult();
  EXPECT_NE(full.service.snapshot().settings[settings::kExpectedLufs], built[settings::kExpectedLufs]);
}

TEST(MasterServicePass, AFailedAllocationEndsTheListenWithoutAResult) {
  // How many allocations one analysis makes, then failures at its start, middle and end.
  {  // the first pass in a process also starts the shared worker threads, once
    PassRig warm;
    mastertest::playSong(warm.listener, 30.0);
    warm.pass(0.0);
  }
  long total = 0;
  {
    PassRig rig;
    mastertest::playSong(rig.listener, 30.0);
    mastertest::CountedAllocations counted;
    rig.pass(0.0);
    total = counted.count();
  }
  ASSERT_GT(total, 3);
  // How many allocations the pass's own thread makes moves with the load (the analysis chunks
  // it runs itself rather than a worker), so each try is judged by the pass it failed: one that
  // never reached its nth allocation failed nothing. The first allocation always comes.
  for (long n : {1L, total / 3, total / 2, total - 1}) {
    PassRig rig;
    mastertest::playSong(rig.listener, 30.0);
    long made = 0;
    {
      mastertest::FailingAllocation failing(n);
      rig.pass(0.0);
      made = failing.count();
    }
    if (made < n) {
      EXPECT_NE(n, 1) << "the pass made no allocation on its thread";
      continue;
    }
    EXPECT_EQ(rig.service.state.load(), MasterService::kNone) << n;
    EXPECT_EQ(rig.listener.state(), SongListener::kIdle) << n;
    EXPECT_EQ(rig.service.publishCount.load(), 0) << n;
    EXPECT_EQ(rig.statusCalls, 0) << n;
    // The loop goes on: a new listen is published.
    mastertest::playSong(rig.listener, 30.0);
    rig.pass(1.0);
    EXPECT_EQ(rig.service.state.load(), MasterService::kPublished) << n;
  }
}

TEST(MasterServicePass, AFailedAllocationInTheReDerivePublishesNothing) {
  PassRig rig;
  rig.publishResult();
  rig.prefs.tone = false;
  rig.pass(1.0);
  {
    mastertest::FailingAllocation failing(1);
    rig.pass(2.0);
  }
  EXPECT_EQ(rig.service.publishCount.load(), 1);
  EXPECT_EQ(rig.service.state.load(), MasterService::kPublished);
  rig.pass(3.0);
  EXPECT_EQ(rig.service.publishCount.load(), 2);
}

}  // namespace
