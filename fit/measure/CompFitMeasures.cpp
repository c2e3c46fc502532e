/*
 * Turns a take into a few figures that say how hard a compressor setting works. blockPeakPower
 * condenses the samples into entries; the replay functions feed entries or raw samples, in time
 * order, to processSample, and BlockMeans averages the returned reductions per block, keeping the
 * flagged blocks. blockLoudnessUnderGain also applies those reductions to the side chain's power
 * and measures how widely its loudness still varies. fitCompressor builds the record the replays
 * advance; its coefficients hold per processSample call, so its sampleRate must be the rate of
 * those calls, which for entries is stats.rate.
 */
#include "fit/measure/CompFitMeasures.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "analysis/AnalyzerHelpers.hpp"
#include "dsp/FastMath.hpp"
#include "fit/measure/FitFilters.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

constexpr float kDefaultSpread = 6.0f;
// Sub-blocks last about 0.1 s, so four make a 400 ms window; windows start at each sub-block and
// overlap their neighbour by three.
constexpr std::size_t kWindowSubBlocks = 4;
// Eight windows need at least 11 sub-blocks, a little over a second of take, and more when
// inactive windows drop out.
constexpr std::size_t kMinWindows = 8;

// Collects block mean reductions and reduces the flagged ones.
class BlockMeans {
 public:
  explicit BlockMeans(const std::vector<std::uint8_t>& flags) : flags_(flags) {}

  void add(double reduction) noexcept {
    sum_ += reduction;
    ++count_;
  }

  // Closes the current block (a shorter last block averages over its own length).
  void close() {
    // A block beyond the end of the flags counts as unflagged, and an empty block leaves no mean,
    // which also keeps the division away from zero.
    if (count_ > 0 && index_ < flags_.size() && flags_[index_] != 0) {
      means_.push_back(static_cast<float>(sum_ / static_cast<double>(count_)));
    }
    // The index moves on for unflagged blocks too, because flags_ is indexed by block position and
    // not by the number of means kept.
    ++index_;
    sum_ = 0.0;
    count_ = 0;
  }

  // Each flagged block has the same weight here, so a short last block counts as much as a full
  // one.
  float mean() const noexcept {
    if (means_.empty()) return 0.0f;
    double s = 0.0;
    for (float m : means_) s += m;
    return static_cast<float>(s / static_cast<double>(means_.size()));
  }

  float p95() {
    if (means_.empty()) return 0.0f;
    // The percentile gets a copy, so means_ keeps its block order for mean().
    std::vector<float> sorted = means_;
    return analysis::percentileTruncated(sorted, 0.95);
  }

 private:
  // Held by reference: the flags must outlive the collector.
  const std::vector<std::uint8_t>& flags_;
  std::vector<float> means_;
  std::size_t index_ = 0;
  double sum_ = 0.0;
  std::size_t count_ = 0;
};

// Takes the frames nearest both ends of the span, the last one included. The guard comes first
// because frameOfSample gives 0 for a take without frames, which would then index an empty list.
bool mostlyActive(const analysis::TakeAnalysis& take, std::int64_t from, std::int64_t to) {
  if (take.frameClasses.empty() || take.hop <= 0) return false;
  const std::int64_t first = frameOfSample(take, from);
  const std::int64_t last = frameOfSample(take, to);
  std::int64_t frames = 0;
  std::int64_t active = 0;
  for (std::int64_t i = first; i <= last; ++i) {
    const auto c = static_cast<analysis::FrameClass>(take.frameClasses[static_cast<std::size_t>(i)]);
    ++frames;
    if (c == analysis::FrameClass::Voiced || c == analysis::FrameClass::Sibilant ||
        c == analysis::FrameClass::Unvoiced) {
      ++active;
    }
  }
  // "At least 70 %" in integers, so that 7 of 10 frames count.
  return frames > 0 && 10 * active >= 7 * frames;
}

}  // namespace

