/*
 * Finds which other instance carries the mix this vocal is part of, and how loud the vocal sits in
 * it. For each active entry within a second of its own position, matchAsVocal copies a window from
 * both sides, finds the lag on high-passed copies and measures the level on the unfiltered ones.
 * The best candidate's difference joins a short history, from which the level in the mix and its
 * spread are taken. mutex_ guards the result and the history but not the work buffers, so one
 * matcher must not run two matches at once.
 */
#include "master/service/VocalMatcher.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "dsp/filters/BiquadSection.hpp"
#include "dsp/loudness/KWeighting.hpp"

namespace zd::master {
namespace {

// Vocal energy over mix energy. Above this the candidate holds little besides the vocal itself, so
// it is passed over unless its masterFlag is 1.
constexpr double kShareHigh = 0.85;
constexpr float kAroundMedianLu = 6.0f;

// Two identical 150 Hz high-pass sections in series, from zero state, in place: the low end
// of a mix would otherwise dominate the correlation.
void highPass(std::vector<float>& x, double rate) noexcept {
  // The corner stays just under half the rate, which keeps w below pi even at a very low decimated
  // rate.
  const double w = 2.0 * M_PI * std::min(0.4995 * rate, 150.0) / rate;
  const double alpha = std::sin(w) / (2.0 * 0.7071);
  const double a0 = 1.0 + alpha;
  BiquadCoeffs c;
  c.b0 = (1.0 + std::cos(w)) / 2.0 / a0;
  c.b1 = -(1.0 + std::cos(w)) / a0;
  c.b2 = c.b0;
  c.a1 = -2.0 * std::cos(w) / a0;
  c.a2 = (1.0 - alpha) / a0;
  for (int pass = 0; pass < 2; ++pass) {
    BiquadSection s;
    s.coeffs = c;
    for (float& v : x) v = static_cast<float>(s.process(v));
  }
}

struct Candidate {
  const Entry* entry = nullptr;
  LagResult lag;
  LevelDifference level;
};

}  // namespace

void VocalMatcher::init(int window, int maxLag) {
  correlator_.init(window, maxLag);
  const auto n = static_cast<std::size_t>(window);
  for (std::vector<float>* v : {&ownWindow_, &otherWindow_, &ownFiltered_, &otherFiltered_, &ownWeighted_, &otherWeighted_})
    v->assign(n, 0.0f);
}

LevelDifference VocalMatcher::levelDifference(const LagResult& lag, double rate) noexcept {
  LevelDifference out;
  const int n = correlator_.window();
  const int h = lag.lag;
  // A lag of h leaves n − |h| samples in common. With n = 16000 and h = −300 that is 15700: the
  // vocal is read from its sample 300 and the mix from its start.
  const int overlap = n - std::abs(h);
  if (n <= 0 || overlap <= 0 || ownWindow_.size() < static_cast<std::size_t>(n) ||
      otherWindow_.size() < static_cast<std::size_t>(n))
    return out;
  const float* vocal = ownWindow_.data() + (ownWindow_.size() - n) + std::max(0, -h);
  const float* mix = otherWindow_.data() + (otherWindow_.size() - n) + std::max(0, h);

  KWeighting kv, km;
  kv.prepare(rate);
  km.prepare(rate);
  ownWeighted_.resize(static_cast<std::size_t>(n));
  otherWeighted_.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < overlap; ++i) {
    ownWeighted_[static_cast<std::size_t>(i)] = kv.process(vocal[i]);
    otherWeighted_[static_cast<std::size_t>(i)] = km.process(mix[i]);
  }

  // The first 50 ms are left out while the weighting filters settle from zero. At 4000 Hz an
  // overlap of 16000 gives skip 200 and block 1600, so 15800 / 1600 makes 9 blocks and the last
  // 1400 samples go unused.
  const int skip = static_cast<int>(0.05 * rate);
  const int block = std::max(16, static_cast<int>(0.4 * rate));
  const int blocks = overlap > skip ? (overlap - skip) / block : 0;
  if (blocks <= 0) return out;

  // The gain is applied to squares, hence the division by 10 and not 20: −6 dB becomes a factor of
  // about 0.25.
  const double gain = std::pow(10.0, lag.gainDb / 10.0);
  double sumV = 0.0, sumM = 0.0, maxV = 0.0;
  // Two passes over the block sums: the loudest block decides which blocks count.
  auto blockSums = [&](int j, double& v, double& m) {
    v = 0.0;
    m = 0.0;
    const std::size_t from = static_cast<std::size_t>(skip + j * block);
    for (std::size_t i = from; i < from + static_cast<std::size_t>(block); ++i) {
      v += static_cast<double>(ownWeighted_[i]) * ownWeighted_[i];
      m += static_cast<double>(otherWeighted_[i]) * otherWeighted_[i];
    }
    v *= gain;
  };
  for (int j = 0; j < blocks; ++j) {
    double v, m;
    blockSums(j, v, m);
    sumV += v;
    sumM += m;
    maxV = std::max(maxV, v);
  }
  // A silent mix gives 1, which lies above kShareHigh.
  out.ratio = sumM != 0.0 ? static_cast<float>(sumV / sumM) : 1.0f;

