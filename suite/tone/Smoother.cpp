/*
 * Turns down the part of a stereo signal that stands out from its neighbouring bands. process runs
 * the band filters on both channels, sums their energy and subtracts from the input the share of
 * each band held in bandGain. After 16 samples updateBands turns those sums into smoothed levels,
 * works out the cuts and sets bandGainStep, so the gains arrive just as the next decision is due.
 * Both channels share one set of gains, which keeps the stereo balance. prepare has to come first,
 * since setParameters builds on the sample rate and bandCount it sets.
 */
#include "suite/tone/Smoother.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/FastMath.hpp"

namespace zd::suite {

namespace {

constexpr float kFilterK = 0.21739131f;  // Q 4.6
constexpr float kTiltPivotHz = 1500.0f;
constexpr float kKneeDb = 1.5f;          // half of the 3 dB knee
constexpr float kGateClosedDb = -78.0f;  // the level gate opens over 16 dB from here

float sCurve(float t) noexcept { return t * t * (3.0f - 2.0f * t); }

// A per-update one-pole coefficient for a time in ms; 1 for a time of 0 or less.
float updateCoeff(double ms, double rate) noexcept {
  if (ms <= 0.0) return 1.0f;
  // The divisor is the time counted in updates, not samples: 10 ms at 48000 Hz is 30 updates,
  // which gives 1 - exp(-1/30), about 0.033.
  return static_cast<float>(1.0 - std::exp(-1.0 / (ms * 0.001 * rate / Smoother::kUpdateInterval)));
}

}  // namespace

float Smoother::centre(int j) noexcept { return 200.0f * std::exp2(static_cast<float>(j) / 4.0f); }

Smoother::Smoother() noexcept {
  for (auto& channel : filters) {
    for (SvfBandPass& f : channel) f = SvfBandPass{0.1f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  }
}

void Smoother::prepare(double rate) noexcept {
  sampleRate = rate;
  const float limit = static_cast<float>(0.45 * rate);
  // Centres rise with j, so the bands that count are always the first ones. At 32000 Hz the limit
  // is 14400 Hz and band 25 (about 15222 Hz) drops out, which leaves 25.
  bandCount = 0;
  for (int j = 0; j < kBands; ++j) {
    if (centre(j) < limit) ++bandCount;
  }
  for (int j = 0; j < kBands; ++j) {
    double f = std::min(static_cast<double>(centre(j)), static_cast<double>(limit));
    f = f < 5.0 ? 5.0 : std::min(f, 0.49 * rate);
    // The tangent makes up for the frequency warping of the bilinear transform, so the band peaks
    // at f itself.
    const float g = static_cast<float>(std::tan(3.14159265358979323846 * f / rate));
    const float a1 = 1.0f / (1.0f + g * (g + kFilterK));
    const float a2 = g * a1;
    const float a3 = g * a2;
    for (auto& channel : filters) channel[j] = SvfBandPass{g, kFilterK, a1, a2, a3, 0.0f, 0.0f};
  }
  fade.step = fadeStep(kFadeStep15ms, rate);
  mixCurrent = mixTarget = 1.0f;
  // Applied once per 16-sample update, so the time constant is 16 / 400 s = 40 ms at any rate. The
  // delta step below runs per sample and crosses from 0 to 1 in 10 ms.
  mixCoeff = static_cast<float>(1.0 - std::exp(-400.0 / rate));
  deltaStep = static_cast<float>(100.0 / rate);
  deltaCurrent = 0.0f;
  setParameters(ParamBlock::defaults(), false);
  reset();
}

void Smoother::setParameters(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  const float depth = block[idx::smoothDepth];
  const float sharpness = block[idx::smoothFocus];
  const float speed = block[idx::smoothSpeed];
  threshold = 5.0f - 0.06f * depth;
  slope = 0.6f + 0.004f * depth;
  // A depth of practically 0 caps the cut at 0 dB, so the bands are measured but left alone. At
  // depth 50 the threshold is 2 dB, the slope 0.8 and the cap 9.5 dB.
  maxCut = depth * 0.01f <= 0.0005f ? 0.0f : 3.0f + 0.13f * depth;
  halfWidth = 8.0f - 0.06f * sharpness;

  // Geometric interpolation: speed 0, 50 and 100 give attacks of 30, about 5.5 and 1 ms; the
  // release runs from 300 down to 20 ms.
  const double attackMs = 30.0 * std::pow(1.0 / 30.0, speed / 100.0);
  const double releaseMs = 300.0 * std::pow(1.0 / 15.0, speed / 100.0);
  attackCoeff = updateCoeff(attackMs, sampleRate);
  releaseCoeff = updateCoeff(releaseMs, sampleRate);

  const float from = block[idx::smoothLo];
  const float to = std::max(block[idx::smoothHi], 1.2f * from);
  const float tilt = block[idx::smoothTilt] / 100.0f;
  for (int j = 0; j < kBands; ++j) {
    if (j >= bandCount) {
      bandWeight[j] = 0.0f;
      continue;
    }
    const float c = centre(j);
    // Each range edge is a ramp half an octave wide: a band right at From gets 0.5, one a quarter
    // octave below gets 0 and one a quarter octave above gets 1.
    const float rise = std::clamp(2.0f * std::log2(c / from) + 0.5f, 0.0f, 1.0f);
    const float fall = std::clamp(2.0f * std::log2(to / c) + 0.5f, 0.0f, 1.0f);
    const float tiltFactor = std::clamp(1.0f + tilt * std::clamp(std::log2(c / kTiltPivotHz) / 3.0f, -1.0f, 1.0f),
                                        0.0f, 2.0f);
    bandWeight[j] = sCurve(rise) * sCurve(fall) * tiltFactor;
  }
  mixTarget = block[idx::smoothMix] / 100.0f;
  deltaOn = block.on(idx::smoothDelta);
  // Coming from fully off there is nothing audible to glide from, so mix and delta jump to their
  // targets and old filter and detector state is dropped.
  if (enabled && wasOff) {
    mixCurrent = mixTarget;
    reset();
    deltaCurrent = deltaOn ? 1.0f : 0.0f;
  }
}

void Smoother::process(AudioBlock& block, int frames) noexcept {
  if (fade.fullyOff()) return;
  const OnOffFade::Ramp ramp = fade.advance(frames);
  const float deltaTarget = deltaOn ? 1.0f : 0.0f;
  const int n = bandCount;
  for (int i = 0; i < frames; ++i) {
    if (deltaCurrent != deltaTarget) {
      deltaCurrent = deltaCurrent < deltaTarget ? std::min(deltaCurrent + deltaStep, deltaTarget)
                                                : std::max(deltaCurrent - deltaStep, deltaTarget);
    }
    const float f = ramp.at(i);
    for (int c = 0; c < 2; ++c) {
      float* samples = block.channels[c];
      const float x = samples[i];
      SvfBandPass* bank = filters[c];
      float s = 0.0f;
      for (int j = 0; j < n; ++j) {
        const float b = bank[j].step(x);
        bandEnergy[j] += b * b;
        s += b * bandGain[j];
      }
      // y is the normal output, z the removed signal alone. Mix acts on y only, and both equal the
      // input at a fade of 0.
      const float y = x - mixCurrent * f * s;
      const float z = x + f * (s - x);
      float out = y;
      if (deltaCurrent >= 1.0f) {
        out = z;
      } else if (deltaCurrent > 0.0f) {
        out = y + deltaCurrent * (z - y);
      }
      samples[i] = out;
    }
    // Once per frame, after both channels, so that they use the same gains and 16 steps cover
    // exactly the distance updateBands divided by 16.
    for (int j = 0; j < n; ++j) bandGain[j] += bandGainStep[j];
    if (++sampleCounter > kUpdateInterval - 1) updateBands();
  }
}

float Smoother::cutForExcess(float excessDb) const noexcept {
  const float x = excessDb - threshold;
  float soft;
  if (x <= -kKneeDb) {
    soft = 0.0f;
  } else if (x >= kKneeDb) {
    soft = x;
  } else {
    // The parabola meets both straight parts: 0 dB at -1.5, 0.375 dB at 0 and 1.5 dB at +1.5.
    soft = (x + kKneeDb) * (x + kKneeDb) / (4.0f * kKneeDb);
  }
  return std::min(soft * slope, maxCut);
}

void Smoother::updateBands() noexcept {
  sampleCounter = 0;
  if (mixCurrent != mixTarget) {
    if (std::fabs(mixTarget - mixCurrent) > 1e-4f) {
      mixCurrent += (mixTarget - mixCurrent) * mixCoeff;
    } else {
      mixCurrent = mixTarget;
    }
  }
  const int n = bandCount;
  float levelDb[kBands];
  for (int j = 0; j < n; ++j) {
    const float p = bandEnergy[j] / 32.0f;  // 16 samples of both channels
    bandEnergy[j] = 0.0f;
    bandLevel[j] += (p - bandLevel[j]) * (p > bandLevel[j] ? attackCoeff : releaseCoeff);
    levelDb[j] = kLog2ToPowerDb * fastLog2(bandLevel[j] + 1e-30f);
  }
  for (int j = 0; j < n; ++j) {
    // The neighbourhood stays symmetric, so it shrinks near the ends. Band 3 of 26 reaches at most
    // 3 bands each way, and the first and last band have no pair and are never cut.
    const float reach = std::min(static_cast<float>(std::min(j, n - 1 - j)), halfWidth);
    const int pairs = static_cast<int>(reach);
    float excess = 0.0f;
    if (pairs >= 1) {
      // Triangular neighbour weights, the nearest pair halved so a narrow peak's own skirt
      // counts less toward the mean it is compared with.
      float sum = 0.0f;
      float weights = 0.0f;
      for (int d = 1; d <= pairs; ++d) {
        const float triangle = 1.0f - static_cast<float>(d) / (reach + 1.0f);
        const float w = d == 1 ? 0.5f * triangle : triangle;
        sum += w * (levelDb[j - d] + levelDb[j + d]);
        weights += 2.0f * w;
      }
      if (weights > 0.0f) excess = levelDb[j] - sum / weights;
    }
    float cut = pairs >= 1 ? cutForExcess(excess) : 0.0f;
    // Half open at -70 dB and fully open from -62 dB, so near silence does not cause cuts.
    const float t = std::clamp((levelDb[j] - kGateClosedDb) / 16.0f, 0.0f, 1.0f);
    cut = cut * sCurve(t) * bandWeight[j];
    const float lin = fastPow2(-kDbToLog2 * cut);
    // bandGain holds the share to subtract, not the gain to keep: a lin of 0.7 aims at 0.3.
    bandGainStep[j] = ((1.0f - lin) - bandGain[j]) / static_cast<float>(kUpdateInterval);
  }
}

void Smoother::reset() noexcept {
  for (auto& channel : filters) {
    for (SvfBandPass& f : channel) f.clear();
  }
  sampleCounter = 0;
  std::fill(std::begin(bandEnergy), std::end(bandEnergy), 0.0f);
  std::fill(std::begin(bandLevel), std::end(bandLevel), 0.0f);
  std::fill(std::begin(bandGain), std::end(bandGain), 0.0f);
  std::fill(std::begin(bandGainStep), std::end(bandGainStep), 0.0f);
}

}  // namespace zd::suite
