#pragma once
// zd::master::VocalMatcher: the vocal side of the vocal-in-mix match. An instance compares
// its own ring with the rings of the other active instances, picks the master that hears
// this vocal, keeps up to 40 level differences against it and publishes a MasterMatch with
// the song data that master published. Built lazily by the service loop's gather step.
//
// Threads: matchAsVocal runs on the owning plug-in's service thread; it takes the mutex only
// to read and write the differences, the current master and the result, and does the
// correlation without it. result() may be called from any thread. Other instances' entries
// are read without a lock: a window may hold samples overwritten while it was copied.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "master/analysis/Correlator.hpp"
#include "master/Entry.hpp"
#include "master/EntryList.hpp"
#include "master/Records.hpp"

namespace zd::master {

struct LevelDifference {
  float levelDifference = 0.0f;  // LU, the vocal part against the mix
  float ratio = 1.0f;            // vocal energy share of the mix over all blocks
  bool valid = false;
  double vocalMeanSquare = 0.0;
  double mixMeanSquare = 0.0;
};

class VocalMatcher {
 public:
  static constexpr std::size_t kMaxDifferences = 40;
  static constexpr double kStoreIntervalSeconds = 4.0;

  struct Difference {
    float levelDifference = 0.0f;
    double vocalMeanSquare = 0.0;
    double mixMeanSquare = 0.0;
  };

  // Sets the correlator up (see Correlator::init) and sizes the six windows to N.
  void init(int window, int maxLag);
  LagResult findLag(const std::vector<float>& mix, const std::vector<float>& vocal, bool refine) noexcept {
    return correlator_.findLag(mix, vocal, refine);
  }
  // How loud the vocal (the own window) sits in the mix (the other window) at the found lag,
  // in 400 ms K-weighted blocks; only blocks within 20 dB of the loudest vocal block count.
  LevelDifference levelDifference(const LagResult& lag, double rate) noexcept;

  // One vocal-side match of own against the other entries of the list; nowNs is the steady
  // clock in nanoseconds.
  void matchAsVocal(EntryList& list, Entry* own, std::int64_t nowNs);
  void matchAsVocal(EntryList& list, Entry* own);

  // Builds the matcher when there is none yet, then runs one vocal-side match of `self`.
  static void matchAsVocal(std::unique_ptr<VocalMatcher>& matcher, EntryList& list,
                           const std::shared_ptr<Entry>& self);

  MasterMatch result() const;
  std::vector<Difference> differences() const;

  // The windows levelDifference reads; the vocal side fills them from the rings.
  std::vector<float>& ownWindow() noexcept { return ownWindow_; }
  std::vector<float>& otherWindow() noexcept { return otherWindow_; }
  const Correlator& correlator() const noexcept { return correlator_; }
  std::size_t bytes() const noexcept;

  std::int64_t lastStoredPosition = -1;
  std::int64_t lastStoredTime = 0;  // steady clock, ns

 private:
  Correlator correlator_;
  std::vector<float> ownWindow_, otherWindow_;
  std::vector<float> ownFiltered_, otherFiltered_;
  std::vector<float> ownWeighted_, otherWeighted_;
  std::deque<Difference> differences_;
  const Entry* currentMaster_ = nullptr;  // compared by address only
  mutable std::mutex mutex_;
  MasterMatch result_;
};

}  // namespace zd::master
