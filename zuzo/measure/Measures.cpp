#include "zuzo/measure/Measures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

#include "dsp/FastMath.hpp"
#include "dsp/filters/Halfband.hpp"
#include "dsp/loudness/KWeighting.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

void mixToMono(const AudioBuffer& audio, std::vector<float>& out) {
  const int channels = usableChannels(audio);
  if (channels == 0) {
    out.clear();
    return;
  }
  const std::size_t frames = audio.left.size();
  if (channels == 1) {
    out.assign(audio.left.begin(), audio.left.end());
    return;
  }
  out.resize(frames);
  const float* l = audio.left.data();
  const float* r = audio.right.data();
  float* o = out.data();
  for (std::size_t i = 0; i < frames; ++i) o[i] = (l[i] + r[i]) * 0.5f;
}

namespace {

float largestMagnitude(const float* x, std::size_t n) noexcept {
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = std::fabs(x[i]);
    peak = peak < a ? a : peak;  // a NaN never wins
  }
  return peak;
}

// Samples a chunk of the sample peak; the largest of the chunks' is the largest of all.
constexpr std::int64_t kPeakChunk = 1 << 18;

float largestMagnitudeInChunks(const float* x, std::size_t n) {
  const auto count = static_cast<std::int64_t>(n);
  std::vector<float> peaks(static_cast<std::size_t>((count + kPeakChunk - 1) / kPeakChunk), 0.0f);
  forEachChunk(count, kPeakChunk, [&](std::int64_t begin, std::int64_t end) {
    peaks[static_cast<std::size_t>(begin / kPeakChunk)] =
        largestMagnitude(x + begin, static_cast<std::size_t>(end - begin));
  });
  return largestMagnitude(peaks.data(), peaks.size());
}

float samplePeak(const AudioBuffer& audio) {
  const int channels = usableChannels(audio);
  const std::size_t frames = audio.left.size();
  float peak = channels > 0 ? largestMagnitudeInChunks(audio.left.data(), frames) : 0.0f;
  if (channels > 1) peak = std::max(peak, largestMagnitudeInChunks(audio.right.data(), frames));
  return peak;
}

}  // namespace

float samplePeakDb(const AudioBuffer& audio) {
  return static_cast<float>(amplitudeToDb(samplePeak(audio)));
}

namespace {

// Samples within 3 dB of the sample peak start a region that is oversampled.
constexpr float kRegionThreshold = 0.7071f;
// A region ends after this many quiet samples in a row ...
constexpr std::int64_t kRegionQuietEnd = 160;
// ... and is widened by this many on each side, which covers the 4x chain's delay.
constexpr std::int64_t kRegionMargin = 80;
// Regions one task oversamples.
constexpr std::int64_t kRegionsAChunk = 16;

// The first of x[from, frames) at or above the threshold (frames when none is): blocks
// whose largest magnitude stays under it are passed over whole.
std::int64_t nextLoud(const float* x, std::int64_t from, std::int64_t frames, float threshold) noexcept {
  constexpr std::int64_t kBlock = 64;
  std::int64_t at = from;
  while (at + kBlock <= frames && largestMagnitude(x + at, kBlock) < threshold) at += kBlock;
  while (at < frames && !(std::fabs(x[at]) >= threshold)) ++at;
  return at;
}

// The largest magnitude of x[begin, end) at four times the rate, through two
// freshly cleared 2x stages, a chunk at a time.
float oversampledPeak(const float* x, std::int64_t begin, std::int64_t end, Upsampler2x& up1, Upsampler2x& up2) {
  constexpr int kChunk = 256;
  up1.reset();
  up2.reset();
  float twice[2 * kChunk];
  float fourTimes[4 * kChunk];
  float peak = 0.0f;
  for (std::int64_t at = begin; at < end; at += kChunk) {
    const int n = static_cast<int>(std::min<std::int64_t>(kChunk, end - at));
    up1.process(x + at, twice, n);
    up2.process(twice, fourTimes, 2 * n);
    for (int i = 0; i < 4 * n; ++i) peak = std::max(peak, std::fabs(fourTimes[i]));
  }
  return peak;
}

}  // namespace

