/*
 * Records a playing song and serves an analysis pass, steered by one atomic state. beginListen
 * allocates the buffers and then opens the state; audio blocks fill the history, the analyzer and
 * the song ring while loud moments queue up by position. A service pass copies excerpts for those
 * moments out of the history before the writer comes round again. A full listen runs beginListen,
 * requestEnd, beginAnalysis and finish, which frees the buffers.
 */
#include "master/analysis/SongListener.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zd::master {
namespace {

// Largest group the song ring's writer averages: 2^kMaxDecimation samples.
constexpr int kRingChunk = 256;

// The swap gives the memory back, where clear() would keep the capacity: at 48 kHz the two
// histories take about 35 MB together.
template <class T>
void release(std::vector<T>& v) noexcept {
  std::vector<T>().swap(v);
}

}  // namespace

SongListener::SongListener() : moments_(kMomentSlots) {}

void SongListener::releaseListen() noexcept {
  release(excerpts_);
  release(excerptStarts_);
  release(historyLeft_);
  release(historyRight_);
}

bool SongListener::prepare(double x) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The length test lets the first call through even when its rate equals the 48000 default.
  if (x == sampleRate_ && historyLength_ > 0) return false;

  bool abandoned = false;
  const std::int32_t s = state_.load(std::memory_order_acquire);
  if (s == kListening || s == kAnalysisAsked) {
    releaseListen();
    state_.store(kIdle, std::memory_order_release);
    abandoned = true;
  }
  sampleRate_ = x;
  analyzer_.prepare(x);
  songRing_.prepare(x);
  historyWritten_.store(0, std::memory_order_release);
  historyLength_ = static_cast<std::int64_t>(kHistorySeconds * x);
  excerptLength_ = static_cast<std::int64_t>(kExcerptSeconds * x);
  return abandoned;
}

void SongListener::collectLoudMoments() {
  // Outside a listen the history is empty, and nothing may be copied out of it.
  const auto length = static_cast<std::size_t>(historyLength_);
  if (historyLength_ <= 0 || historyLeft_.size() != length || historyRight_.size() != length) return;

  const std::int64_t wholeRate = static_cast<std::int64_t>(std::floor(sampleRate_));
  const std::uint32_t w = momentWrite_.load(std::memory_order_acquire);
  std::uint32_t r = momentRead_.load(std::memory_order_relaxed);
  while (r != w) {
    // The unsigned difference stays right when the 32-bit indices wrap. With 20000 pending, r
    // jumps to w - 16368 and the older moments are dropped.
    if (w - r >= kMomentsReadable + 1) r = w - kMomentsReadable;
    const MomentSlot& slot = moments_[r % kMomentSlots];
    const std::int64_t p = slot.position.load(std::memory_order_relaxed);
    const float v = slot.level.load(std::memory_order_relaxed);
    r += 1;

    // The excerpt is the excerpt length that ends at the moment, with at least one
    // second of history left before the writer reaches its start.
    if (p < excerptLength_) {
      momentRead_.store(r, std::memory_order_release);
      continue;
    }
    const std::int64_t start = p - excerptLength_;
    // At 48 kHz the start may lie at most 4,272,000 samples behind the writer, which gives a
    // moment about 83 seconds to be collected. A rejected one still counts as read, since waiting
    // makes it older.
    if (historyWritten_.load(std::memory_order_acquire) - start > historyLength_ - wholeRate) {
      momentRead_.store(r, std::memory_order_release);
      continue;
    }

    // A moment close to a kept excerpt competes with that one only; else it takes a free
    // place, or the place of the first quietest excerpt.
    std::size_t target = excerpts_.size();
    bool found = false;
    for (std::size_t i = 0; i < excerpts_.size(); ++i) {
      if (std::fabs(static_cast<double>(start) - excerptStarts_[i]) < static_cast<double>(excerptLength_)) {
        target = i;
        found = true;
        break;
      }
    }
    bool take = true;
    if (found) {
      // Half a unit of lead is needed before six seconds are copied again for the same passage:
      // against -10.0, -9.6 is turned down and -9.4 taken.
      take = v > excerpts_[target].level + 0.5f;
    } else if (excerpts_.size() >= kMaxExcerpts) {
      target = 0;
      for (std::size_t i = 1; i < excerpts_.size(); ++i)
        if (excerpts_[i].level < excerpts_[target].level) target = i;
      take = v > excerpts_[target].level;
    }
    if (take) {
      Excerpt e;
      e.left.resize(static_cast<std::size_t>(excerptLength_));
      e.right.resize(static_cast<std::size_t>(excerptLength_));
      for (std::int64_t j = 0; j < excerptLength_; ++j) {
        const auto at = static_cast<std::size_t>((start + j) % historyLength_);
        e.left[static_cast<std::size_t>(j)] = historyLeft_[at].load(std::memory_order_relaxed);
        e.right[static_cast<std::size_t>(j)] = historyRight_[at].load(std::memory_order_relaxed);
      }
      // The writer may have reached the start while the copy ran: keep it only with half
      // a second of margin still left.
      if (historyWritten_.load(std::memory_order_acquire) - start <= historyLength_ - wholeRate / 2) {
        e.level = v;
        // The excerpt carries its start in seconds, excerptStarts_ in samples for the overlap
        // test. Both lists change together because one index serves both.
        e.start = static_cast<double>(start) / sampleRate_;
        if (target == excerpts_.size()) {
          excerpts_.push_back(std::move(e));
          excerptStarts_.push_back(static_cast<double>(start));
        } else {
          excerpts_[target] = std::move(e);
          excerptStarts_[target] = static_cast<double>(start);
        }
      }
    }
    momentRead_.store(r, std::memory_order_release);
  }
}

