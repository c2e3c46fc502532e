#include "chain/front/PlosiveGuard.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/FastMath.hpp"

namespace zd::chain {
namespace {

// Cookbook low-pass at a corner with alpha = sin w * alphaPerSine (1 / 2Q).
BiquadCoeffs lowPass(double sampleRate, double hz, double alphaPerSine) noexcept {
  const double w = 2.0 * std::numbers::pi * std::min(hz, 0.4995 * sampleRate) / sampleRate;
  const double c = std::cos(w);
  const double alpha = std::sin(w) * alphaPerSine;
  const double a0 = 1.0 + alpha;
  const double b0 = (1.0 - c) / 2.0;
  return BiquadCoeffs{b0 / a0, (1.0 - c) / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

double tdf2(PlosiveGuard::Section& s, double x) noexcept {
  const double y = s.coeffs.b0 * x + s.z1;
  s.z1 = s.coeffs.b1 * x + s.z2 - s.coeffs.a1 * y;
  s.z2 = s.coeffs.b2 * x - s.coeffs.a2 * y;
  return y;
}

// Envelope follower step: fast while the level rises, slow while it falls.
float follow(float envelope, float v, float attack, float release) noexcept {
  return v + (envelope - v) * (envelope < v ? attack : release);
}

// Above PlosiveGuard::kLowsUnderVoiceDb under the voice's recent peak, and above kOnsetDb over
// the lows' own recent level, the allowance grows kGateSlope dB per dB, so a pop gets its whole
// range within a few dB.
constexpr float kGateSlope = 3.0f;
// A pop stands only a few dB over a threshold set just above the vowels (a burst alone reads
// about 15 dB, as the 900 Hz band-pass still passes some of it): the reduction reaches the
// range kDepthSlope times as fast as the lows rise over the threshold, so a pop gets the
// depth asked for rather than its few dB of excess.
constexpr float kDepthSlope = 3.0f;

}  // namespace

void PlosiveGuard::prepare(int32_t channelCount, double rate) noexcept {
  sampleRate = rate;
  channels = channelCount < 2 ? 1 : 2;
  designCorners(150.0, 80.0);
  designCookbookBiquad(detectorBand.coeffs, BiquadType::bandPass, rate, 900.0, 0.5, 0.0);
  attackFactor = std::exp(static_cast<float>(-2000.0 / rate));
  releaseFactor = std::exp(static_cast<float>(-40.0 / rate));
  voiceRelease = std::exp(static_cast<float>(-1.0 / (kVoiceReleaseSeconds * rate)));
  floorFactor = std::exp(static_cast<float>(-1.0 / (kLowFloorSeconds * rate)));
  reductionAttack = static_cast<float>(1.0 - std::exp(-3333.3332 / rate));
  reductionRelease = static_cast<float>(1.0 - std::exp(-14.285714 / rate));
  threshold = 32.0f;
  range = 0.0f;
  clear();
}

void PlosiveGuard::designCorners(double splitHz, double detectorHz) noexcept {
  split.design(ShelfSplit::Side::low, sampleRate, splitHz);
  detectorLowPass[0].coeffs = lowPass(sampleRate, detectorHz, 0.9238795327608607);
  detectorLowPass[1].coeffs = lowPass(sampleRate, detectorHz, 0.3826834337933474);
  lead = static_cast<int32_t>(std::lround(sampleRate * (kLowPassDelayPerHz / detectorHz + kOnsetSeconds)));
}

void PlosiveGuard::update(float splitHz, float detectorHz, float thresholdDb, float rangeDb) noexcept {
  designCorners(std::clamp(splitHz, 60.0f, 400.0f), std::clamp(detectorHz, 40.0f, 400.0f));
  threshold = thresholdDb;
  range = std::max(0.0f, rangeDb);
}

float PlosiveGuard::detect(float s) noexcept {
  const float first = static_cast<float>(tdf2(detectorLowPass[0], s));
  const double low = tdf2(detectorLowPass[1], first);
  const double band = tdf2(detectorBand, s);
  lowEnvelope = follow(lowEnvelope, std::fabs(static_cast<float>(low)), attackFactor, releaseFactor);
  bandEnvelope = follow(bandEnvelope, std::fabs(static_cast<float>(band)), attackFactor, releaseFactor);
  voiceEnvelope = follow(voiceEnvelope, std::fabs(s), attackFactor, voiceRelease);
  lowFloor = lowEnvelope + (lowFloor - lowEnvelope) * floorFactor;
  const float lowDb = fastLog2(lowEnvelope + 1e-15f);
  lowOverVoice = kLog2ToDb * (lowDb - fastLog2(voiceEnvelope + 1e-7f));
  lowOverFloor = kLog2ToDb * (lowDb - fastLog2(lowFloor + 1e-7f));
  return kLog2ToDb * (lowDb - fastLog2(bandEnvelope + 1e-7f));
}

void PlosiveGuard::process(AudioBlock block, int frames, const float* side) noexcept {
  if (frames <= 0 || (range <= 0.0f && reduction <= 0.0f)) return;
  float* const x0 = block.channels[0];
  float* const x1 = channels > 1 ? block.channels[1] : nullptr;
  float peak = meter;
  // The mix is a function of the reduction alone: worked out again only when it moved.
  ShelfSplit::Mix mix = split.mix(reduction);
  float mixedCut = reduction;
  for (int i = 0; i < frames; ++i) {
    const float s = side ? side[i] : (x1 ? (x0[i] + x1[i]) * 0.5f : x0[i]);
    const float overThreshold = (detect(s) - threshold) * kDepthSlope;
    const float allowed = std::min(lowOverVoice + kLowsUnderVoiceDb, lowOverFloor - kOnsetDb) * kGateSlope;
    const float wanted = std::clamp(std::min(overThreshold, allowed), 0.0f, range);
    const float before = reduction;
    reduction += (wanted - reduction) * (wanted > reduction ? reductionAttack : reductionRelease);
    // In float the release toward 0 stalls a hair above it (about 4e-35 dB), where the stage
    // could never fall idle and fastPow2 just below 0 would lift the low band by 1.5e-5: a
    // release step that no longer moves the reduction ends it.
    if (wanted == 0.0f && reduction == before) reduction = 0.0f;
    if (reduction != mixedCut) {
      mix = split.mix(reduction);
      mixedCut = reduction;
    }
    for (int ch = 0; ch < (x1 ? 2 : 1); ++ch) {
      float* x = block.channels[ch];
      x[i] = static_cast<float>(split.process(mix, ch, x[i]));
    }
    peak = std::max(peak, reduction);
  }
  meter = peak;
}

void PlosiveGuard::clear() noexcept {
  for (Section& s : detectorLowPass) s.z1 = s.z2 = 0.0;
  detectorBand.z1 = detectorBand.z2 = 0.0;
  split.clear();
  lowEnvelope = bandEnvelope = voiceEnvelope = lowOverVoice = lowFloor = lowOverFloor = 0.0f;
  reduction = 0.0f;
  meter = 0.0f;
}

}  // namespace zd::chain
