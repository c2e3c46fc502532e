/*
 * Builds the control grid of a take, smooths lists of values in place, and multiplies audio by a
 * dB curve. The appliers all end in one walk: the curve becomes linear gains, then come a constant
 * half hop, ramps from point to point and a tail. The grid passed in must be the one the curve was
 * made on, since its hop alone decides where each point falls. The Gaussian and the ramps can run
 * in chunks because no result depends on another; the one-pole smoothers are recursions and run
 * straight through.
 */
#include "zuzo/measure/GainCurves.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"
#include "zuzo/measure/CurvePointGains.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

constexpr std::int64_t kSmoothChunk = 2048;      // values a chunk of smoothLevels
constexpr std::int64_t kSegmentChunk = 16384;    // grid segments a chunk of a gain curve's walk

}  // namespace

CurveGrid CurveGrid::forTake(double sampleRate, std::int64_t frames) noexcept {
  CurveGrid grid;
  // 44100 Hz gives 7.35, so a hop of 7; 2000 Hz rounds to 0 and is lifted to 1 below, which keeps
  // the divisions by hop valid.
  const long hop = sampleRate > 0.0 ? std::lround(sampleRate / 6000.0) : 1;
  grid.hop = static_cast<std::int32_t>(std::max(1L, hop));
  grid.frames = std::max<std::int64_t>(frames, 0);
  // Rounds up so that a short last run still gets a point: 17 frames at hop 8 give (17 + 7) / 8 =
  // 3 points, and no frames give none.
  grid.points = (grid.frames + grid.hop - 1) / grid.hop;
  grid.rate = sampleRate / grid.hop;
  return grid;
}

void smoothLevels(std::vector<float>& values, const std::vector<float>* weights, float sigma) {
  const std::int64_t n = static_cast<std::int64_t>(values.size());
  // Written as a negated comparison so that a NaN sigma also leaves the values alone.
  if (!(sigma > 0.05f) || n < 2) return;
  // A radius wider than the list reaches nothing more, so it is capped there.
  const std::int64_t radius =
      std::min<std::int64_t>(std::max(1.0, std::ceil(3.0 * static_cast<double>(sigma))), n - 1);
  std::vector<float> kernel(static_cast<std::size_t>(radius + 1));
  const float twoSigmaSquared = 2.0f * sigma * sigma;
  for (std::int64_t d = 0; d <= radius; ++d) {
    kernel[d] = std::exp(-static_cast<float>(d * d) / twoSigmaSquared);
  }
  const std::int64_t weightCount = weights != nullptr ? static_cast<std::int64_t>(weights->size()) : 0;
  const auto weightAt = [&](std::int64_t j) { return j < weightCount ? (*weights)[j] : 1.0f; };

  std::vector<float> out(values.size());
  const auto smoothRange = [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t i = begin; i < end; ++i) {
      const std::int64_t first = std::max<std::int64_t>(0, i - radius);
      const std::int64_t last = std::min(n - 1, i + radius);
      double sum = 0.0;
      double divisor = 0.0;
      for (std::int64_t j = first; j <= last; ++j) {
        // The kernel holds one half of the symmetric bell, indexed by the distance between i and
        // j.
        const double w = static_cast<double>(kernel[j > i ? j - i : i - j]) * weightAt(j);
        sum += values[j] * w;
        divisor += w;
      }
      // Dividing by the weights actually used keeps the level at the ends, where part of the
      // kernel falls outside the list. Where the weights in reach sum to nearly nothing, the input
      // value stays.
      out[i] = divisor > 1e-12 ? static_cast<float>(sum / divisor) : values[i];
    }
  };
  // Every output stands alone, so a long list goes in fixed chunks side by side.
  if (n > kSmoothChunk) {
    forEachChunk(n, kSmoothChunk, smoothRange);
  } else {
    smoothRange(0, n);
  }
  values.swap(out);
}