void SongListener::finish(bool keep) {
  releaseListen();
  state_.store(keep ? kDone : kIdle, std::memory_order_release);
}

bool SongListener::beginListen() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (historyLength_ <= 0 || state_.load(std::memory_order_acquire) != kIdle) return false;
  analyzer_.prepare(sampleRate_);
  songRing_.prepare(sampleRate_);
  release(excerpts_);
  release(excerptStarts_);
  matchRecords_.clear();
  lastMatched_.clear();
  seenInstances_.clear();
  historyLeft_ = std::vector<std::atomic<float>>(static_cast<std::size_t>(historyLength_));
  historyRight_ = std::vector<std::atomic<float>>(static_cast<std::size_t>(historyLength_));
  historyWritten_.store(0, std::memory_order_release);
  // Positions count from zero in each listen, so a moment queued earlier would point into the
  // wrong audio.
  momentRead_.store(momentWrite_.load(std::memory_order_acquire), std::memory_order_release);
  // Stored last, with release: a writer that sees listening also sees the buffers allocated above.
  state_.store(kListening, std::memory_order_release);
  return true;
}

void SongListener::appendBlock(const float* left, const float* right, int frames) noexcept {
  if (frames <= 0 || state_.load(std::memory_order_acquire) != kListening) return;
  const float* r = right != nullptr ? right : left;
  const std::int64_t written = historyWritten_.load(std::memory_order_relaxed);
  std::int64_t at = written % historyLength_;
  for (int i = 0; i < frames; ++i) {
    historyLeft_[static_cast<std::size_t>(at)].store(left[i], std::memory_order_relaxed);
    historyRight_[static_cast<std::size_t>(at)].store(r[i], std::memory_order_relaxed);
    if (++at == historyLength_) at = 0;
  }
  analyzer_.process(left, right, frames);
  writeSongRing(left, r, frames);
  // Published after the samples, so a reader that sees the new count also sees their audio.
  // writeSongRing still needs the old count as its block's first position.
  historyWritten_.store(written + frames, std::memory_order_release);
}

// The song ring holds the mid signal, each group of 2^decimation samples averaged into
// one: the writer state keeps the open group's sum and, as its phase, its sample count.
void SongListener::writeSongRing(const float* left, const float* right, int frames) noexcept {
  const int group = 1 << songRing_.decimation.load(std::memory_order_relaxed);
  // The half makes the mid, the division the average: with a group of 4 and both sides at 1, the
  // sum 8 times 0.125 gives 1.
  const float scale = 0.5f / static_cast<float>(group);
  RingWriterState& st = songRing_.writer;
  const std::int64_t first = historyWritten_.load(std::memory_order_relaxed);
  float out[kRingChunk];
  int count = 0;
  for (int i = 0; i < frames; ++i) {
    st.work[0] += left[i] + right[i];
    if (++st.phase == static_cast<std::uint32_t>(group)) {
      out[count++] = st.work[0] * scale;
      st.work[0] = 0.0f;
      st.phase = 0;
      if (count == kRingChunk) {
        songRing_.append(out, count, first + i);
        count = 0;
      }
    }
  }
  if (count > 0) {
    // The newest ring sample closed the last full group of the block.
    const int lastClosed = frames - 1 - static_cast<int>(st.phase);
    songRing_.append(out, count, first + lastClosed);
  }
}

// A full queue is not reported: the oldest slot is overwritten and the reader skips ahead. 16384
// divides 2^32, so slots stay in sequence when the index wraps.
void SongListener::pushMoment(std::int64_t position, float level) noexcept {
  const std::uint32_t w = momentWrite_.load(std::memory_order_relaxed);
  MomentSlot& slot = moments_[w % kMomentSlots];
  slot.position.store(position, std::memory_order_relaxed);
  slot.level.store(level, std::memory_order_relaxed);
  momentWrite_.store(w + 1, std::memory_order_release);
}

