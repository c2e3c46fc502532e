/*
 * Remembers the sample rate and puts a running listen back to idle when that rate changes.
 */
#include "master/SongListener.hpp"

namespace zd::master {

bool SongListener::prepare(double sampleRate) {
  // The stored rate starts at 0, so the first call never counts as a change.
  const bool changed = sampleRate_ > 0.0 && sampleRate != sampleRate_;
  sampleRate_ = sampleRate;
  const int32_t running = state_.load();
  if (changed && (running == kListening || running == kAnalysing)) {
    state_.store(kIdle);
    return true;
  }
  return false;
}

}  // namespace zd::master