void blockPeakPower(BlockStats& stats, const std::vector<float>& samples, const std::vector<float>* side,
                    double sampleRate) {
  // The step keeps the entry rate moderate: 48000 Hz gives 12000 entries a second, 16000 Hz gives
  // 8000.
  stats.step = sampleRate >= 32000.0 ? 4 : 2;
  stats.rate = sampleRate / stats.step;
  const auto step = static_cast<std::size_t>(stats.step);
  const std::size_t entries = samples.size() / step;
  // A side chain too short to cover the entries is treated as absent, so its power stays 0 and no
  // read runs past its end.
  const bool withSide = side != nullptr && side->size() >= entries * step;
  stats.peaks.assign(entries, 0.0f);
  stats.power.assign(entries, 0.0f);
  stats.sidePower.assign(entries, 0.0f);
  for (std::size_t i = 0; i < entries; ++i) {
    float peak = 0.0f;
    float sum = 0.0f;
    float sideSum = 0.0f;
    for (std::size_t k = i * step; k < (i + 1) * step; ++k) {
      const float x = samples[k];
      peak = std::max(peak, std::fabs(x));
      sum += x * x;
      if (withSide) sideSum += (*side)[k] * (*side)[k];
    }
    stats.peaks[i] = peak;
    stats.power[i] = sum / static_cast<float>(stats.step);
    stats.sidePower[i] = sideSum;
  }
}

void simulateGainComputer(const BlockStats& stats, int blockSize, const std::vector<std::uint8_t>& flags,
                          CompressorCore& compressor, float& p95, float& mean) {
  // Block length counted in entries: 512 samples at step 4 are 128 entries. The inner and outer
  // max keep a zero step from dividing and a tiny block from stalling the loop.
  const std::size_t perBlock = static_cast<std::size_t>(std::max(1, blockSize / std::max(1, stats.step)));
  const std::size_t entries = std::min(stats.peaks.size(), stats.power.size());
  BlockMeans means(flags);
  for (std::size_t start = 0; start < entries; start += perBlock) {
    const std::size_t end = std::min(entries, start + perBlock);
    // Unflagged blocks are replayed as well, since the detector and smoother states at a flagged
    // block depend on what came before it.
    for (std::size_t i = start; i < end; ++i) means.add(compressor.processSample(stats.peaks[i], stats.power[i]));
    means.close();
  }
  p95 = means.p95();
  mean = means.mean();
}

void simulateGainComputerSamples(const std::vector<float>& samples, int blockSize,
                                 const std::vector<std::uint8_t>& flags, CompressorCore& compressor, float& p95,
                                 float& mean) {
  const auto perBlock = static_cast<std::size_t>(std::max(1, blockSize));
  BlockMeans means(flags);
  for (std::size_t start = 0; start < samples.size(); start += perBlock) {
    const std::size_t end = std::min(samples.size(), start + perBlock);
    for (std::size_t i = start; i < end; ++i) {
      const float x = samples[i];
      // One sample acts as an entry of length one: its peak is |x| and its mean power x * x. The
      // record must therefore be built for the full sample rate here.
      means.add(compressor.processSample(std::fabs(x), x * x));
    }
    means.close();
  }
  p95 = means.p95();
  mean = means.mean();
}

