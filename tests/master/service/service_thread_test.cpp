// Readers of the published master result (the state writer, the autosave, other instances
// reading the entry) run while the service publishes and resets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "master/service/MasterService.hpp"

namespace {

using namespace zd::master;

TEST(MasterServiceThread, ReadersSeeWholeSnapshotsWhilePublishing) {
  SongListener listener;
  EntryList list;
  auto entry = list.add();
  MasterService service;
  Prefs prefs;

  // Two results told apart by their loudness, each carried whole by its snapshot.
  Measurement a, b;
  a[measure::kValid] = 1.0f;
  a[measure::kIntegratedLufs] = -10.0f;
  b[measure::kValid] = 1.0f;
  b[measure::kIntegratedLufs] = -20.0f;
  for (Measurement* m : {&a, &b}) {
    (*m)[measure::kSeconds] = 30.0f;
    (*m)[measure::kActiveFrames] = 200.0f;
  }
  ChainSettings sa, sb;
  sa[settings::kOn] = sb[settings::kOn] = 1.0f;
  sa[settings::kTargetLufs] = -10.0f;
  sb[settings::kTargetLufs] = -20.0f;

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      const MasterSnapshot s = service.snapshot();
      const float m = s.measurement[measure::kIntegratedLufs];
      const float t = s.settings[settings::kTargetLufs];
      // The re-derived chains target the measured song's loudness for the default target.
      if (s.measurement[measure::kValid] > 0.5f && m != t && t != -14.0f) torn.fetch_add(1);
      if (s.measurement[measure::kValid] > 0.5f && s.report.empty()) torn.fetch_add(1);
      // Entry fields are atomics: any mix of old and new is fine, a torn value is not.
      const float target = entry->targetLufs.load();
      if (target != -10.0f && target != -20.0f && target != -14.0f) torn.fetch_add(1);
      (void)entry->resultValid.load();
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 300; ++i) {
    if (i % 2 == 0) service.publish(a, sa, VocalInMix(), false, listener, *entry, prefs);
    else service.publish(b, sb, VocalInMix(), true, listener, *entry, prefs);
    if (i % 50 == 49) service.reset(*entry);
  }
  // Then the pass itself re-derives and publishes, the user's glue switch flipping between.
  service.publish(a, sa, VocalInMix(), false, listener, *entry, prefs);
  const std::atomic<bool> stop{false};
  const MasterService::StatusSink sink = [](const std::string&) {};
  const auto t0 = MasterService::Clock::now();
  int rederived = 0;
  for (int i = 0; i < 40; ++i) {
    prefs.glue = i % 2 == 0 ? false : true;
    const int before = service.publishCount.load();
    const auto at = t0 + std::chrono::seconds(1 + i);
    service.pass({listener, list, *entry, prefs, 48000.0, sink, stop, at});
    service.pass({listener, list, *entry, prefs, 48000.0, sink, stop, at + std::chrono::milliseconds(400)});
    rederived += service.publishCount.load() - before;
  }
  EXPECT_EQ(rederived, 40);
  // Let the reader see the last result at least once.
  const int seen = reads.load();
  while (reads.load() < seen + 2) std::this_thread::yield();
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(service.publishCount.load(), 341);
  EXPECT_EQ(service.resetCount.load(), 6);
}

}  // namespace
