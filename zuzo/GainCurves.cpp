/*
 * Shapes gain curves, given in dB at points spaced one hop apart, and applies them to samples in
 * place. CurveGrid fixes the spacing, and the smoothing functions rework a list of point values
 * without changing its length. To apply a curve, its dB values become linear gains once, then
 * every stretch between neighbouring points is a straight ramp. The full-band path multiplies the
 * samples directly; the band path runs them through a state variable filter and reweights its
 * parts. A curve must be applied with the hop it was built for, since the points carry no
 * positions.
 */
#include "zuzo/GainCurves.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd::prep {

// Aims at about 6000 points a second with a whole number of samples between them: 48000 Hz gives
// hop 8, 44100 Hz gives 7.35, rounded to 7, so the true rate is 6300. Callers of the smoothers
// need that true rate.
CurveGrid CurveGrid::forTake(double sampleRate, std::int64_t frames) noexcept {
  CurveGrid grid;
  const long hop = sampleRate > 0.0 ? std::lround(sampleRate / 6000.0) : 1;
  grid.hop = static_cast<std::int32_t>(std::max(1L, hop));
  grid.frames = std::max<std::int64_t>(frames, 0);
  // Rounds up so a partial last hop still gets a point: 100 frames at hop 8 make 13. Zero frames
  // make none.
  grid.points = (grid.frames + grid.hop - 1) / grid.hop;
  grid.rate = sampleRate / grid.hop;
  return grid;
}

// Gaussian average over neighbours, sigma counted in points. Weights missing beyond the end of the
// weight list count as 1. The negated test also turns away a NaN sigma.
void smoothLevels(std::vector<float>& values, const std::vector<float>* weights, float sigma) {
  const std::int64_t n = static_cast<std::int64_t>(values.size());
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

  // Results go to a second list because later points still need the unsmoothed neighbours.
  std::vector<float> out(values.size());
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t first = std::max<std::int64_t>(0, i - radius);
    const std::int64_t last = std::min(n - 1, i + radius);
    double sum = 0.0;
    double divisor = 0.0;
    for (std::int64_t j = first; j <= last; ++j) {
      const double w = static_cast<double>(kernel[j > i ? j - i : i - j]) * weightAt(j);
      sum += values[j] * w;
      // Dividing by the weight actually reached keeps the ends from sagging where the kernel is
      // cut off.
      divisor += w;
    }
    // With practically no weight in reach the point keeps its own value instead of dividing by
    // zero.
    out[i] = divisor > 1e-12 ? static_cast<float>(sum / divisor) : values[i];
  }
  values.swap(out);
}

// One-pole smoothing run forwards and then backwards, so the lag of the first pass is offset by
// the second. At 10 ms and 6000 points a second the time constant is 60 points and alpha about
// 0.0165.
void smoothCurve(std::vector<float>& curve, float timeMs, double rate) {
  if (!(timeMs > 0.0f) || !(rate > 0.0) || curve.empty()) return;
  const double alpha = 1.0 - std::exp(-1.0 / (timeMs * 0.001 * rate));
  // Starting at the end value rather than zero avoids a false fade at the edge; the backward pass
  // does the same.
  double y = curve.front();
  for (float& x : curve) {
    y += (x - y) * alpha;
    x = static_cast<float>(y);
  }
  y = curve.back();
  for (auto it = curve.rbegin(); it != curve.rend(); ++it) {
    y += (*it - y) * alpha;
    *it = static_cast<float>(y);
  }
}

// Holds peaks and lets them decay exponentially on both sides: the forward pass shapes the fall
// after a peak, the backward pass the rise before it. A peak of 6 with a 50 ms release is about
// 2.2 after 300 points at 6000 a second. Values below zero come out as 0, so the curve must hold
// amounts, not negative dB.
void smoothAttackRelease(std::vector<float>& curve, float attackMs, float releaseMs, double rate) {
  if (!(rate > 0.0) || curve.empty()) return;
  const double release = std::exp(-1.0 / (std::max(releaseMs, 0.01f) * 0.001 * rate));
  const double attack = std::exp(-1.0 / (std::max(attackMs, 0.01f) * 0.001 * rate));
  double y = 0.0;
  for (float& x : curve) {
    y = std::max(static_cast<double>(x), y * release);
    x = static_cast<float>(y);
  }
  y = 0.0;
  for (auto it = curve.rbegin(); it != curve.rend(); ++it) {
    y = std::max(static_cast<double>(*it), y * attack);
    *it = static_cast<float>(y);
  }
}