  double sv = 0.0, sm = 0.0;
  for (int j = 0; j < blocks; ++j) {
    double v, m;
    blockSums(j, v, m);
    // Blocks more than 20 dB below the loudest vocal block count as pauses; they would add mix
    // energy with hardly any vocal and pull the difference down.
    if (v >= 0.01 * maxV) {
      sv += v;
      sm += m;
    }
  }
  // The last condition asks for a mean square above −60 dB in the loudest vocal block.
  out.valid = sv > 0.0 && sm > 0.0 && maxV / block > 1e-6;
  if (out.valid) {
    out.levelDifference = static_cast<float>(10.0 * std::log10(sv / sm));
    // Both sums are divided by the length of one block, however many blocks counted. Their ratio
    // stays sv / sm, and a window with more counted blocks weighs more in the history.
    out.vocalMeanSquare = sv / block;
    out.mixMeanSquare = sm / block;
  }
  return out;
}

void VocalMatcher::matchAsVocal(EntryList& list, Entry* own, std::int64_t nowNs) {
  if (own == nullptr) return;
  const double rate = own->decimatedRate.load(std::memory_order_relaxed);
  // Sized on the first call: at 4000 Hz a window of 16000 samples and lags up to 2000.
  if (correlator_.window() == 0) init(static_cast<int>(4.0 * rate), static_cast<int>(0.5 * rate));
  const int n = correlator_.window();

  // The last result is the starting point, so the level and spread survive a call that adds
  // nothing to them.
  MasterMatch res;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    res = result_;
  }
  const std::vector<std::shared_ptr<Entry>> others = list.snapshot(own);

  if (own->activeFlag.load(std::memory_order_relaxed) == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = res;
    result_.candidates = 0;
    result_.storedDifferences = static_cast<int>(differences_.size());
    return;
  }

  const int decimation = own->decimation.load(std::memory_order_relaxed);
  const std::int64_t wholeRate = static_cast<std::int64_t>(rate);
  int candidates = 0;
  std::vector<Candidate> kept;
  for (const std::shared_ptr<Entry>& e : others) {
    if (e->activeFlag.load(std::memory_order_relaxed) != 1) continue;
    ++candidates;
    const std::int64_t ep = e->position.load(std::memory_order_acquire);
    const std::int64_t op = own->position.load(std::memory_order_acquire);
    if (ep < 0 || op < 0) continue;
    // Positions count undecimated samples: a distance of 8000 at decimation 3 is 1000 samples in
    // the windows. Division rounds towards zero on both sides, where a right shift would take −9
    // to −2 instead of −1.
    const std::int64_t d = (ep - op) / (std::int64_t{1} << decimation);
    if (d < -wholeRate || d > wholeRate) continue;

    auto positionsHold = [&] {
      return e->position.load(std::memory_order_acquire) >= 0 && own->position.load(std::memory_order_acquire) >= 0;
    };
    bool copied;
    // The side that is ahead is read further back, so both windows end at the same song position:
    // d = −100 means this instance is 100 samples ahead. The positions are checked after each copy
    // because they can turn negative while it runs.
    if (d < 0) {
      copied = own->copyWindow(n, -d, ownWindow_) && positionsHold() && e->copyWindow(n, 0, otherWindow_) && positionsHold();
    } else {
      copied = own->copyWindow(n, 0, ownWindow_) && positionsHold() && e->copyWindow(n, d, otherWindow_) && positionsHold();
    }
    if (!copied) continue;

    ownFiltered_ = ownWindow_;
    otherFiltered_ = otherWindow_;
    highPass(ownFiltered_, rate);
    highPass(otherFiltered_, rate);
    const LagResult lag = correlator_.findLag(otherFiltered_, ownFiltered_, true);
    if (!lag.found) continue;
    // levelDifference reads the windows just copied, so it has to run before the next candidate
    // overwrites them. The raw pointer stays valid because others holds a shared_ptr to each entry
    // until the call returns.
    kept.push_back({e.get(), lag, levelDifference(lag, rate)});
  }

  bool shareHighSeen = false;
  const Candidate* best = nullptr;
  std::uint8_t bestFlag = 0;
  float bestLevel = 0.0f;
  for (const Candidate& c : kept) {
    const std::uint8_t flag = c.entry->masterFlag.load(std::memory_order_relaxed);
    if (c.level.ratio > kShareHigh) {
      shareHighSeen = true;
      if (flag != 1) continue;
    }
    const float level = c.entry->outputLevel.load(std::memory_order_relaxed);
    const bool flagSet = flag != 0, bestSet = bestFlag != 0;
    // A set masterFlag beats any output level: a flagged candidate at −20 wins over an unflagged
    // one at −8. Between equals the louder wins, and on a tie the earlier one stays.
    if (best == nullptr || (flagSet == bestSet && level > bestLevel) || (flagSet != bestSet && flagSet)) {
      best = &c;
      bestFlag = flag;
      bestLevel = level;
    }
  }

  // Only the match flags and counts change here; the level, the spread and the history stay for
  // when the same master is found again.
  if (best == nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = res;
    result_.matched = 0;
    result_.shareHigh = shareHighSeen ? 1 : 0;
    result_.candidates = candidates;
    result_.storedDifferences = static_cast<int>(differences_.size());
    return;
  }

  const Entry& master = *best->entry;
  const std::int64_t ownPosition = own->position.load(std::memory_order_acquire);
  float levelInMix = res.levelInMix;
  float spread = res.spread;
  int stored = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Differences measured against another master describe another mix, so the history starts
    // again.
    if (&master != currentMaster_) {
      currentMaster_ = &master;
      differences_.clear();
    }
    const auto interval = static_cast<std::int64_t>(kStoreIntervalSeconds * 1e9);
    // One window in undecimated samples: 16000 at decimation 3 is 128000. Asking for that much new
    // song keeps stored windows from overlapping, while a position behind the last one means
    // playback jumped back and counts as new.
    const std::int64_t step = static_cast<std::int64_t>(n) << decimation;
    if (nowNs - lastStoredTime >= interval && best->level.valid &&
        (lastStoredPosition < 0 || ownPosition < lastStoredPosition || ownPosition - lastStoredPosition >= step)) {
      differences_.push_back({best->level.levelDifference, best->level.vocalMeanSquare, best->level.mixMeanSquare});
      if (differences_.size() > kMaxDifferences) differences_.pop_front();
      lastStoredTime = nowNs;
      lastStoredPosition = ownPosition;
    }

    const std::size_t count = differences_.size();
    stored = static_cast<int>(count);
    if (count > 0) {
      std::vector<float> sorted;
      sorted.reserve(count);
      for (const Difference& x : differences_) sorted.push_back(x.levelDifference);
      std::sort(sorted.begin(), sorted.end());
      // The upper middle for an even count. Of −10, −9, −8 and 3 it is −8, so 3 lies 11 away and
      // is left out below.
      const float median = sorted[count / 2];
      double vs = 0.0, ms = 0.0;
      for (const Difference& x : differences_) {
        if (std::fabs(x.levelDifference - median) <= kAroundMedianLu) {
          vs += x.vocalMeanSquare;
          ms += x.mixMeanSquare;
        }
      }
      levelInMix = vs > 0.0 && ms > 0.0 ? static_cast<float>(10.0 * std::log10(vs / ms)) : median;
      // Half the distance between the quartiles, so single outliers hardly move it: with 8 values
      // it is half of sorted[6] − sorted[2]. Fewer than 4 give 0.
      spread = count >= 4 ? (sorted[3 * count / 4] - sorted[count / 4]) * 0.5f : 0.0f;
    }
  }

  MasterMatch out = res;
  out.glueActive = master.glueActive.load(std::memory_order_relaxed);
  out.resultValid = master.resultValid.load(std::memory_order_acquire);
  out.targetLufs = master.targetLufs.load(std::memory_order_relaxed);
  out.glueAmount = master.glueAmount.load(std::memory_order_relaxed);
  out.plr = master.plr.load(std::memory_order_relaxed);
  out.lra = master.lra.load(std::memory_order_relaxed);
  for (std::size_t b = 0; b < out.bandDeviations.size(); ++b)
    out.bandDeviations[b] = master.bandDeviations[b].load(std::memory_order_relaxed);
  out.matched = 1;
  out.masterFlag = master.masterFlag.load(std::memory_order_relaxed);
  out.shareHigh = best->level.ratio > kShareHigh ? 1 : 0;
  out.levelInMix = levelInMix;
  out.spread = spread;
  out.correlation = best->lag.correlation;
  out.masterOutputLevel = master.outputLevel.load(std::memory_order_relaxed);
  out.ownOutputLevel = own->outputLevel.load(std::memory_order_relaxed);
  out.candidates = candidates;
  out.storedDifferences = stored;
  // The result is replaced whole under the lock, so result() cannot return a mix of two matches.
  std::lock_guard<std::mutex> lock(mutex_);
  result_ = out;
}

void VocalMatcher::matchAsVocal(EntryList& list, Entry* own) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  matchAsVocal(list, own, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

void VocalMatcher::matchAsVocal(std::unique_ptr<VocalMatcher>& matcher, EntryList& list,
                                const std::shared_ptr<Entry>& self) {
  // Created on first use, so an instance that has never matched holds no matcher.
  if (!matcher) matcher = std::make_unique<VocalMatcher>();
  matcher->matchAsVocal(list, self.get());
}

MasterMatch VocalMatcher::result() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

std::vector<VocalMatcher::Difference> VocalMatcher::differences() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {differences_.begin(), differences_.end()};
}

std::size_t VocalMatcher::bytes() const noexcept {
  std::size_t b = correlator_.bytes();
  for (const std::vector<float>* v : {&ownWindow_, &otherWindow_, &ownFiltered_, &otherFiltered_, &ownWeighted_, &otherWeighted_})
    b += v->capacity() * sizeof(float);
  return b;
}

}  // namespace zd::master