void blockLoudnessUnderGain(const analysis::TakeAnalysis& take, const BlockStats& stats, int blockSize,
                            const std::vector<std::uint8_t>& flags, CompressorCore& compressor,
                            float& meanReduction, double sampleRate, float& spread) {
  const int step = std::max(1, stats.step);
  // sampleRate is that of the samples, not of the entries, as the division by step shows. At 48000
  // Hz and step 4 this gives 4800 / 4 = 1200 entries.
  const auto subBlock =
      static_cast<std::size_t>(std::max(1, static_cast<int>(std::trunc(0.1 * sampleRate)) / step));
  const auto perBlock = static_cast<std::size_t>(std::max(1, blockSize / step));
  const std::size_t entries = std::min({stats.peaks.size(), stats.power.size(), stats.sidePower.size()});

  // The replay first, alone, so that its serial recursion runs undisturbed; the gains and
  // sums follow in a second pass over the kept reductions, in the same order.
  std::vector<float> reductions(entries);
  for (std::size_t i = 0; i < entries; ++i) reductions[i] = compressor.processSample(stats.peaks[i], stats.power[i]);

  BlockMeans means(flags);
  for (std::size_t start = 0; start < entries; start += perBlock) {
    const std::size_t end = std::min(entries, start + perBlock);
    for (std::size_t i = start; i < end; ++i) means.add(reductions[i]);
    means.close();
  }
  std::vector<double> subPowers;
  subPowers.reserve(entries / subBlock);
  // sidePower holds sums over step samples, so the mean takes the number of samples, 1200 * 4 =
  // 4800 in the example above, and not the number of entries.
  const double perSubBlock = static_cast<double>(subBlock) * step;
  // Only full sub-blocks count; entries left over at the end still enter the mean reduction but
  // not the loudness.
  for (std::size_t start = 0; start + subBlock <= entries; start += subBlock) {
    double weighted = 0.0;
    for (std::size_t i = start; i < start + subBlock; ++i) {
      // The factor is -log2(10) / 10, so the power of two equals 10^(-reduction / 10): a reduction
      // of 3 dB leaves about half the power, 10 dB a tenth.
      weighted += static_cast<double>(stats.sidePower[i] * fastPow2(-0.3321928f * reductions[i]));
    }
    subPowers.push_back(weighted / perSubBlock);
  }
  // Set before the early returns below, so the mean reduction is valid even where the spread falls
  // back to its default.
  meanReduction = means.mean();

  spread = kDefaultSpread;
  if (subPowers.size() < kWindowSubBlocks) return;
  std::vector<float> loudness;
  const auto samplesPerSubBlock = static_cast<std::int64_t>(subBlock) * step;
  for (std::size_t i = 0; i + kWindowSubBlocks <= subPowers.size(); ++i) {
    const auto from = static_cast<std::int64_t>(i) * samplesPerSubBlock;
    // Pauses would widen the spread with levels that are not performance, so windows with too few
    // active frames are left out.
    if (!mostlyActive(take, from, from + static_cast<std::int64_t>(kWindowSubBlocks) * samplesPerSubBlock)) continue;
    double sum = 0.0;
    for (std::size_t k = i; k < i + kWindowSubBlocks; ++k) sum += subPowers[k];
    const double meanPower = sum / static_cast<double>(kWindowSubBlocks);
    // The floor keeps the logarithm finite for a silent window. The constant offset, the one of
    // BS.1770 loudness, cancels in the difference of percentiles.
    loudness.push_back(static_cast<float>(10.0 * std::log10(std::max(1e-30, meanPower)) - 0.691));
  }
  if (loudness.size() < kMinWindows) return;
  const float high = analysis::percentileTruncated(loudness, 0.9);
  const float low = analysis::percentileTruncated(loudness, 0.1);
  spread = high - low;
}

CompressorCore fitCompressor(const chain::Settings& settings, FitCompressor which, double sampleRate,
                             float threshold) noexcept {
  const bool first = which == FitCompressor::comp1;
  const float ratio = settings[first ? idx::kComp1Ratio : idx::kComp2Ratio];
  const float knee = settings[first ? idx::kComp1Knee : idx::kComp2Knee];
  const float attackMs = settings[first ? idx::kComp1Attack : idx::kComp2Attack];
  const float releaseMs = settings[first ? idx::kComp1Release : idx::kComp2Release];
  // Per-call decay of a one-pole smoother: 10 ms at 48000 Hz gives exp(-1 / 480), about 0.9979. A
  // longer time gives a value nearer 1.
  const auto coefficient = [sampleRate](double ms) {
    return static_cast<float>(std::exp(-1.0 / (ms * 0.001 * sampleRate)));
  };
  CompressorCore c;
  c.maxReduction = 0.0f;
  c.meanReduction = 0.0f;
  c.channels = 1;
  c.rmsMode = first ? 0 : 1;
  // A time constant of 1 / 200 s, or 5 ms. This is one minus the decay, the opposite form to the
  // attack and release coefficients below, so the two must not be swapped.
  c.rmsCoef = static_cast<float>(1.0 - std::exp(-200.0 / sampleRate));
  // The lower bounds, 0.05 ms here and 1 ms for the releases, keep a zero time from dividing by
  // zero.
  c.attackCoef = coefficient(std::max(static_cast<double>(attackMs), 0.05));
  c.releaseCoef = coefficient(std::max(static_cast<double>(releaseMs), 1.0));
  c.slowReleaseCoef =
      first ? c.releaseCoef : coefficient(std::max(static_cast<double>(settings[idx::kComp2SlowRelease]), 1.0));
  c.mixCoef = static_cast<float>(1.0 - std::exp(-1066.6666666666667 / sampleRate));
  c.rmsState = c.releaseState = c.attackState = c.slowReleaseState = c.slowAttackState = 0.0f;
  c.reduction = 0.0f;
  c.threshold = threshold;
  // Reduction per dB above the threshold: a ratio of 4 gives 0.75, and a ratio of 1 or less gives
  // 0, so nothing is reduced.
  c.slope = 1.0f - 1.0f / std::max(ratio, 1.0f);
  c.knee = std::max(knee, 0.0f);
  c.makeup = 0.0f;
  c.mix = 1.0f;
  // Mix and target start equal, so the blend has no distance to travel during a trial.
  c.mixTarget = 1.0f;
  return c;
}

}  // namespace zd::fit
