// Block measures gated by a take's frame classes: loudness of 400 ms blocks,
// loudness spread and crest factor.
#include <algorithm>
#include <cmath>

#include "analysis/AnalyzerHelpers.hpp"
#include "analysis/AnalyzerMeasures.hpp"
#include "dsp/loudness/Loudness.hpp"

namespace zd::analysis {
namespace {

// Class tallies of one block. Sibilant frames count as voice, and voice frames are also active.
struct FrameShare {
  std::int64_t frames = 0;
  std::int64_t active = 0;
  std::int64_t voice = 0;
};

// Counts the classes of the frames whose centres fall near the block [s, e).
FrameShare shareOf(const TakeAnalysis& gating, std::int64_t s, std::int64_t e) {
  FrameShare share;
  const auto frames = static_cast<std::int64_t>(gating.frameClasses.size());
  const std::int64_t hop = gating.hop;
  // An empty share fails mostlyActive, so without classes or a valid hop no block is kept.
  if (frames == 0 || hop <= 0) return share;
  // Taking frame i to start at i hop, this rounds to the frame whose centre is nearest. With hop
  // 480 and frameLength 2048 the shift is -784, so s = 4800 gives 4016 / 480, frame 8, centred on
  // 4864.
  const std::int64_t shift = hop / 2 - gating.frameLength / 2;
  // C++ division truncates toward zero, which is the rule for the first frame.
  const std::int64_t first = std::clamp<std::int64_t>((s + shift) / hop, 0, frames - 1);
  // The last frame is inclusive, and clamping makes a block beyond the analysed frames use the
  // final one. So at least one frame is counted here.
  const std::int64_t last = std::clamp<std::int64_t>((e + shift) / hop, 0, frames - 1);
  for (std::int64_t i = first; i <= last; ++i) {
    const auto c = static_cast<FrameClass>(gating.frameClasses[static_cast<std::size_t>(i)]);
    ++share.frames;
    if (c == FrameClass::Voiced || c == FrameClass::Sibilant || c == FrameClass::Unvoiced) ++share.active;
    if (c == FrameClass::Voiced || c == FrameClass::Sibilant) ++share.voice;
  }
  return share;
}

// Shares compared in integers: "at least 70 %" holds for 7 of 10 frames.
bool mostlyActive(const FrameShare& s) { return s.frames > 0 && 10 * s.active >= 7 * s.frames; }
// True for an empty share as well, so callers test mostlyActive first.
bool halfVoice(const FrameShare& s) { return 2 * s.voice >= s.frames; }

// Widened before multiplying, so the square is not rounded to float.
double square(float x) noexcept { return static_cast<double>(x) * x; }

// The loudness of every 400 ms block (100 ms step), kept or not: a block's sum drops its
// first step's samples before it takes the next step's.
template <class Weighted>
std::vector<float> blockSeriesOf(Weighted&& kWeighted, std::int64_t count, double sampleRate) {
  std::vector<float> series;
  const auto length = static_cast<std::int64_t>(0.4 * sampleRate);
  const auto step = static_cast<std::int64_t>(0.1 * sampleRate);
  // From here on at least one whole block exists, so the loop below can push before it tests for
  // the end.
  if (length <= 0 || step <= 0 || count < length) return series;
  // At 48 kHz a block is 19200 samples and a step 4800, so 48000 samples give 28800 / 4800 + 1 = 7
  // blocks. A tail too short for a further step is dropped.
  series.reserve(static_cast<std::size_t>((count - length) / step + 1));
  double sum = 0.0;
  for (std::int64_t k = 0; k < length; ++k) sum += square(kWeighted(k));
  for (std::int64_t start = 0;;) {
    // The floor gives a silent block -300.691 instead of minus infinity.
    series.push_back(static_cast<float>(10.0 * std::log10(std::max(1e-30, sum / length)) - 0.691));
    const std::int64_t next = start + step;
    if (next + length > count) break;
    // Samples leaving the block are read a second time, so kWeighted must return the same value
    // for an index one block behind the newest.
    for (std::int64_t k = start; k < next; ++k) sum -= square(kWeighted(k));
    for (std::int64_t k = start + length; k < next + length; ++k) {
      sum += square(kWeighted(k));
    }
    // Rounding in the subtractions can leave a sum slightly below zero after loud samples give way
    // to silence.
    if (sum < 0.0) sum = 0.0;
    start = next;
  }
  return series;
}

// The blocks of the series that the gating keeps, into out (cleared first).
void keptBlocks(const std::vector<float>& series, const TakeAnalysis& gating, std::vector<float>& out, int voiceOnly,
                double sampleRate) {
  out.clear();
  const auto length = static_cast<std::int64_t>(0.4 * sampleRate);
  const auto step = static_cast<std::int64_t>(0.1 * sampleRate);
  for (std::size_t b = 0; b < series.size(); ++b) {
    // Position in the series stands for time, so the rate must be the one the series was made with
    // and no block may be missing from it.
    const std::int64_t start = static_cast<std::int64_t>(b) * step;
    const FrameShare share = shareOf(gating, start, start + length);
    // voiceOnly = 0 skips the voice test. Blocks that fail leave no gap in out, so its indices no
    // longer tell the time.
    if (mostlyActive(share) && (!voiceOnly || halfVoice(share))) out.push_back(series[b]);
  }
}

}  // namespace

void blockLoudness(const float* kWeighted, std::int64_t count, const TakeAnalysis& gating, std::vector<float>& out,
                   int voiceOnly, double sampleRate) {
  // The samples are already weighted, so they are read in place; the full series is built first
  // and then filtered.
  keptBlocks(blockSeriesOf([kWeighted](std::int64_t k) { return kWeighted[k]; }, count, sampleRate), gating, out,
             voiceOnly, sampleRate);
}

namespace {

float spreadOfBlocks(std::vector<float>& blocks) {
  // Too few blocks give no usable percentiles, so a fixed 6 LU stands in.
  if (blocks.size() < 8) return 6.0f;
  // percentileTruncated reorders its input, so the gate is taken from a copy.
  std::vector<float> scratch(blocks);
  // The gate follows the take's own level: a median of -23 drops blocks below -48, which would
  // otherwise stretch the low end.
  const float gate = percentileTruncated(scratch, 0.5) - 25.0f;
  std::vector<float> kept;
  for (float l : blocks) {
    if (l >= gate) kept.push_back(l);
  }
  // Counted again because the gate may have removed some: 8 blocks with one below the gate leave
  // 7, and the result is 6.
  if (kept.size() < 8) return 6.0f;
  // The index is truncated: with 8 blocks the high value is sorted element 6 and the low one
  // element 0. The reordering by the first call does not affect the second.
  const float high = percentileTruncated(kept, 0.9);
  const float low = percentileTruncated(kept, 0.1);
  return high - low;
}

}  // namespace

float loudnessSpread(const float* kWeighted, std::int64_t count, const TakeAnalysis& gating, double sampleRate) {
  std::vector<float> blocks;
  blockLoudness(kWeighted, count, gating, blocks, 1, sampleRate);
  return spreadOfBlocks(blocks);
}

std::vector<float> blockLoudnessSeries(const float* samples, std::int64_t count, double sampleRate) {
  const auto length = static_cast<std::int64_t>(0.4 * sampleRate);
  const auto step = static_cast<std::int64_t>(0.1 * sampleRate);
  // Tested before the stream is built, since a negative count would turn into a huge size in the
  // cast below.
  if (length <= 0 || step <= 0 || count < length) return {};
  // The stream keeps a block and a step, all the series reads back.
  KWeightedStream weighted(std::span<const float>(samples, static_cast<std::size_t>(count)), sampleRate, length + step);
  return blockSeriesOf([&weighted](std::int64_t k) { return weighted.at(k); }, count, sampleRate);
}

float loudnessSpreadOfSeries(const std::vector<float>& series, const TakeAnalysis& gating, double sampleRate) {
  std::vector<float> blocks;
  keptBlocks(series, gating, blocks, 1, sampleRate);
  return spreadOfBlocks(blocks);
}

float loudnessSpreadWeighting(const float* samples, std::int64_t count, const TakeAnalysis& gating, double sampleRate) {
  // The gating plays no part in the series, so this gives the same result as calling the two
  // halves apart.
  return loudnessSpreadOfSeries(blockLoudnessSeries(samples, count, sampleRate), gating, sampleRate);
}

std::vector<float> blockCrestSeries(const float* samples, std::int64_t count, double sampleRate) {
  std::vector<float> series;
  const auto length = static_cast<std::int64_t>(0.1 * sampleRate);
  if (length <= 0 || count < length) return series;
  series.reserve(static_cast<std::size_t>(count / length));
  // Blocks lie end to end without overlap, and a rest shorter than 100 ms is ignored.
  for (std::int64_t k = 0; (k + 1) * length <= count; ++k) {
    const std::int64_t s = k * length;
    float peak = 0.0f;
    double squares = 0.0;
    for (std::int64_t j = s; j < s + length; ++j) {
      peak = std::max(peak, std::fabs(samples[j]));
      squares += static_cast<double>(samples[j]) * samples[j];
    }
    const double rms = std::sqrt(squares / static_cast<double>(length));
    // A sine with peak 0.5 has an RMS of 0.354 and so a crest of 3 dB. Quiet blocks get a
    // placeholder rather than being skipped, so that index k still marks the block's start at k
    // length.
    series.push_back(rms > 1e-7 ? static_cast<float>(20.0 * std::log10(peak / rms)) : kNoCrest);
  }
  return series;
}

float medianCrestOfSeries(const std::vector<float>& series, const TakeAnalysis& gating, double sampleRate) {
  const auto length = static_cast<std::int64_t>(0.1 * sampleRate);
  std::vector<float> crests;
  for (std::size_t k = 0; k < series.size(); ++k) {
    const std::int64_t s = static_cast<std::int64_t>(k) * length;
    // NaN must go before the median: it has no place in an ordering, and the partial selection
    // relies on one.
    if (!mostlyActive(shareOf(gating, s, s + length)) || std::isnan(series[k])) continue;
    crests.push_back(series[k]);
  }
  if (crests.size() < 5) return 10.0f;
  return percentileTruncated(crests, 0.5);
}

float medianCrest(const float* samples, std::int64_t count, const TakeAnalysis& gating, double sampleRate) {
  return medianCrestOfSeries(blockCrestSeries(samples, count, sampleRate), gating, sampleRate);
}

}  // namespace zd::analysis
