/*
 * Turns a mono signal into one or two level curves in dB on a coarser grid, and from two such
 * curves measures how far sibilance stands above the voice. A BandEnvelopeMeter is built, fed
 * consecutive chunks through run, then closed once with finish. Filter state, open sums and
 * smoothing levels stay in its bands and lanes between chunks, so a stage needs its chunks in
 * order. Until finish the output vectors hold linear mean squares; finish smooths them backward
 * and converts them to dB in place.
 */
#include "zuzo/measure/BandEnvelope.hpp"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>

#include "dsp/FastMath.hpp"
#include "dsp/ScalarRecursion.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

// Picks one response from a single filter step: lp, k * bp, or what is left of x without both, so
// the three add up to the input. A Kind that is neither low nor band gets the high output, which
// is why BandLane skips this call for kEnvelopeNone.
template <int Kind>
double stageOutput(StateVariableFilter& f, double x) noexcept {
  double lp = 0.0;
  double bp = 0.0;
  f.process(x, lp, bp);
  if constexpr (Kind == kEnvelopeLow) return lp;
  if constexpr (Kind == kEnvelopeBand) return f.k * bp;
  return x - f.k * bp - lp;
}

// One band's filter chain and running mean square, in registers for one chunk.
template <int Kind>
struct BandLane {
  StateVariableFilter first;
  StateVariableFilter second;
  bool cascade;
  double sum;

  explicit BandLane(const BandEnvelopeMeter::Band& b) noexcept
      : first(b.first), second(b.second), cascade(b.cascade), sum(b.sum) {}
  void add(double x) noexcept {
    double y = x;
    if constexpr (Kind != kEnvelopeNone) {
      y = stageOutput<Kind>(first, y);
      // The second filter runs on the first one's output, not on x, which makes the slope steeper.
      if (cascade) y = stageOutput<Kind>(second, y);
    }
    sum += y * y;
  }
  // Stores the state add has changed; without this the next chunk would start from the filters and
  // the sum as they were before this one.
  void keep(BandEnvelopeMeter::Band& b) const noexcept {
    b.first = first;
    b.second = second;
    b.sum = sum;
  }
};

// Stands for the missing second band of a stage with one band.
constexpr int kNoBand = -1;

// The forward pass of the smoothing over the points [from, to) the stage has done.
void smoothForward(BandEnvelopeMeter::Band& b, std::int64_t from, std::int64_t to) noexcept {
  // The empty range must leave here, before out[0] is read and level stored.
  if (!b.smooth || from >= to) return;
  float* out = b.out;
  // Starting from the first point itself avoids a ramp up from zero. With alpha 0.5, points 4, 0
  // become 4, 2; later chunks go on from the stored level.
  double level = from == 0 ? out[0] : b.level;
  for (std::int64_t j = from; j < to; ++j) {
    level += (out[j] - level) * b.alpha;
    out[j] = static_cast<float>(level);
  }
  b.level = level;
}

// smoothForward on two bands in one loop, so that their recursions overlap.
void smoothForwardPair(BandEnvelopeMeter::Band& a, BandEnvelopeMeter::Band& b, std::int64_t from,
                       std::int64_t to) noexcept {
  // The joint loop needs both bands smoothed; otherwise smoothForward decides for each band on its
  // own.
  if (!a.smooth || !b.smooth) {
    smoothForward(a, from, to);
    smoothForward(b, from, to);
    return;
  }
  if (from >= to) return;
  float* outA = a.out;
  float* outB = b.out;
  double levelA = from == 0 ? outA[0] : a.level;
  double levelB = from == 0 ? outB[0] : b.level;
  for (std::int64_t j = from; j < to; ++j) {
    levelA += (outA[j] - levelA) * a.alpha;
    outA[j] = static_cast<float>(levelA);
    levelB += (outB[j] - levelB) * b.alpha;
    outB[j] = static_cast<float>(levelB);
  }
  a.level = levelA;
  b.level = levelB;
}