float truePeakDb(const AudioBuffer& audio) {
  const int channels = usableChannels(audio);
  // The sample peak, as its dB value gives it back.
  const float samplePeakGain = static_cast<float>(dbToGain(samplePeakDb(audio)));
  const float threshold = kRegionThreshold * samplePeakGain;
  const std::int64_t frames = static_cast<std::int64_t>(audio.left.size());
  // The regions are found in one pass and oversampled side by side: each starts from
  // cleared stages, and the largest of their peaks is the same in any order.
  struct Region {
    const float* x;
    std::int64_t begin;
    std::int64_t end;
  };
  std::vector<Region> regions;
  for (int c = 0; c < channels; ++c) {
    const float* x = c == 0 ? audio.left.data() : audio.right.data();
    std::int64_t pos = 0;
    while (pos < frames) {
      const std::int64_t start = nextLoud(x, pos, frames, threshold);
      if (start == frames) break;
      std::int64_t last = start;
      for (std::int64_t j = start + 1; j < frames && j < last + kRegionQuietEnd; ++j) {
        if (std::fabs(x[j]) >= threshold) last = j;
      }
      const std::int64_t begin = std::max<std::int64_t>(start - kRegionMargin, 0);
      const std::int64_t end = std::min(last + kRegionMargin, frames);
      regions.push_back({x, begin, end});
      pos = end;
    }
  }
  std::vector<float> peaks(regions.size(), 0.0f);
  forEachChunk(static_cast<std::int64_t>(regions.size()), kRegionsAChunk, [&](std::int64_t first, std::int64_t last) {
    Upsampler2x up1;
    Upsampler2x up2;
    for (auto r = static_cast<std::size_t>(first); r < static_cast<std::size_t>(last); ++r) {
      peaks[r] = oversampledPeak(regions[r].x, regions[r].begin, regions[r].end, up1, up2);
    }
  });
  float peak = samplePeakGain;
  for (const float p : peaks) peak = std::max(peak, p);
  return static_cast<float>(amplitudeToDb(peak));
}

namespace {

// Blocks a chunk of blockLevelsOf when its samples may be read side by side.
constexpr std::int64_t kBlocksAChunk = 2048;

// blockLevelsDb over `length` samples, each read as sampleAt(i): in order, or, with
// inChunks, in fixed chunks of blocks side by side (every block stands alone).
template <class SampleAt>
void blockLevelsOf(std::int64_t length, int blockSize, std::vector<float>& levels, SampleAt sampleAt, bool inChunks) {
  const std::int64_t block = std::max(blockSize, 1);
  const std::int64_t n = (length + block - 1) / block;
  levels.assign(static_cast<std::size_t>(n), 0.0f);
  if (n == 0) return;
  const auto forBlocks = [&](auto&& work) {
    if (inChunks) {
      forEachChunk(n, kBlocksAChunk, work);
    } else {
      work(std::int64_t{0}, n);
    }
  };

  std::vector<double> meanSquares(static_cast<std::size_t>(n));
  forBlocks([&](std::int64_t from, std::int64_t to) {
    for (std::int64_t b = from; b < to; ++b) {
      const std::int64_t begin = b * block;
      const std::int64_t end = std::min(begin + block, length);
      double sum = 0.0;
      for (std::int64_t i = begin; i < end; ++i) {
        const float x = sampleAt(i);
        sum += static_cast<double>(x) * x;
      }
      meanSquares[b] = sum / static_cast<double>(end - begin);
    }
  });
  forBlocks([&](std::int64_t from, std::int64_t to) {
    for (std::int64_t b = from; b < to; ++b) {
      const std::int64_t first = std::max<std::int64_t>(b - 1, 0);
      const std::int64_t last = std::min(b + 1, n - 1);
      double sum = 0.0;
      for (std::int64_t j = first; j <= last; ++j) sum += meanSquares[j];
      levels[b] = static_cast<float>(powerToDb(sum / static_cast<double>(last - first + 1)));
    }
  });
}

}  // namespace

void blockLevelsDb(const std::vector<float>& samples, int blockSize, std::vector<float>& levels) {
  const float* x = samples.data();
  blockLevelsOf(static_cast<std::int64_t>(samples.size()), blockSize, levels, [x](std::int64_t i) { return x[i]; }, true);
}