void smoothCurve(std::vector<float>& curve, float timeMs, double rate) {
  if (!(timeMs > 0.0f) || !(rate > 0.0) || curve.empty()) return;
  // The share of the distance to the input covered per point: 10 ms at 6000 points per second is
  // 60 points, so alpha = 1 - exp(-1/60), about 0.0165.
  const double alpha = 1.0 - std::exp(-1.0 / (timeMs * 0.001 * rate));
  // Starting at the first value, not at 0, avoids a false fade-in at the start of the curve.
  double y = curve.front();
  for (float& x : curve) {
    y += (x - y) * alpha;
    x = static_cast<float>(y);
  }
  // The backward pass starts from the forward pass's last output, so the end has no jump either.
  y = curve.back();
  for (auto it = curve.rbegin(); it != curve.rend(); ++it) {
    y += (*it - y) * alpha;
    *it = static_cast<float>(y);
  }
}

void smoothCurves(std::vector<float>& a, float timeMsA, std::vector<float>& b, float timeMsB, double rate) {
  const bool smoothA = timeMsA > 0.0f && rate > 0.0 && !a.empty();
  const bool smoothB = timeMsB > 0.0f && rate > 0.0 && !b.empty();
  // The shared loop needs both curves active and equally long; otherwise each goes through
  // smoothCurve, which makes its own check for nothing to do.
  if (!smoothA || !smoothB || a.size() != b.size()) {
    smoothCurve(a, timeMsA, rate);
    smoothCurve(b, timeMsB, rate);
    return;
  }
  const double alphaA = 1.0 - std::exp(-1.0 / (timeMsA * 0.001 * rate));
  const double alphaB = 1.0 - std::exp(-1.0 / (timeMsB * 0.001 * rate));
  const std::size_t n = a.size();
  float* xa = a.data();
  float* xb = b.data();
  double ya = xa[0];
  double yb = xb[0];
  for (std::size_t i = 0; i < n; ++i) {
    ya += (xa[i] - ya) * alphaA;
    xa[i] = static_cast<float>(ya);
    yb += (xb[i] - yb) * alphaB;
    xb[i] = static_cast<float>(yb);
  }
  ya = xa[n - 1];
  yb = xb[n - 1];
  for (std::size_t i = n; i-- > 0;) {
    ya += (xa[i] - ya) * alphaA;
    xa[i] = static_cast<float>(ya);
    yb += (xb[i] - yb) * alphaB;
    xb[i] = static_cast<float>(yb);
  }
}

void smoothAttackRelease(std::vector<float>& curve, float attackMs, float releaseMs, double rate) {
  if (!(rate > 0.0) || curve.empty()) return;
  // The floor of 0.01 ms keeps a time of 0 from dividing by zero; at 6000 points per second the
  // factor is then about 6e-8, so practically nothing is held.
  const double release = std::exp(-1.0 / (std::max(releaseMs, 0.01f) * 0.001 * rate));
  const double attack = std::exp(-1.0 / (std::max(attackMs, 0.01f) * 0.001 * rate));
  double y = 0.0;
  for (float& x : curve) {
    // With y starting at 0 and never going below it, a negative input would come out as 0, hence
    // the rule that curves hold cut amounts.
    y = std::max(static_cast<double>(x), y * release);
    x = static_cast<float>(y);
  }
  y = 0.0;
  // Works on the released curve, so both slopes combine: with a 10 ms attack at 6000 points per
  // second, the point before a 6 dB peak is raised to at least 6 * exp(-1/60), about 5.9 dB.
  for (auto it = curve.rbegin(); it != curve.rend(); ++it) {
    y = std::max(static_cast<double>(*it), y * attack);
    *it = static_cast<float>(y);
  }
}