// One chunk of a stage: the filter chains of its band or two bands, their mean squares
// per grid hop (a short last run by its own count) and the forward smoothing of the
// points the chunk finished. The filters are fixed at compile time so the per-sample loop
// has no branch on the kind; two bands share the loop, so their recursions overlap.
// Packing a filter's two states into one vector would put shuffles in the recursion's
// path, so that is left out here.
template <int KindA, int KindB>
ZD_SCALAR_RECURSION void meterChunk(BandEnvelopeMeter::Lanes& lanes, const float* samples, std::int64_t begin,
                                    std::int64_t end, std::int64_t length, std::int64_t hop,
                                    std::int64_t points) noexcept {
  constexpr bool kPair = KindB != kNoBand;
  constexpr int kSecond = kPair ? KindB : kEnvelopeNone;
  BandEnvelopeMeter::Band& bandA = *lanes.a;
  BandEnvelopeMeter::Band& bandB = kPair ? *lanes.b : *lanes.a;
  BandLane<KindA> a(bandA);
  BandLane<kSecond> b(bandB);
  float* outA = bandA.out;
  float* outB = bandB.out;
  // A hop may straddle chunks, so the sample count carries over along with the sums.
  std::int64_t count = lanes.count;
  std::int64_t written = lanes.written;
  const std::int64_t from = written;
  for (std::int64_t i = begin; i < end; ++i) {
    const double x = samples[i];
    a.add(x);
    if constexpr (kPair) b.add(x);
    ++count;
    // A point closes on a full hop or on the signal's last sample. With length 10 and hop 4 that
    // is after samples 3, 7 and 9, the last mean taken over 2 samples. The check on written keeps
    // the writes inside the output when the grid has fewer points.
    if ((count == hop || i == length - 1) && written < points) {
      outA[written] = static_cast<float>(a.sum / static_cast<double>(count));
      if constexpr (kPair) outB[written] = static_cast<float>(b.sum / static_cast<double>(count));
      ++written;
      a.sum = 0.0;
      if constexpr (kPair) b.sum = 0.0;
      count = 0;
    } else if (count == hop) {
      // The grid is full: nothing is written, but the sum and count still start afresh at each
      // hop.
      a.sum = 0.0;
      if constexpr (kPair) b.sum = 0.0;
      count = 0;
    }
  }
  a.keep(bandA);
  if constexpr (kPair) b.keep(bandB);
  lanes.count = count;
  lanes.written = written;
  if constexpr (kPair) {
    // Smoothing waits until the loop is over and covers just the points from this chunk, so no
    // point is smoothed forward twice.
    smoothForwardPair(bandA, bandB, from, written);
  } else {
    smoothForward(bandA, from, written);
  }
}

template <int KindA>
void meterChunkWith(BandEnvelopeMeter::Lanes& lanes, const float* samples, std::int64_t begin, std::int64_t end,
                    std::int64_t length, std::int64_t hop, std::int64_t points) noexcept {
  // Turns the run-time kind of the second band into a template argument, once per chunk instead of
  // once per sample.
  const int kindB = lanes.b != nullptr ? lanes.b->kind : kNoBand;
  switch (kindB) {
    case kNoBand: meterChunk<KindA, kNoBand>(lanes, samples, begin, end, length, hop, points); break;
    case kEnvelopeLow: meterChunk<KindA, kEnvelopeLow>(lanes, samples, begin, end, length, hop, points); break;
    case kEnvelopeBand: meterChunk<KindA, kEnvelopeBand>(lanes, samples, begin, end, length, hop, points); break;
    case kEnvelopeHigh: meterChunk<KindA, kEnvelopeHigh>(lanes, samples, begin, end, length, hop, points); break;
    default: meterChunk<KindA, kEnvelopeNone>(lanes, samples, begin, end, length, hop, points); break;
  }
}

// The rest of the forward pass (points no sample reached), the backward pass and dB.
void finishBand(BandEnvelopeMeter::Band& b, std::int64_t done, std::int64_t points) noexcept {
  float* out = b.out;
  if (!b.smooth) {
    for (std::int64_t j = 0; j < points; ++j) out[j] = fastPowerToDb(out[j]);
    return;
  }
  // Points past done still hold the zeros from bandFor, so the level decays over them.
  smoothForward(b, done, points);
  // Needs at least one point; finish returns early when there are none. The backward pass offsets
  // the lag of the forward one.
  double level = out[points - 1];
  for (std::int64_t j = points; j-- > 0;) {
    level += (out[j] - level) * b.alpha;
    // The level stays linear and only the stored value is in dB, so out[j] is always read as power
    // before it is overwritten.
    out[j] = fastPowerToDb(static_cast<float>(level));
  }
}