bool blockLevelsOfPieces(std::int64_t length, int blockSize, std::vector<float>& levels,
                         const std::function<bool(std::int64_t, std::int64_t, float*)>& read) {
  constexpr std::int64_t kPiece = 1 << 16;
  std::vector<float> piece(static_cast<std::size_t>(std::clamp<std::int64_t>(length, 0, kPiece)));
  std::int64_t first = 0;
  std::int64_t held = 0;  // samples first .. first + held - 1 are in piece
  bool readAll = true;
  blockLevelsOf(length, blockSize, levels, [&](std::int64_t i) {
    if (i >= first + held) {
      first = i;
      held = std::min(kPiece, length - i);
      if (readAll && !read(first, held, piece.data())) readAll = false;
      if (!readAll) std::fill(piece.begin(), piece.end(), 0.0f);
    }
    return piece[static_cast<std::size_t>(i - first)];
  }, false);
  return readAll;
}

void monoBlockLevelsDb(const AudioBuffer& audio, int blockSize, std::vector<float>& levels) {
  const int channels = usableChannels(audio);
  const auto frames = static_cast<std::int64_t>(channels > 0 ? audio.left.size() : 0);
  const float* l = audio.left.data();
  if (channels < 2) {
    blockLevelsOf(frames, blockSize, levels, [l](std::int64_t i) { return l[i]; }, true);
    return;
  }
  const float* r = audio.right.data();
  // The same float mix as mixToMono, sample by sample.
  blockLevelsOf(frames, blockSize, levels, [l, r](std::int64_t i) { return (l[i] + r[i]) * 0.5f; }, true);
}

std::vector<float> levelsAbove(const std::vector<float>& levels, float floorDb) {
  std::vector<float> kept;
  kept.reserve(levels.size());
  for (const float v : levels) {
    if (v > floorDb) kept.push_back(v);
  }
  return kept;
}

float loudestLevel(std::vector<float> levels) {
  if (levels.empty()) return -120.0f;
  const std::int64_t n = static_cast<std::int64_t>(levels.size());
  std::int64_t k = static_cast<std::int64_t>(std::floor(0.05 * static_cast<double>(n - 1) + 0.5));
  k = std::min({k, n - 1, std::int64_t{300}});
  const auto nth = levels.begin() + k;
  std::nth_element(levels.begin(), nth, levels.end(), std::greater<float>());
  return *nth;
}

namespace {

// Power of the -70 LUFS absolute gate.
constexpr double kAbsoluteGatePower = 1.1724653045822981e-7;

using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

// The K-weighted square sum of every whole 100 ms sub-block of both channels, added
// into sums: the channels in the two lanes of one vector, each lane doing exactly
// what MonoLoudnessMeter does for one channel; the left sum goes into sums before
// the right one, as two passes would add them.
void addWeightedSubBlockSumsStereo(const float* l, const float* r, double sampleRate, std::int64_t n,
                                   std::vector<double>& sums) {
  KWeighting k;
  k.prepare(sampleRate);
  const BiquadCoeffs& c1 = k.shelf.coeffs;
  const BiquadCoeffs& c2 = k.highPass.coeffs;
  // The vector conversions, not lane-by-lane casts: GCC 12 folds a double cast
  // to float and back inside a vector constructor away.
  const auto toFloat = [](Double2 v) { return __builtin_convertvector(__builtin_convertvector(v, Float2), Double2); };
  Double2 z11 = {0.0, 0.0}, z12 = {0.0, 0.0}, z21 = {0.0, 0.0}, z22 = {0.0, 0.0};
  const std::int64_t blocks = static_cast<std::int64_t>(sums.size());
  for (std::int64_t j = 0; j < blocks; ++j) {
    Double2 sum = {0.0, 0.0};
    for (std::int64_t i = j * n; i < (j + 1) * n; ++i) {
      const Double2 x = {l[i], r[i]};
      const Double2 y1 = c1.b0 * x + z11;
      z11 = c1.b1 * x - c1.a1 * y1 + z12;
      z12 = c1.b2 * x - c1.a2 * y1;
      const Double2 s = toFloat(y1);
      const Double2 y2 = c2.b0 * s + z21;
      z21 = c2.b1 * s - c2.a1 * y2 + z22;
      z22 = c2.b2 * s - c2.a2 * y2;
      const Double2 y = toFloat(y2);
      sum += y * y;
    }
    sums[j] += sum[0];
    sums[j] += sum[1];
  }
}

}  // namespace