namespace {

// dB to linear gain for every point, once: the loop vectorises, and the
// appliers then only ramp between neighbours.
void pointGains(const std::vector<float>& curve, std::vector<float>& gains) {
  gains.resize(curve.size());
  const float* c = curve.data();
  float* g = gains.data();
  for (std::size_t j = 0; j < curve.size(); ++j) g[j] = fastPow2CurveOrder(c[j] * kDbToLog2);
}

// Walks the samples [0, frames) as runs of one gain law each: run(begin, end, g0,
// delta) stands for gain g0 + q * delta / hop at offset q from begin (delta is 0
// on the first half hop and the tail). 0 dB stretches are left out under skipUnity.
template <class Run>
void walkGainRuns(const std::vector<float>& curve, const std::vector<float>& gains, std::int64_t hop,
                  std::int64_t frames, bool skipUnity, Run&& run) {
  const std::int64_t points = static_cast<std::int64_t>(curve.size());
  if (points == 0 || frames <= 0) return;
  // Point j takes full effect at sample j * hop + half. With hop 8 and 22 frames, three points
  // give a flat run 0 to 4, ramps 4 to 12 and 12 to 20, and a flat tail 20 to 22.
  const std::int64_t half = hop / 2;
  std::int64_t end = std::min(half, frames);
  if (end > 0 && !(skipUnity && curve[0] == 0.0f)) run(std::int64_t{0}, end, gains[0], 0.0f);
  std::int64_t j = 1;
  for (; j < points && end < frames; ++j) {
    // A ramp cut short by the end keeps its full delta, so its slope stays the same.
    const std::int64_t next = std::min(j * hop + half, frames);
    if (!(skipUnity && curve[j - 1] == 0.0f && curve[j] == 0.0f)) run(end, next, gains[j - 1], gains[j] - gains[j - 1]);
    end = next;
  }
  // Here j is one past the last point reached, so j - 1 holds the gain to carry on.
  if (end < frames && !(skipUnity && curve[j - 1] == 0.0f)) run(end, frames, gains[j - 1], 0.0f);
}

// The same walk as walkGainRuns, written out so that the whole-hop ramps, which
// are nearly every sample, run as one loop. Hop is a compile-time constant for
// the common rates (8 at 48 kHz, 7 at 44.1 kHz, 16 at 96 kHz), 0 for any other.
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
    for (std::int64_t q = 0; q < count; ++q) s[q] *= g0 + static_cast<float>(q) * delta / hopF;
  };

  std::int64_t end = std::min(hop / 2, frames);
  if (!(skipUnity && c[0] == 0.0f)) scale(0, end, g[0]);
  std::int64_t j = 1;
  // The step of end sits in the loop header so that a skipped 0 dB segment still moves forward.
  for (; j < points && end + hop <= frames; ++j, end += hop) {
    if (skipUnity && c[j - 1] == 0.0f && c[j] == 0.0f) continue;
    ramp(end, hop, g[j - 1], g[j] - g[j - 1]);
  }
  if (j < points && end < frames) {  // the segment the take's end cuts short
    if (!(skipUnity && c[j - 1] == 0.0f && c[j] == 0.0f)) ramp(end, frames - end, g[j - 1], g[j] - g[j - 1]);
    return;
  }
  if (end < frames && !(skipUnity && c[points - 1] == 0.0f)) scale(end, frames, g[points - 1]);
}

void applyCurveToChannel(const std::vector<float>& curve, const CurveGrid& grid, bool skipUnity, float* x,
                         std::int64_t frames) {
  // The templates read the first point unchecked, so an empty curve has to stop here.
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

// Splits each sample into low, band and high parts that add up to the input, then scales them by
// Kind. The bell changes only the band part. A shelf gives the band the square root of the gain,
// half its dB, between the untouched side and the fully changed one.
template <int Kind>
void applyBandRuns(const std::vector<float>& curve, const CurveGrid& grid, bool skipUnity, BandGainContext& c) {
  std::vector<float> gains;
  pointGains(curve, gains);
  StateVariableFilter f = c.filter;  // a local copy keeps the states in registers
  const double k = f.k;
  const float hop = static_cast<float>(grid.hop);
  float* x = c.samples;
  walkGainRuns(curve, gains, grid.hop, c.frames, skipUnity,
               [&](std::int64_t begin, std::int64_t end, float g0, float delta) {
    for (std::int64_t i = begin; i < end; ++i) {
      const float gain = g0 + static_cast<float>(i - begin) * delta / hop;
      const double in = x[i];
      double lp;
      double bp;
      f.process(in, lp, bp);
      // Tested after the filter has run, so its states follow the signal through unity samples
      // too. Runs left out under skipUnity do not feed the filter at all.
      if (gain == 1.0f) continue;
      const double g = gain;
      const double band = k * bp;
      const double hp = in - band - lp;
      double out;
      if constexpr (Kind == kBandBell) {
        out = in + (g - 1.0) * band;
      } else if constexpr (Kind == kBandHigh) {
        out = lp + std::sqrt(g) * band + g * hp;
      } else {
        out = hp + std::sqrt(g) * band + g * lp;
      }
      x[i] = static_cast<float>(out);
    }
  });
  // Hands the states back so that a following call can continue from them.
  c.filter = f;
}

}  // namespace