namespace {

// The segment walk of the curve grid, written out so that the whole-hop ramps,
// which are nearly every sample, run as one loop. Hop is a compile-time constant
// for the common rates (8 at 48 kHz, 7 at 44.1 kHz, 16 at 96 kHz), 0 for any
// other.
template <int FixedHop>
void applyCurveToChannel(const std::vector<float>& curve, const std::vector<float>& gains, std::int64_t hop,
                         bool skipUnity, float* x, std::int64_t frames) {
  if constexpr (FixedHop > 0) hop = FixedHop;
  const std::int64_t points = static_cast<std::int64_t>(curve.size());
  const float* c = curve.data();
  const float* g = gains.data();
  const float hopF = static_cast<float>(hop);
  const auto scale = [x](std::int64_t begin, std::int64_t end, float gain) {
    for (std::int64_t i = begin; i < end; ++i) x[i] *= gain;
  };
  const auto ramp = [x, hopF](std::int64_t begin, std::int64_t count, float g0, float delta) {
    float* s = x + begin;
    // The ramp stops one step short of the next point's gain, which the next segment starts with.
    // At hop 8 from 1.0 to 0.5 the gains run 1.0, 0.9375 and so on to 0.5625.
    for (std::int64_t q = 0; q < count; ++q) s[q] *= g0 + static_cast<float>(q) * delta / hopF;
  };

  // A take shorter than half a hop is covered by point 0 alone.
  const std::int64_t start = std::min(hop / 2, frames);
  if (!(skipUnity && c[0] == 0.0f)) scale(0, start, g[0]);
  // The whole segments 1 .. whole: segment j ramps from point j - 1 to point j over the hop
  // from start + (j - 1) hop. Every sample's gain stands alone, so they go in fixed chunks
  // of segments side by side.
  const std::int64_t whole = start + hop <= frames ? std::min(points - 1, (frames - start) / hop) : 0;
  forEachChunk(whole, kSegmentChunk, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t j = first + 1; j <= last; ++j) {
      // The test is on the dB values and needs both ends at 0; a segment with one end off 0 still
      // has to ramp.
      if (skipUnity && c[j - 1] == 0.0f && c[j] == 0.0f) continue;
      ramp(start + (j - 1) * hop, hop, g[j - 1], g[j] - g[j - 1]);
    }
  });
  // At hop 8, 98 frames give 13 points, start 4 and whole 11, so segment 12 ramps over the last 6
  // samples from 92 but keeps the slope of a full hop.
  const std::int64_t j = whole + 1;
  const std::int64_t end = start + whole * hop;
  if (j < points && end < frames) {  // the segment the take's end cuts short
    if (!(skipUnity && c[j - 1] == 0.0f && c[j] == 0.0f)) ramp(end, frames - end, g[j - 1], g[j] - g[j - 1]);
    return;
  }
  // Past the last point's centre there is nothing to ramp to: at hop 8, 102 frames have 12 whole
  // segments ending at 100, and the last 2 samples hold the last gain.
  if (end < frames && !(skipUnity && c[points - 1] == 0.0f)) scale(end, frames, g[points - 1]);
}

void applyCurveToChannel(const std::vector<float>& curve, const CurveGrid& grid, bool skipUnity, float* x,
                         std::int64_t frames) {
  // The walk reads point 0 unconditionally, so an empty curve must stop here.
  if (curve.empty() || frames <= 0) return;
  std::vector<float> gains;
  pointGains(curve, gains);
  switch (grid.hop) {
    case 7: applyCurveToChannel<7>(curve, gains, 7, skipUnity, x, frames); break;
    case 8: applyCurveToChannel<8>(curve, gains, 8, skipUnity, x, frames); break;
    case 16: applyCurveToChannel<16>(curve, gains, 16, skipUnity, x, frames); break;
    default: applyCurveToChannel<0>(curve, gains, grid.hop, skipUnity, x, frames); break;
  }
}

}  // namespace

void applyGainCurve(const std::vector<float>& curve, const CurveGrid& grid, int skipUnity,
                    std::vector<float>& samples) {
  applyCurveToChannel(curve, grid, skipUnity != 0, samples.data(), static_cast<std::int64_t>(samples.size()));
}

void applyGainCurveMono(const std::vector<float>& curve, const CurveGrid& grid, std::vector<float>& mono) {
  applyGainCurve(curve, grid, 1, mono);
}

void applyGainCurves(AudioBuffer& audio, std::vector<float>* mono, const std::vector<float>& curve,
                     const CurveGrid& grid) {
  if (audio.channels >= 1) applyGainCurve(curve, grid, 1, audio.left);
  if (audio.channels >= 2) applyGainCurve(curve, grid, 1, audio.right);
  if (mono != nullptr) applyGainCurveMono(curve, grid, *mono);
}

}  // namespace zd::prep