namespace {

constexpr float kSilent = -70.0f;

// Samples of a 100 ms sub-block at the rate.
std::int64_t subBlockLength(double sampleRate) noexcept {
  return std::max<std::int64_t>(1, std::llround(0.1 * sampleRate));
}

// The gated loudness of the K-weighted square sums of the n-sample sub-blocks, as if
// amplified by gainDb.
float gatedLoudness(std::vector<double> z, std::int64_t n, float gainDb) {
  const auto subBlocks = static_cast<std::int64_t>(z.size());
  if (subBlocks == 0) return kSilent;
  for (double& v : z) v /= static_cast<double>(n);
  if (gainDb != 0.0f) {
    const double g = std::pow(10.0, static_cast<double>(gainDb) / 10.0);
    for (double& v : z) v *= g;
  }

  // 400 ms gating blocks with a 100 ms hop; a take under 400 ms is one block.
  std::vector<double> blocks;
  if (subBlocks < 4) {
    double sum = 0.0;
    for (double v : z) sum += v;
    blocks.push_back(sum / static_cast<double>(subBlocks));
  } else {
    blocks.resize(static_cast<std::size_t>(subBlocks - 3));
    for (std::size_t b = 0; b < blocks.size(); ++b) blocks[b] = (z[b] + z[b + 1] + z[b + 2] + z[b + 3]) / 4.0;
  }

  double sum = 0.0;
  std::int64_t count = 0;
  for (double p : blocks) {
    if (p > kAbsoluteGatePower) {
      sum += p;
      ++count;
    }
  }
  if (count == 0) return kSilent;
  const double relativeGate = 0.1 * (sum / static_cast<double>(count));
  sum = 0.0;
  count = 0;
  for (double p : blocks) {
    if (p > kAbsoluteGatePower && p > relativeGate) {
      sum += p;
      ++count;
    }
  }
  if (count == 0) return kSilent;
  return static_cast<float>(10.0 * std::log10(sum / static_cast<double>(count)) - 0.691);
}

}  // namespace

float integratedLoudness(const AudioBuffer& audio, float gainDb) {
  const int channels = usableChannels(audio);
  const std::int64_t n = subBlockLength(audio.sampleRate);
  const std::int64_t subBlocks = channels > 0 ? static_cast<std::int64_t>(audio.left.size()) / n : 0;
  if (subBlocks == 0) return kSilent;

  if (channels == 2) {
    std::vector<double> z(static_cast<std::size_t>(subBlocks), 0.0);
    addWeightedSubBlockSumsStereo(audio.left.data(), audio.right.data(), audio.sampleRate, n, z);
    return gatedLoudness(std::move(z), n, gainDb);
  }
  MonoLoudnessMeter meter(audio.sampleRate, static_cast<std::int64_t>(audio.left.size()));
  meter.add(audio.left.data(), static_cast<std::int64_t>(audio.left.size()));
  return meter.loudness(gainDb);
}

MonoLoudnessMeter::MonoLoudnessMeter(double sampleRate, std::int64_t frames)
    : subBlock_(subBlockLength(sampleRate)),
      sums_(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0) / subBlockLength(sampleRate)), 0.0) {
  weighting_.prepare(sampleRate);
}

void MonoLoudnessMeter::add(const float* x, std::int64_t count) noexcept {
  // Each whole sub-block's sum from its first sample on; the samples after the last whole
  // one are not weighed.
  std::int64_t i = 0;
  while (i < count && filled_ < sums_.size()) {
    const std::int64_t run = std::min(count - i, subBlock_ - inSubBlock_);
    double sum = sum_;
    for (std::int64_t k = i; k < i + run; ++k) {
      const float y = weighting_.process(x[k]);
      sum += static_cast<double>(y) * y;
    }
    i += run;
    inSubBlock_ += run;
    sum_ = sum;
    if (inSubBlock_ == subBlock_) {
      sums_[filled_++] += sum_;
      sum_ = 0.0;
      inSubBlock_ = 0;
    }
  }
}

float MonoLoudnessMeter::loudness(float gainDb) const { return gatedLoudness(sums_, subBlock_, gainDb); }

}  // namespace zd::prep