void applyGainCurve(const std::vector<float>& curve, const CurveGrid& grid, int skipUnity,
                    std::vector<float>& samples) {
  applyCurveToChannel(curve, grid, skipUnity != 0, samples.data(), static_cast<std::int64_t>(samples.size()));
}

void applyGainCurveMono(const std::vector<float>& curve, const CurveGrid& grid, std::vector<float>& mono) {
  applyGainCurve(curve, grid, 1, mono);
}

// The mono signal, when given, gets the same curve as the channels, so its levels stay in step
// with them.
void applyGainCurves(AudioBuffer& audio, std::vector<float>* mono, const std::vector<float>& curve,
                     const CurveGrid& grid) {
  if (audio.channels >= 1) applyGainCurve(curve, grid, 1, audio.left);
  if (audio.channels >= 2) applyGainCurve(curve, grid, 1, audio.right);
  if (mono != nullptr) applyGainCurveMono(curve, grid, *mono);
}

void StateVariableFilter::design(double frequencyHz, double sampleRate, double q) noexcept {
  constexpr double kPi = 3.14159265358979323846;
  // The frequency is held between 5 Hz and 0.49 of the rate, 23520 Hz at 48000, because the
  // tangent runs off to infinity at half the rate. The sample rate must be above zero.
  const double g = frequencyHz < 5.0 ? std::tan(5.0 * kPi / sampleRate)
                                     : std::tan(kPi * std::min(frequencyHz, 0.49 * sampleRate) / sampleRate);
  k = 1.0 / std::max(q, 0.05);
  a1 = 1.0 / (1.0 + g * (g + k));
  a2 = g * a1;
  a3 = g * a2;
  reset();
}

void applyBandGainCurve(const std::vector<float>& curve, const CurveGrid& grid, int skipUnity,
                        BandGainContext& context) {
  if (context.samples == nullptr) return;
  const bool skip = skipUnity != 0;
  switch (context.kind) {
    case kBandBell: applyBandRuns<kBandBell>(curve, grid, skip, context); break;
    case kBandHigh: applyBandRuns<kBandHigh>(curve, grid, skip, context); break;
    case kBandLow: applyBandRuns<kBandLow>(curve, grid, skip, context); break;
    default: break;
  }
}

// Shares the dB curve among equal passes, whose gains multiply: -12 dB in 3 passes is -4 dB each.
// Both channels use one filter design.
void applyBandGain(AudioBuffer& audio, const std::vector<float>& curve, const CurveGrid& grid, int kind,
                   int passes, double frequencyHz, double q) {
  if (audio.channels < 1 || passes < 1) return;
  std::vector<float> perPass(curve.size());
  for (std::size_t j = 0; j < curve.size(); ++j) {
    const float v = curve[j] / static_cast<float>(passes);
    // Tiny shares become exactly 0 dB: 0.03 dB over 4 passes is 0.0075 and is dropped.
    perPass[j] = std::fabs(v) < 0.01f ? 0.0f : v;
  }
  BandGainContext context;
  context.filter.design(frequencyHz, audio.sampleRate, q);
  context.kind = kind;
  for (int channel = 0; channel < std::min(audio.channels, 2); ++channel) {
    std::vector<float>& samples = channel == 0 ? audio.left : audio.right;
    context.samples = samples.data();
    context.frames = static_cast<std::int64_t>(samples.size());
    for (int pass = 0; pass < passes; ++pass) {
      // Clears the states so no pass or channel starts with the tail of the one before.
      context.filter.reset();
      // Unity stretches are not skipped here, since the filter must hear every sample to have
      // correct states when the gain moves again.
      applyBandGainCurve(perPass, grid, 0, context);
    }
  }
}

}  // namespace zd::prep
