#include "zuzo/measure/BandEnvelope.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dsp/FastMath.hpp"
#include "zuzo/measure/Percentile.hpp"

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

// Mean squares per grid hop; the filter is fixed at compile time so the
// per-sample loop has no branch on the kind.
template <int Kind>
void meanSquares(const std::vector<float>& mono, std::int64_t hop, std::int64_t points, bool cascade,
                 StateVariableFilter first, StateVariableFilter second, std::vector<float>& out) {
  const std::int64_t length = static_cast<std::int64_t>(mono.size());
  std::int64_t written = 0;
  double sum = 0.0;
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < length; ++i) {
    double y = mono[static_cast<std::size_t>(i)];
    if constexpr (Kind != kEnvelopeNone) {
      y = stageOutput<Kind>(first, y);
      if (cascade) y = stageOutput<Kind>(second, y);
    }
    sum += y * y;
    ++count;
    if ((count == hop || i == length - 1) && written < points) {
      out[static_cast<std::size_t>(written++)] = static_cast<float>(sum / static_cast<double>(count));
      sum = 0.0;
      count = 0;
    } else if (count == hop) {
      sum = 0.0;
      count = 0;
    }
  }
}

// One band's filter chain and running mean square inside a shared pass.
template <int Kind>
struct BandMeter {
  StateVariableFilter first;
  StateVariableFilter second;
  bool cascade = false;
  double sum = 0.0;

  void add(double x) noexcept {
    double y = x;
    if constexpr (Kind != kEnvelopeNone) {
      y = stageOutput<Kind>(first, y);
      if (cascade) y = stageOutput<Kind>(second, y);
    }
    sum += y * y;
  }
};

// meanSquares for two bands at once, with the same run and output rules.
template <int KindA, int KindB>
void meanSquaresPair(const std::vector<float>& mono, std::int64_t hop, std::int64_t points, BandMeter<KindA> a,
                     BandMeter<KindB> b, std::vector<float>& outA, std::vector<float>& outB) {
  const std::int64_t length = static_cast<std::int64_t>(mono.size());
  std::int64_t written = 0;
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < length; ++i) {
    const double x = mono[static_cast<std::size_t>(i)];
    a.add(x);
    b.add(x);
    ++count;
    if ((count == hop || i == length - 1) && written < points) {
      outA[static_cast<std::size_t>(written)] = static_cast<float>(a.sum / static_cast<double>(count));
      outB[static_cast<std::size_t>(written)] = static_cast<float>(b.sum / static_cast<double>(count));
      ++written;
      a.sum = 0.0;
      b.sum = 0.0;
      count = 0;
    } else if (count == hop) {
      a.sum = 0.0;
      b.sum = 0.0;
      count = 0;
    }
  }
}

template <int Kind>
BandMeter<Kind> meterFor(const EnvelopeBand& band, double sampleRate) {
  BandMeter<Kind> m;
  m.first.design(band.frequencyHz, sampleRate, band.q);
  m.second = m.first;
  m.cascade = band.order >= 2;
  return m;
}

template <int KindA>
void pairWithSecond(const std::vector<float>& mono, std::int64_t hop, std::int64_t points, double rate,
                    const EnvelopeBand& a, const EnvelopeBand& b, std::vector<float>& outA, std::vector<float>& outB) {
  const BandMeter<KindA> ma = meterFor<KindA>(a, rate);
  switch (b.kind) {
    case kEnvelopeLow: meanSquaresPair(mono, hop, points, ma, meterFor<kEnvelopeLow>(b, rate), outA, outB); break;
    case kEnvelopeBand: meanSquaresPair(mono, hop, points, ma, meterFor<kEnvelopeBand>(b, rate), outA, outB); break;
    case kEnvelopeHigh: meanSquaresPair(mono, hop, points, ma, meterFor<kEnvelopeHigh>(b, rate), outA, outB); break;
    default: meanSquaresPair(mono, hop, points, ma, meterFor<kEnvelopeNone>(b, rate), outA, outB); break;
  }
}

void finishEnvelope(std::vector<float>& out, float smoothingMs, double rate) {
  if (smoothingMs > 0.0f) smoothCurve(out, smoothingMs, rate);
  for (float& v : out) v = fastPowerToDb(v);
}

// finishEnvelope on both envelopes of a pair.
void finishEnvelopes(std::vector<float>& a, float smoothingMsA, std::vector<float>& b, float smoothingMsB,
                     double rate) {
  smoothCurves(a, smoothingMsA, b, smoothingMsB, rate);
  for (float& v : a) v = fastPowerToDb(v);
  for (float& v : b) v = fastPowerToDb(v);
}

}  // namespace

void bandEnvelopes(const std::vector<float>& mono, const CurveGrid& grid, double sampleRate, const EnvelopeBand& a,
                   std::vector<float>& outA, const EnvelopeBand& b, std::vector<float>& outB) {
  const std::int64_t points = std::max<std::int64_t>(grid.points, 0);
  outA.assign(static_cast<std::size_t>(points), 0.0f);
  outB.assign(static_cast<std::size_t>(points), 0.0f);
  if (points == 0) return;
  const std::int64_t hop = std::max(grid.hop, 1);
  switch (a.kind) {
    case kEnvelopeLow: pairWithSecond<kEnvelopeLow>(mono, hop, points, sampleRate, a, b, outA, outB); break;
    case kEnvelopeBand: pairWithSecond<kEnvelopeBand>(mono, hop, points, sampleRate, a, b, outA, outB); break;
    case kEnvelopeHigh: pairWithSecond<kEnvelopeHigh>(mono, hop, points, sampleRate, a, b, outA, outB); break;
    default: pairWithSecond<kEnvelopeNone>(mono, hop, points, sampleRate, a, b, outA, outB); break;
  }
  finishEnvelopes(outA, a.smoothingMs, outB, b.smoothingMs, grid.rate);
}

void bandEnvelope(const std::vector<float>& mono, const CurveGrid& grid, int kind, int order,
                  std::vector<float>& out, double sampleRate, double frequencyHz, double q, float smoothingMs) {
  const std::int64_t points = std::max<std::int64_t>(grid.points, 0);
  out.assign(static_cast<std::size_t>(points), 0.0f);
  if (points == 0) return;

  StateVariableFilter stage;
  stage.design(frequencyHz, sampleRate, q);
  const bool cascade = order >= 2;
  const std::int64_t hop = std::max(grid.hop, 1);
  switch (kind) {
    case kEnvelopeLow: meanSquares<kEnvelopeLow>(mono, hop, points, cascade, stage, stage, out); break;
    case kEnvelopeBand: meanSquares<kEnvelopeBand>(mono, hop, points, cascade, stage, stage, out); break;
    case kEnvelopeHigh: meanSquares<kEnvelopeHigh>(mono, hop, points, cascade, stage, stage, out); break;
    default: meanSquares<kEnvelopeNone>(mono, hop, points, cascade, stage, stage, out); break;
  }

  finishEnvelope(out, smoothingMs, grid.rate);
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
