#pragma once
// zd::master::SongListener: listens to a whole song played through a master instance.
// While the song plays it gathers the song analysis, a decimated mono ring of the song
// (an Entry of its own, outside the process-wide list), a 90-second stereo history and a
// queue of loud moments, from which it keeps up to six loud 6-second excerpts for the
// loudness targeting.
//
// Threads and locks:
// - The audio-side writer (one thread) calls appendBlock and pushMoment, and only while
//   the state is listening; it takes no lock and allocates nothing. The moment queue is a
//   single-producer, single-consumer ring: the writer advances the write index (release),
//   collectLoudMoments alone advances the read index. History samples are relaxed atomics:
//   a copy may race the writer, and the re-check after copying drops a copy the writer may
//   have overwritten meanwhile.
// - mutex() is taken by prepare and beginListen themselves, and by the master service
//   pass around its listener work: collectLoudMoments and finish expect it held. Lock
//   order: this mutex, then the master snapshot mutex, then the status mutex.
// - prepare runs while the audio path is stopped (the plug-in's prepare for a rate).
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "master/analysis/Correlator.hpp"
#include "master/Entry.hpp"
#include "master/EntryList.hpp"
#include "master/Records.hpp"
#include "master/analysis/SongAnalyzer.hpp"

namespace zd::master {

class SongListener {
 public:
  enum State : std::int32_t { kIdle = 0, kListening = 1, kAnalysisAsked = 2, kAnalysing = 3, kDone = 4 };

  struct Moment {
    std::int64_t position = 0;  // on the history's sample scale: the moment ends here
    float level = -70.0f;
  };

  static constexpr std::uint32_t kMomentSlots = 16384;
  // Pending moments read at most in one pass: the writer may already be refilling the
  // oldest slots, so the sixteen next to its write index are left alone.
  static constexpr std::uint32_t kMomentsReadable = kMomentSlots - 16;
  static constexpr std::size_t kMaxExcerpts = 6;
  static constexpr double kHistorySeconds = 90.0;
  static constexpr double kExcerptSeconds = 6.0;

  SongListener();
  SongListener(const SongListener&) = delete;
  SongListener& operator=(const SongListener&) = delete;

  // Lays the listener out for the rate; nothing (false) when the rate is the current one
  // and it was laid out before. A listen that was running (listening or analysis asked)
  // is abandoned and the answer is true: the caller tells the user.
  bool prepare(double sampleRate);

  // Drains the moment queue into the excerpts. Call with mutex() held. Does nothing
  // unless both history vectors hold a whole history.
  void collectLoudMoments();

  // Ends the listen: excerpts and history released; state done when keep, else idle.
  // Call with mutex() held.
  void finish(bool keep);

  // --- The listen's producer side.

  // Idle to listening: a fresh analysis, song ring and history (allocated here), and
  // moments left over from an earlier listen dropped. False, changing nothing, unless
  // prepared and idle.
  bool beginListen();

  // Audio side: appends a block to the history, the analyzer and the song ring (right
  // null: mono). Does nothing unless listening.
  void appendBlock(const float* left, const float* right, int frames) noexcept;

  // Audio side: a loud moment ending at position on the history's scale.
  void pushMoment(std::int64_t position, float level) noexcept;

  // Listening to analysis asked; false when not listening.
  bool requestEnd() noexcept;

  // --- The master service pass.
  // Analysis asked to analysing; false in any other state. Call with mutex() held.
  bool beginAnalysis() noexcept;
  // Idle to done, when a result is published outside a listen (a restore, a re-derive).
  void markDoneIfIdle() noexcept;
  // The kept excerpts handed over, the listener's list left empty. Call with mutex() held.
  std::vector<Excerpt> takeExcerpts() noexcept;

  // --- The song side of the vocal-in-mix match (service thread, under mutex()).

  struct MatchRecord {
    const Entry* instance = nullptr;
    float gainDb = 0.0f;
    float level = -70.0f;  // the instance's own level when it was matched
    std::uint8_t preferred = 0;
  };
  static constexpr std::size_t kMaxMatchRecords = 400;

  // Matches every other non-master instance of the list (own left out) that has half a
  // window of new audio and lies at most one second behind the song against the song ring,
  // and records the gain of each one found.
  void matchVocals(EntryList& list, const Entry* own);

  // The records condensed: the best instance (preferred first, then louder), the upper
  // median of its gains, and its level in the mix against songLoudness.
  VocalInMix vocalInMix(float songLoudness) const;

  const std::vector<MatchRecord>& matchRecords() const noexcept { return matchRecords_; }
  std::size_t seenInstances() const noexcept { return seenInstances_.size(); }

  // --- Readers (tests and the service pass, under mutex()).
  std::mutex& mutex() noexcept { return mutex_; }
  double sampleRate() const noexcept { return sampleRate_; }
  std::int64_t historyLength() const noexcept { return historyLength_; }
  std::int64_t excerptLength() const noexcept { return excerptLength_; }
  std::int64_t historyWritten() const noexcept { return historyWritten_.load(std::memory_order_acquire); }
  std::int32_t state() const noexcept { return state_.load(std::memory_order_acquire); }
  const SongAnalyzer& analyzer() const noexcept { return analyzer_; }
  const Entry& songRing() const noexcept { return songRing_; }
  const std::vector<std::atomic<float>>& historyLeft() const noexcept { return historyLeft_; }
  const std::vector<std::atomic<float>>& historyRight() const noexcept { return historyRight_; }
  const std::vector<Excerpt>& excerpts() const noexcept { return excerpts_; }
  const std::vector<double>& excerptStarts() const noexcept { return excerptStarts_; }
  std::uint32_t momentsPending() const noexcept {
    return momentWrite_.load(std::memory_order_acquire) - momentRead_.load(std::memory_order_acquire);
  }

 private:
  void releaseListen() noexcept;
  void writeSongRing(const float* left, const float* right, int frames) noexcept;

  double sampleRate_ = 48000.0;
  std::int64_t historyLength_ = 0;
  std::int64_t excerptLength_ = 0;
  SongAnalyzer analyzer_;
  Entry songRing_;
  std::vector<std::atomic<float>> historyLeft_;
  std::vector<std::atomic<float>> historyRight_;
  std::atomic<std::int64_t> historyWritten_{0};
  // A slot's fields are relaxed atomics so that a reader lapped by the writer reads a
  // stale or a new moment, never a torn one.
  struct MomentSlot {
    std::atomic<std::int64_t> position{0};
    std::atomic<float> level{-70.0f};
  };
  std::vector<MomentSlot> moments_;
  std::atomic<std::uint32_t> momentWrite_{0};
  std::atomic<std::uint32_t> momentRead_{0};
  std::atomic<std::int32_t> state_{kIdle};
  std::vector<Excerpt> excerpts_;
  std::vector<double> excerptStarts_;
  Correlator correlator_;
  double correlatorRate_ = 0.0;  // decimated rate the correlator was set up for
  std::vector<float> mixWindow_, vocalWindow_;
  std::vector<MatchRecord> matchRecords_;
  std::map<const Entry*, std::int64_t> lastMatched_;  // written count at the last match
  std::set<const Entry*> seenInstances_;
  std::mutex mutex_;
};

}  // namespace zd::master
