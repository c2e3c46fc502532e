/*
 * Turns the take into a band-limited level curve of roughly 5 ms frames, then uses the analysis's
 * frame classes to learn how loud the voice is and the curve's low percentile as the noise floor.
 * Those two set the threshold that splits the curve into sound and pauses. Each long enough pause
 * after a loud frame can yield a tail level and, where enough points stand clear of the floor, a
 * decay time from a straight-line fit. Medians over these make the result, and input that is too
 * short or too noisy returns the defaults.
 */
#include "analysis/RoomEstimate.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/AnalyzerHelpers.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"

namespace zd::analysis {
namespace {

constexpr float kMissingFrameDb = -110.0f;
constexpr int kMinClassEntries = 8;
constexpr std::size_t kMinVoiced = 20;
constexpr std::size_t kMinFrames = 40;
constexpr int kMinFitPoints = 6;

long nearest(double x) noexcept { return std::lround(x); }

// Squared output of the 300 Hz .. 4 kHz band (two high-pass and two low-pass
// sections) summed over each frame of h samples, as dB.
std::vector<float> bandFrameLevels(const float* samples, std::int64_t frames, int h, double rate) {
  BiquadCoeffs highPass;
  BiquadCoeffs lowPass;
  // The corner frequencies are held just under half the rate: at 8 kHz the low-pass moves from
  // 4000 to 3996 Hz. The sections live outside the frame loop, so their state runs on from frame
  // to frame.
  designCookbookBiquad(highPass, BiquadType::highPass, rate, std::min(0.4995 * rate, 300.0), 0.7071, 0.0);
  designCookbookBiquad(lowPass, BiquadType::lowPass, rate, std::min(0.4995 * rate, 4000.0), 0.7071, 0.0);
  BiquadSection band[4] = {{highPass}, {highPass}, {lowPass}, {lowPass}};

  std::vector<float> levels(static_cast<std::size_t>(frames));
  for (std::int64_t k = 0; k < frames; ++k) {
    // A step per sample, squared on the way, rather than a buffer run and a second pass:
    // the sum's chain then overlaps the filters'.
    double sum = 0.0;
    for (std::int64_t n = k * h; n < (k + 1) * h; ++n) {
      float x = samples[n];
      for (BiquadSection& s : band) x = static_cast<float>(s.process(x));
      sum += static_cast<double>(x) * x;
    }
    levels[static_cast<std::size_t>(k)] = static_cast<float>(10.0 * std::log10(std::max(1e-30, sum / h)));
  }
  return levels;
}

}  // namespace

RoomEstimate estimateRoom(const float* samples, std::int64_t count, const TakeAnalysis& analysis, double sampleRate) {
  const RoomEstimate none;
  const auto& classes = analysis.frameClasses;
  const auto entries = static_cast<std::int64_t>(classes.size());
  if (samples == nullptr || entries < kMinClassEntries || !(sampleRate > 0.0) ||
      count < static_cast<std::int64_t>(2.0 * sampleRate) || analysis.hop < 1) {
    return none;
  }

  const int h = static_cast<int>(std::max(8L, nearest(0.005 * sampleRate)));
  const std::int64_t frames = count / h;
  const std::vector<float> level = bandFrameLevels(samples, frames, h, sampleRate);

  std::vector<float> all;
  std::vector<float> voiced;
  const std::int64_t hop = analysis.hop;
  // Picks the analysis frame whose centre lies nearest. With length 4096 and hop 2048 the shift is
  // -1024, so sample 4800 gives 3776 / 2048 = 1, the frame centred on 4096. Negative positions at
  // the start clamp to frame 0.
  const std::int64_t shift = hop / 2 - analysis.frameLength / 2;
  for (std::int64_t k = 0; k < frames; ++k) {
    const float l = level[static_cast<std::size_t>(k)];
    // Digital silence reads as -300 dB and would drag the floor percentile far below the room's
    // real noise.
    if (l > kMissingFrameDb) all.push_back(l);
    const std::int64_t j = std::clamp<std::int64_t>((k * h + shift) / hop, 0, entries - 1);
    if (classes[static_cast<std::size_t>(j)] == classByte(FrameClass::Voiced)) voiced.push_back(l);
  }
  if (voiced.size() < kMinVoiced || all.size() < kMinFrames) return none;

  const float floorDb = percentile(all, 5.0f);
  const float voice = percentile(voiced, 50.0f);
  if (voice < floorDb + 20.0f) return none;
  const float loud = percentile(voiced, 70.0f) - 8.0f;
  const float onset = std::max(loud, floorDb + 6.0f);

  const double r = sampleRate / h;
  const std::int64_t pause = nearest(0.3 * r);
  const std::int64_t lookBack = nearest(0.15 * r);
  const std::int64_t tailDelay = nearest(0.1 * r);
  const std::int64_t tailWidth = nearest(0.04 * r);
  const std::int64_t fitEnd = nearest(0.4 * r);

  std::vector<float> tails;
  std::vector<float> decays;
  const auto at = [&](std::int64_t k) { return level[static_cast<std::size_t>(k)]; };
  std::int64_t k = 1;
  while (k < frames) {
    if (at(k) >= onset) {
      ++k;
      continue;
    }
    const std::int64_t i = k;
    std::int64_t end = i;
    while (end < frames && at(end) < onset) ++end;
    // Moves past the whole quiet run before any of the checks below can skip it, so each run is
    // handled once and the loop advances.
    k = end;
    if (end - i < pause) continue;

    std::int64_t m = -1;
    for (std::int64_t q = i - 1; q >= std::max<std::int64_t>(0, i - lookBack); --q) {
      if (at(q) >= loud) {
        m = q;
        break;
      }
    }
    // A take that opens quiet has no loud frame to start from. The second test keeps the tail and
    // fit reads inside level.
    if (m < 0 || m + fitEnd >= frames) continue;

    double power = 0.0;
    // At 48 kHz this spans frames m + 16 to m + 24, or 80 to 120 ms after the stop, averaged as
    // power rather than dB.
    const std::int64_t from = m + tailDelay - tailWidth / 2;
    const std::int64_t to = m + tailDelay + tailWidth / 2;
    for (std::int64_t q = from; q <= to; ++q) power += std::pow(10.0, at(q) / 10.0);
    const float tail = static_cast<float>(10.0 * std::log10(std::max(1e-30, power / static_cast<double>(to - from + 1))));
    if (tail > at(m) - 6.0f) continue;
    tails.push_back(tail - voice);

    double st = 0.0, stt = 0.0, sl = 0.0, stl = 0.0;
    int n = 0;
    for (std::int64_t q = m + tailWidth; q <= m + fitEnd; ++q) {
      // Points near the floor would flatten the line and make the decay look longer than it is.
      if (at(q) < floorDb + 6.0f) break;
      const double t = static_cast<double>(q - m) * h / sampleRate;
      st += t;
      stt += t * t;
      sl += at(q);
      stl += t * at(q);
      ++n;
    }
    if (n < kMinFitPoints) continue;
    const double d = n * stt - st * st;
    if (!(d > 1e-12)) continue;
    const double slope = (n * stl - st * sl) / d;
    // The slope is in dB per second, so -120 means 60 dB in 0.5 s. The limits admit decay times
    // between 0.1 and 3 s.
    if (slope > -600.0 && slope < -20.0) decays.push_back(static_cast<float>(-60.0 / slope));
  }

  RoomEstimate out;
  out.offsets = static_cast<float>(tails.size());
  if (decays.size() >= 3) {
    const float p50 = percentile(decays, 50.0f);
    out.t60 = p50;
    out.spread = (percentile(decays, 75.0f) - percentile(decays, 25.0f)) / std::max(p50, 0.05f);
  }
  // Tested apart from the decays: a stop whose fit was rejected still counts here, so tailDb can
  // be set while t60 stays 0.
  if (tails.size() >= 3) out.tailDb = percentile(tails, 50.0f);
  return out;
}

}  // namespace zd::analysis