// Blocks that start after this are dropped, though one already inside appendBlock runs to its end.
// The history stays until finish, so queued moments can still be collected.
bool SongListener::requestEnd() noexcept {
  std::int32_t expected = kListening;
  return state_.compare_exchange_strong(expected, kAnalysisAsked, std::memory_order_acq_rel);
}

bool SongListener::beginAnalysis() noexcept {
  std::int32_t expected = kAnalysisAsked;
  return state_.compare_exchange_strong(expected, kAnalysing, std::memory_order_acq_rel);
}

// When the exchange fails, a listen or analysis under way keeps its state.
void SongListener::markDoneIfIdle() noexcept {
  std::int32_t expected = kIdle;
  state_.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel);
}

std::vector<Excerpt> SongListener::takeExcerpts() noexcept {
  std::vector<Excerpt> out = std::move(excerpts_);
  excerpts_.clear();
  release(excerptStarts_);
  return out;
}

void SongListener::matchVocals(EntryList& list, const Entry* own) {
  const double rate = songRing_.decimatedRate.load(std::memory_order_relaxed);
  if (correlator_.window() == 0 || correlatorRate_ != rate) {
    correlator_.init(static_cast<int>(4.0 * rate), static_cast<int>(0.5 * rate));
    correlatorRate_ = rate;
  }
  const std::int64_t n = correlator_.window();
  const int decimation = songRing_.decimation.load(std::memory_order_relaxed);
  const double fullRate = songRing_.sampleRate.load(std::memory_order_relaxed);

  for (const std::shared_ptr<Entry>& e : list.snapshot(own)) {
    const std::int64_t songPosition = songRing_.position.load(std::memory_order_acquire);
    const std::int64_t position = e->position.load(std::memory_order_acquire);
    if (e->masterFlag.load(std::memory_order_relaxed) != 0 || position < 0 || songPosition < 0 ||
        static_cast<double>(std::llabs(songPosition - position)) > 2.0 * fullRate)
      continue;

    // Half a window of new audio since the last match; a ring that restarted counts anew.
    const std::int64_t written = e->written.load(std::memory_order_acquire);
    // A new instance starts from zero. With n = 24000 and a last count of 30000, the next try
    // comes at 42000. The count is stored before the copies, so a failed try waits as long.
    std::int64_t& last = lastMatched_[e.get()];
    if (written < last) last = 0;
    if (written < last + n / 2) continue;
    last = written;

    if (n > Entry::kMaxWindow || !e->copyWindow(n, 0, vocalWindow_)) continue;
    // The instance must not be ahead of the song, and at most one second behind it.
    const std::int64_t d = (songPosition - position) / (std::int64_t{1} << decimation);
    if (d < 0 || static_cast<double>(d) > rate) continue;
    if (!songRing_.copyWindow(n, d, mixWindow_)) continue;

    const LagResult lag = correlator_.findLag(mixWindow_, vocalWindow_, false);
    if (lag.found) {
      matchRecords_.push_back({e.get(), lag.gainDb, e->level.load(std::memory_order_relaxed),
                               e->preferredFlag.load(std::memory_order_relaxed)});
      if (matchRecords_.size() > kMaxMatchRecords) matchRecords_.erase(matchRecords_.begin());
    }
    // Reached once both windows were compared, so an instance counts as heard even when no lag was
    // found.
    seenInstances_.insert(e.get());
  }
}

VocalInMix SongListener::vocalInMix(float songLoudness) const {
  VocalInMix v;
  v.heard = seenInstances_.empty() ? 0 : 1;
  v.instancesHeard = static_cast<int>(seenInstances_.size());

  const MatchRecord* best = nullptr;
  float bestLevel = -200.0f;
  std::uint8_t bestPreferred = 0;
  for (const MatchRecord& r : matchRecords_) {
    // A preferred record displaces a louder one that is not preferred; between records of equal
    // preference the louder wins, and the earlier on a tie.
    if ((r.preferred != 0 && bestPreferred == 0) || (r.preferred == bestPreferred && r.level > bestLevel)) {
      best = &r;
      bestLevel = r.level;
      bestPreferred = r.preferred;
    }
  }
  if (best == nullptr) return v;

  std::vector<float> gains;
  for (const MatchRecord& r : matchRecords_)
    if (r.instance == best->instance) gains.push_back(r.gainDb);
  std::sort(gains.begin(), gains.end());
  // Not empty, since best is one of the records. Sorted gains of -12, -10, -8 and -6 give index 2,
  // so -8.
  const float median = gains[gains.size() / 2];
  v.vocalLevel = best->level;
  v.matched = 1;
  v.medianGain = median;
  // A level of -20 against a song at -14 with a gain of 3 gives -3.
  v.levelInMix = best->level - songLoudness + median;
  return v;
}

}  // namespace zd::master
