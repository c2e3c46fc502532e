#pragma once
// zd::master::MasterService: the master section's step of the plug-in's service loop and the
// published master result. A pass keeps the song listener's excerpts and vocal matches going
// while a song is heard, turns a finished listen into a measurement, a master chain, a
// loudness target and a report, and re-derives the chain once the user's master choices have
// stopped matching it and have stayed unchanged for 0.35 s. The plug-in holds one and
// forwards to it, so the pass runs without the plug-in framework.
//
// Threads: pass runs on the service thread only; publish and reset on the service thread or
// in the state restore. The snapshot is read by other threads under snapshotMutex; the
// counters, the state and the drop flag are atomics, and so is every field of the entry.
// Lock order: the listener's mutex, then snapshotMutex, then whatever the status sink takes.
// Throws nothing: an allocation failure inside the analysis or the re-derive drops that
// result (see pass).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/Entry.hpp"
#include "master/EntryList.hpp"
#include "master/Measurement.hpp"
#include "master/Prefs.hpp"
#include "master/Records.hpp"
#include "master/analysis/SongListener.hpp"

namespace zd::master {

// The published master result; restored is set when it came from the plug-in state.
struct MasterSnapshot {
  Measurement measurement;
  ChainSettings settings;
  VocalInMix vocalInMix;
  std::vector<ReportLine> report;
  bool restored = false;
};

class MasterService {
 public:
  using Clock = std::chrono::steady_clock;
  // Receives the new status line (the plug-in's setStatusText).
  using StatusSink = std::function<void(const std::string&)>;

  enum State : int { kNone = 0, kAnalysing = 2, kPublished = 3 };

  static constexpr double kCollectIntervalSeconds = 0.7;
  static constexpr double kMatchIntervalSeconds = 1.5;
  static constexpr double kSettleSeconds = 0.35;
  static constexpr float kMinGatedSeconds = 3.0f;

  // What one pass works with. rate is the host's (48000 used when it is not above 0); list
  // is the process-wide entry list and entry this instance's.
  struct PassInputs {
    SongListener& listener;
    EntryList& list;
    Entry& entry;
    Prefs prefs;
    double rate;
    const StatusSink& status;
    const std::atomic<bool>& stop;
    Clock::time_point now;
    // Called right before a finished analysis or re-derive checks that no reset came in
    // between; lets a caller stand for a reset arriving at that moment. Empty: nothing.
    std::function<void()> beforeResetCheck = {};
  };

  explicit MasterService(Clock::time_point start = Clock::now());

  // One pass of the service loop.
  void pass(const PassInputs& in) noexcept;

  // Publishes a result: the snapshot with its report, the publish counter, the master state
  // (and the listener's idle state becomes done) when the measurement is valid, and this
  // instance's entry. prefs gives the target the entry carries when the chain is off. Throws
  // std::bad_alloc only before anything changed.
  void publish(const Measurement& m, const ChainSettings& s, const VocalInMix& v, bool restored,
               SongListener& listener, Entry& entry, const Prefs& prefs);

  // Clears the published result: a default snapshot, the kept excerpts dropped by the next
  // pass, the entry's master flag cleared, a published state back to none.
  void reset(Entry& entry) noexcept;

  MasterSnapshot snapshot() const;
  bool publishedValid() const noexcept;

  mutable std::mutex snapshotMutex;
  MasterSnapshot published;               // guarded by snapshotMutex
  std::atomic<int> publishCount{0};       // +1 on every publish; the chain store watches it
  std::atomic<int> resetCount{0};         // +1 on every reset
  std::atomic<int> state{kNone};
  std::vector<Excerpt> keptExcerpts;      // the last analysed song's loud moments (pass only)
  std::atomic<bool> dropKeptExcerpts{false};
  Clock::time_point lastCollect;
  Clock::time_point lastMatch;
  Clock::time_point lastHashChange;
  std::uint32_t lastHash = 0;

 private:
  void keepListening(const PassInputs& in);
  void analyse(const PassInputs& in);
  void rederive(const PassInputs& in);
};

}  // namespace zd::master