BandEnvelopeMeter::Band bandFor(const EnvelopeBand& band, double sampleRate, double gridRate, std::vector<float>& out,
                                std::int64_t points) {
  BandEnvelopeMeter::Band b;
  b.kind = band.kind >= kEnvelopeLow && band.kind <= kEnvelopeHigh ? band.kind : kEnvelopeNone;
  b.first.design(band.frequencyHz, sampleRate, band.q);
  b.second = b.first;
  // Two filters are the maximum: order 3 gives the same chain as order 2.
  b.cascade = band.order >= 2;
  b.smooth = band.smoothingMs > 0.0f && gridRate > 0.0;
  // One-pole coefficient for a time constant in grid points: 5 ms at 200 points a second is 1
  // point, so alpha is 1 - exp(-1), about 0.632.
  if (b.smooth) b.alpha = 1.0 - std::exp(-1.0 / (band.smoothingMs * 0.001 * gridRate));
  out.assign(static_cast<std::size_t>(points), 0.0f);
  // Taken after assign, which may reallocate. The caller must not resize or destroy the vector
  // before finish.
  b.out = out.data();
  return b;
}

}  // namespace

BandEnvelopeMeter::BandEnvelopeMeter(std::int64_t length, const CurveGrid& grid, double sampleRate,
                                     const EnvelopeBand& a, std::vector<float>& outA, const EnvelopeBand* b,
                                     std::vector<float>* outB)
    : length_(std::max<std::int64_t>(length, 0)),
      hop_(std::max(grid.hop, 1)),
      points_(std::max<std::int64_t>(grid.points, 0)) {
  // A second band counts only with both its settings and its output, and that output must be a
  // different vector from outA.
  const bool pair = b != nullptr && outB != nullptr;
  bands_[0] = bandFor(a, sampleRate, grid.rate, outA, points_);
  if (pair) bands_[1] = bandFor(*b, sampleRate, grid.rate, *outB, points_);
  // With no points stages_ keeps its initial value and no lane is set up; the outputs have already
  // been emptied.
  if (points_ == 0) return;
  lanes_[0].a = &bands_[0];
  stages_ = 1;
  if (!pair) return;
  // Two cascades are more work a sample than one loop overlaps well, so with threads to
  // spare they run as two stages; anything less runs best in one loop.
  if (bands_[0].cascade && bands_[1].cascade && severalThreadsHere()) {
    lanes_[1].a = &bands_[1];
    stages_ = 2;
  } else {
    lanes_[0].b = &bands_[1];
  }
}

// Advances one stage by the samples [begin, end), indexed from the start of the signal. Two stages
// share no band or lane, so they may run at the same time.
void BandEnvelopeMeter::run(int stage, const float* samples, std::int64_t begin, std::int64_t end) noexcept {
  if (stage < 0 || stage >= stages_) return;
  Lanes& lanes = lanes_[stage];
  switch (lanes.a->kind) {
    case kEnvelopeLow: meterChunkWith<kEnvelopeLow>(lanes, samples, begin, end, length_, hop_, points_); break;
    case kEnvelopeBand: meterChunkWith<kEnvelopeBand>(lanes, samples, begin, end, length_, hop_, points_); break;
    case kEnvelopeHigh: meterChunkWith<kEnvelopeHigh>(lanes, samples, begin, end, length_, hop_, points_); break;
    default: meterChunkWith<kEnvelopeNone>(lanes, samples, begin, end, length_, hop_, points_); break;
  }
}

// Call once, after the last chunk of all stages: a second call would treat the dB values as power.
void BandEnvelopeMeter::finish() {
  if (stages_ == 0) return;
  // Every stage has done the same points.
  const std::int64_t done = lanes_[0].written;
  if (lanes_[0].b != nullptr || stages_ == 2) {
    sideBySide([&] { finishBand(bands_[0], done, points_); }, [&] { finishBand(bands_[1], done, points_); });
  } else {
    finishBand(bands_[0], done, points_);
  }
}

namespace {

// The meter fed the whole signal, its bands side by side.
void measureWhole(const std::vector<float>& mono, BandEnvelopeMeter& meter) {
  const float* samples = mono.data();
  pipelineInChunks(static_cast<std::int64_t>(mono.size()), BandEnvelopeMeter::kChunk, meter.stages(),
                   [&](int s, std::int64_t begin, std::int64_t end) { meter.run(s, samples, begin, end); });
  meter.finish();
}

}  // namespace

