#include "zuzo/measure/BandEnvelope.hpp"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>

#include "dsp/FastMath.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

template <int Kind>
double stageOutput(StateVariableFilter& f, double x) noexcept {
  double lp = 0.0;
  double bp = 0.0;
  f.process(x, lp, bp);
  if constexpr (Kind == kEnvelopeLow) return lp;
  if constexpr (Kind == kEnvelopeBand) return f.k * bp;
  return x - f.k * bp - lp;
}

// One chunk of a band's stage: the filter chain, the mean square per grid hop (a
// short last run by its own count) and the forward smoothing of the points the
// chunk finished. The filter is fixed at compile time so the per-sample loop has
// no branch on the kind.
template <int Kind>
void meterChunk(BandEnvelopeMeter::Band& b, const float* samples, std::int64_t begin, std::int64_t end,
                std::int64_t length, std::int64_t hop, std::int64_t points) noexcept {
  StateVariableFilter first = b.first;  // local copies keep the states in registers
  StateVariableFilter second = b.second;
  const bool cascade = b.cascade;
  double sum = b.sum;
  std::int64_t count = b.count;
  std::int64_t written = b.written;
  float* out = b.out;
  for (std::int64_t i = begin; i < end; ++i) {
    double y = samples[i];
    if constexpr (Kind != kEnvelopeNone) {
      y = stageOutput<Kind>(first, y);
      if (cascade) y = stageOutput<Kind>(second, y);
    }
    sum += y * y;
    ++count;
    if ((count == hop || i == length - 1) && written < points) {
      out[written++] = static_cast<float>(sum / static_cast<double>(count));
      sum = 0.0;
      count = 0;
    } else if (count == hop) {
      sum = 0.0;
      count = 0;
    }
  }
  b.first = first;
  b.second = second;
  b.sum = sum;
  b.count = count;
  b.written = written;

  if (!b.smooth) return;
  double level = b.smoothed == 0 && written > 0 ? out[0] : b.level;
  for (std::int64_t j = b.smoothed; j < written; ++j) {
    level += (out[j] - level) * b.alpha;
    out[j] = static_cast<float>(level);
  }
  b.level = level;
  b.smoothed = std::max(b.smoothed, written);
}

// The rest of the forward pass (points no sample reached), the backward pass and dB.
void finishBand(BandEnvelopeMeter::Band& b, std::int64_t points) noexcept {
  float* out = b.out;
  if (!b.smooth) {
    for (std::int64_t j = 0; j < points; ++j) out[j] = fastPowerToDb(out[j]);
    return;
  }
  double level = b.smoothed == 0 ? out[0] : b.level;
  for (std::int64_t j = b.smoothed; j < points; ++j) {
    level += (out[j] - level) * b.alpha;
    out[j] = static_cast<float>(level);
  }
  level = out[points - 1];
  for (std::int64_t j = points; j-- > 0;) {
    level += (out[j] - level) * b.alpha;
    out[j] = fastPowerToDb(static_cast<float>(level));
  }
}

BandEnvelopeMeter::Band bandFor(const EnvelopeBand& band, double sampleRate, double gridRate, std::vector<float>& out,
                                std::int64_t points) {
  BandEnvelopeMeter::Band b;
  b.kind = band.kind >= kEnvelopeLow && band.kind <= kEnvelopeHigh ? band.kind : kEnvelopeNone;
  b.first.design(band.frequencyHz, sampleRate, band.q);
  b.second = b.first;
  b.cascade = band.order >= 2;
  b.smooth = band.smoothingMs > 0.0f && gridRate > 0.0;
  if (b.smooth) b.alpha = 1.0 - std::exp(-1.0 / (band.smoothingMs * 0.001 * gridRate));
  out.assign(static_cast<std::size_t>(points), 0.0f);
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
  bands_[0] = bandFor(a, sampleRate, grid.rate, outA, points_);
  if (b != nullptr && outB != nullptr) bands_[1] = bandFor(*b, sampleRate, grid.rate, *outB, points_);
  if (points_ > 0) stages_ = b != nullptr && outB != nullptr ? 2 : 1;
}

void BandEnvelopeMeter::run(int stage, const float* samples, std::int64_t begin, std::int64_t end) noexcept {
  if (stage < 0 || stage >= stages_) return;
  Band& b = bands_[stage];
  switch (b.kind) {
    case kEnvelopeLow: meterChunk<kEnvelopeLow>(b, samples, begin, end, length_, hop_, points_); break;
    case kEnvelopeBand: meterChunk<kEnvelopeBand>(b, samples, begin, end, length_, hop_, points_); break;
    case kEnvelopeHigh: meterChunk<kEnvelopeHigh>(b, samples, begin, end, length_, hop_, points_); break;
    default: meterChunk<kEnvelopeNone>(b, samples, begin, end, length_, hop_, points_); break;
  }
}

void BandEnvelopeMeter::finish() {
  if (stages_ == 2) {
    sideBySide([&] { finishBand(bands_[0], points_); }, [&] { finishBand(bands_[1], points_); });
  } else if (stages_ == 1) {
    finishBand(bands_[0], points_);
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
  const double sibilance =
      analysis.valid && analysis.sibilantFrames > 2 ? static_cast<double>(analysis.sibilanceFrequency) : 6500.0;
  const double split = 0.62 * std::min(0.4 * sampleRate, sibilance);
  return split < 2800.0 ? 2800.0 : std::min(split, 0.35 * sampleRate);
}

float measureSibilance(const analysis::TakeAnalysis& analysis, const std::vector<float>& mono,
                       const CurveGrid& grid, const VoiceTrack& track, double sampleRate) {
  if (sampleRate / 2.0 < 5000.0 || grid.points < 1) return 0.0f;
  const double split = sibilanceSplitHz(analysis, sampleRate);
  std::vector<float> band;
  std::vector<float> overall;
  bandEnvelopes(mono, grid, sampleRate, {kEnvelopeHigh, 2, split, 0.7071, 5.0f}, band,
                {kEnvelopeNone, 1, 1000.0, 0.7071, 5.0f}, overall);

  std::vector<float> sibilant;
  std::vector<float> voiced;
  const std::int64_t hop = std::max(grid.hop, 1);
  for (std::int64_t t = 0; t < track.frameCount; ++t) {
    const std::int64_t centre = std::max<std::int64_t>(t * track.hop + track.hop / 2, 0);
    const auto p = static_cast<std::size_t>(std::min(centre / hop, grid.points - 1));
    if (track.sibilant[t] && track.voiceRegion[t]) {
      sibilant.push_back(band[p]);
    } else if (track.voiced[t]) {
      voiced.push_back(overall[p]);
    }
  }
  if (sibilant.size() < 3 || voiced.size() < 10) return 0.0f;
  return percentileRounded(std::move(sibilant), 75.0f) - percentileRounded(std::move(voiced), 50.0f);
}

}  // namespace zd::prep