void bandEnvelopes(const std::vector<float>& mono, const CurveGrid& grid, double sampleRate, const EnvelopeBand& a,
                   std::vector<float>& outA, const EnvelopeBand& b, std::vector<float>& outB) {
  BandEnvelopeMeter meter(static_cast<std::int64_t>(mono.size()), grid, sampleRate, a, outA, &b, &outB);
  measureWhole(mono, meter);
}

void bandEnvelope(const std::vector<float>& mono, const CurveGrid& grid, int kind, int order,
                  std::vector<float>& out, double sampleRate, double frequencyHz, double q, float smoothingMs) {
  BandEnvelopeMeter meter(static_cast<std::int64_t>(mono.size()), grid, sampleRate,
                          {kind, order, frequencyHz, q, smoothingMs}, out);
  measureWhole(mono, meter);
}

double sibilanceSplitHz(const analysis::TakeAnalysis& analysis, double sampleRate) {
  // Two or fewer sibilant frames are too few to rely on, so 6500 Hz stands in. At 48000 Hz that
  // gives 0.62 * 6500 = 4030 Hz.
  const double sibilance =
      analysis.valid && analysis.sibilantFrames > 2 ? static_cast<double>(analysis.sibilanceFrequency) : 6500.0;
  const double split = 0.62 * std::min(0.4 * sampleRate, sibilance);
  // The 2800 Hz floor comes first and is not held to the upper limit. At 10000 Hz, the lowest rate
  // sibilanceMeasurable accepts, that limit is 3500 Hz, still above the floor.
  return split < 2800.0 ? 2800.0 : std::min(split, 0.35 * sampleRate);
}

bool sibilanceMeasurable(const CurveGrid& grid, double sampleRate) noexcept {
  // At least one point is required because sibilanceOverVoice clamps its index to points - 1.
  return !(sampleRate / 2.0 < 5000.0) && grid.points >= 1;
}

EnvelopeBand sibilanceBand(const analysis::TakeAnalysis& analysis, double sampleRate) {
  return {kEnvelopeHigh, 2, sibilanceSplitHz(analysis, sampleRate), 0.7071, 5.0f};
}

// Unfiltered, so the frequency and q have no effect on the curve. The smoothing matches
// sibilanceBand's 5 ms, which keeps the two levels comparable.
EnvelopeBand sibilanceOverall() noexcept { return {kEnvelopeNone, 1, 1000.0, 0.7071, 5.0f}; }

float sibilanceOverVoice(const std::vector<float>& band, const std::vector<float>& overall, const CurveGrid& grid,
                         const VoiceTrack& track) {
  std::vector<float> sibilant;
  std::vector<float> voiced;
  const std::int64_t hop = std::max(grid.hop, 1);
  for (std::int64_t t = 0; t < track.frameCount; ++t) {
    // Maps the middle of a track frame to a grid point: with track hop 480 and grid hop 64, frame
    // 2 has its centre at 1200 and reads point 18.
    const std::int64_t centre = std::max<std::int64_t>(t * track.hop + track.hop / 2, 0);
    const auto p = static_cast<std::size_t>(std::min(centre / hop, grid.points - 1));
    // A frame that is both sibilant and voiced counts as sibilant only; a sibilant one outside the
    // voice region can still count as voiced.
    if (track.sibilant[t] && track.voiceRegion[t]) {
      sibilant.push_back(band[p]);
    } else if (track.voiced[t]) {
      voiced.push_back(overall[p]);
    }
  }
  // Too few frames of either sort give 0, the same value as equal levels.
  if (sibilant.size() < 3 || voiced.size() < 10) return 0.0f;
  // A difference in dB: a sibilant level of -20 over a voiced median of -26 gives 6.
  return percentileRounded(std::move(sibilant), 75.0f) - percentileRounded(std::move(voiced), 50.0f);
}

float measureSibilance(const analysis::TakeAnalysis& analysis, const std::vector<float>& mono,
                       const CurveGrid& grid, const VoiceTrack& track, double sampleRate) {
  // Must come before the measurement, since an empty grid would leave no point to read.
  if (!sibilanceMeasurable(grid, sampleRate)) return 0.0f;
  std::vector<float> band;
  std::vector<float> overall;
  bandEnvelopes(mono, grid, sampleRate, sibilanceBand(analysis, sampleRate), band, sibilanceOverall(), overall);
  return sibilanceOverVoice(band, overall, grid, track);
}

}  // namespace zd::prep
