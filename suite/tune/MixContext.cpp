/*
 * Compares a vocal with a reference mix and adjusts the vocal's level and band balance to suit.
 * control collects the energy of both mono sums, wide and per band, until a block of about 20 ms
 * is full; analyseBlock then derives the level gain target and the lift per band, and updateBells
 * turns the lifts into filters. process applies the result in place, while feed only measures. The
 * mix pointers may be null, in which case the reference counts as silence. Analysis uses the vocal
 * as it comes in, so the module does not react to its own gain.
 */
#include "suite/tune/MixContext.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/filters/Biquad.hpp"

namespace zd::suite {

namespace {

// With half-octave bands from 80 Hz, the two lowest (80 and 113 Hz) are never lifted, and the two
// from 10240 Hz up get half the lift.
constexpr float kClarityWeights[MixContext::kBands] = {0.0f, 0.0f, 0.3f, 0.3f, 0.7f, 0.7f, 1.0f, 1.0f,
                                                       1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f};
constexpr double kStageQ = 1.4;        // k = 1 / Q = 0.71428573 in float
constexpr double kBellQ = 2.9;
constexpr float kClarityRise = 0.35f;  // share of the distance per block while the lift grows
constexpr float kFollowerFall = 0.004f;  // dB per block
constexpr float kPresentDb = -65.0f;
constexpr float kActiveDb = -55.0f;
constexpr float kActiveBelowPeakDb = 25.0f;
constexpr float kBellStepDb = 0.02f;

// The parameter ranges are not enforced on the way in; a negative bound reads as 0.
float clampTo(float x, float low, float high) noexcept { return std::max(low, std::min(x, high)); }

float levelDb(double sum, int count) noexcept {
  // The small constant keeps the logarithm finite: digital silence reads as -300 dB.
  const double mean = sum / std::max(1, count);
  return static_cast<float>(10.0 * std::log10(std::max(1e-30, mean + 1e-30)));
}

}  // namespace

double MixContext::bandCentre(int n) noexcept { return 80.0 * std::exp2(n / 2.0); }

float MixContext::clarityWeight(int n) noexcept { return kClarityWeights[n]; }

// A new object is usable at 48000 Hz at once; another rate needs its own prepare.
MixContext::MixContext() noexcept { prepare(48000.0); }

void MixContext::prepare(double rate) noexcept {
  sampleRate = rate;
  blockLength = std::max(32, static_cast<int>(std::trunc(0.02 * rate)));
  for (int n = 0; n < kBands; ++n) {
    double f = std::min(bandCentre(n), 0.45 * rate);
    f = std::min(f, 0.49 * rate);
    if (f < 5.0) f = 5.0;
    vocalStages[n].setup(f, kStageQ, rate);
    referenceStages[n].setup(f, kStageQ, rate);
    bellsLeft[n] = BiquadSection{};
    bellsRight[n] = BiquadSection{};
    bellGains[n] = 0.0f;
  }
  std::fill(std::begin(instantAmount), std::end(instantAmount), 0.0f);
  std::fill(std::begin(smoothedAmount), std::end(smoothedAmount), 0.0f);
  std::fill(std::begin(accumulatorA), std::end(accumulatorA), 0.0f);
  std::fill(std::begin(accumulatorB), std::end(accumulatorB), 0.0f);
  vocalMeter.prepare(rate);
  referenceMeter.prepare(rate);
  fade.step = fadeStep(kFadeStep40ms, rate);
  // A time constant of 150 ms, applied per sample.
  levelCoefficient = static_cast<float>(1.0 - std::exp(-6.667 / rate));
  // Needs the block length and the rate set above. The mean loudness difference is left as it is,
  // here as well as in reset.
  updateCoefficients();
  reset();
}

void MixContext::applySettings(const ParamBlock& block, bool isEnabled) noexcept {
  enabled = isEnabled ? 1 : 0;
  role = block[kRole] > 0.5f ? 1 : 0;
  levelOn = block.on(kLevelOn);
  levelAuto = block.on(kLevelAuto);
  levelTarget = block[kLevelTarget];
  levelRange = block[kLevelRange];
  levelTrim = block[kLevelTrim];
  clarityOn = block.on(kClarityOn);
  clarityAmount = block[kClarityAmount] / 100.0f;
  clarityMax = block[kClarityMax];
  claritySpeed = block[kClaritySpeed];
  carveDepth = block[kCarveDepth];
  carveDuck = block[kCarveDuck];
  carveSpeed = block[kCarveSpeed];
  carveLow = block[kCarveLow];
  fade.target = isEnabled ? 1.0f : 0.0f;
  updateCoefficients();
}

void MixContext::updateCoefficients() noexcept {
  const double n = blockLength;
  // The speeds are in seconds and the coefficient applies once per block: 0.5 s at 48000 Hz gives
  // 1 - exp(-960 / 24000), about 0.039. The lower limits keep the divisor above 0.
  clarityCoefficient = static_cast<float>(1.0 - std::exp(-n / (std::max(claritySpeed, 0.05f) * sampleRate)));
  carveCoefficient = static_cast<float>(1.0 - std::exp(-n / (std::max(carveSpeed, 0.02f) * sampleRate)));
}

// The loudness-difference mean and its matched count outlive a reset: they describe the song.
void MixContext::reset() noexcept {
  for (int n = 0; n < kBands; ++n) {
    vocalStages[n].clear();
    referenceStages[n].clear();
    bellsLeft[n].z1 = bellsLeft[n].z2 = 0.0;
    bellsRight[n].z1 = bellsRight[n].z2 = 0.0;
    // A gain of 0 goes with default coefficients throughout, so bells already at 0 need no change.
    if (bellGains[n] != 0.0f) {
      bellGains[n] = 0.0f;
      bellsLeft[n].coeffs = bellsRight[n].coeffs = BiquadCoeffs{};
    }
    vocalSums[n] = referenceSums[n] = 0.0;
    instantAmount[n] = smoothedAmount[n] = accumulatorA[n] = accumulatorB[n] = 0.0f;
  }
  vocalWideSum = referenceWideSum = 0.0;
  blockCount = 0;
  vocalMeter.prepare(sampleRate);
  referenceMeter.prepare(sampleRate);
  smoothedLevel = 0.0f;
  levelGainTarget = 0.0f;
  // Low enough that the first block with real signal sets the follower directly.
  vocalFollower = referenceFollower = -200.0f;
  vocalActive = false;
  activeCount = 0;
}

void MixContext::feedMeters(const float* vocalLeft, const float* vocalRight, const float* mixLeft,
                            const float* mixRight, int frames) noexcept {
  vocalMeter.feed(vocalLeft, vocalRight, frames);
  if (mixLeft != nullptr && mixRight != nullptr) referenceMeter.feed(mixLeft, mixRight, frames);
}

void MixContext::feed(const float* vocalLeft, const float* vocalRight, const float* mixLeft, const float* mixRight,
                      int frames) noexcept {
  if (frames <= 0) return;
  // The meters take the whole call before the sample loop, so an analysis block that ends midway
  // reads a loudness that already includes the rest of the call.
  feedMeters(vocalLeft, vocalRight, mixLeft, mixRight, frames);
  const bool withMix = mixLeft != nullptr && mixRight != nullptr;
  for (int i = 0; i < frames; ++i) {
    control((vocalLeft[i] + vocalRight[i]) / 2.0f, withMix ? (mixLeft[i] + mixRight[i]) / 2.0f : 0.0f);
  }
}

void MixContext::control(float vocal, float reference) noexcept {
  vocalWideSum += static_cast<double>(vocal) * vocal;
  referenceWideSum += static_cast<double>(reference) * reference;
  for (int n = 0; n < kBands; ++n) {
    const float v = vocalStages[n].step(vocal);
    const float r = referenceStages[n].step(reference);
    vocalSums[n] += static_cast<double>(v) * v;
    referenceSums[n] += static_cast<double>(r) * r;
  }
  // Blocks are counted in samples across calls, so their length does not depend on the host's
  // buffer size.
  if (++blockCount >= blockLength) analyseBlock();
}

void MixContext::analyseBlock() noexcept {
  for (int n = 0; n < kBands; ++n) {
    vocalLevels[n] = levelDb(vocalSums[n], blockCount);
    referenceLevels[n] = levelDb(referenceSums[n], blockCount);
    vocalSums[n] = referenceSums[n] = 0.0;
  }
  vocalWideLevel = levelDb(vocalWideSum, blockCount);
  referenceWideLevel = levelDb(referenceWideSum, blockCount);
  vocalWideSum = referenceWideSum = 0.0;
  blockCount = 0;

  // The followers jump up at once and fall by 0.2 dB per second (0.004 dB per 20 ms block). A
  // reference that stops therefore counts as present for a while: from -55 dB it takes about 50 s
  // to sink to -65.
  vocalFollower = vocalWideLevel > vocalFollower ? vocalWideLevel : vocalFollower - kFollowerFall;
  referenceFollower = referenceWideLevel > referenceFollower ? referenceWideLevel : referenceFollower - kFollowerFall;
  referencePresent = referenceFollower > kPresentDb;
  // With the follower at -10 dB, a block at -30 counts as singing and one at -40 does not.
  vocalActive = vocalWideLevel > kActiveDb && vocalWideLevel > vocalFollower - kActiveBelowPeakDb;
  activeCount = vocalActive ? activeCount + 1 : 0;

  if (referencePresent && vocalActive) {
    loudnessDifference = vocalMeter.shortTerm - referenceMeter.shortTerm;
    ++matchedBlocks;
    // A plain average at first, as the first matched block sets the mean outright. From
    // kMeanBlocks on, the span stays fixed and older blocks slowly lose weight.
    const auto span = static_cast<float>(std::min<std::int64_t>(matchedBlocks, kMeanBlocks));
    meanDifference += (loudnessDifference - meanDifference) / span;
  }

  float loudest = -200.0f;
  for (float v : vocalLevels) loudest = std::max(loudest, v);
  const float c = clarityCoefficient;
  for (int n = 0; n < kBands; ++n) {
    float instant = 0.0f;
    if (clarityOn && vocalActive && referencePresent) {
      // Bands far below the vocal's loudest carry nothing worth lifting.
      const float w = std::clamp((vocalLevels[n] - loudest + 48.0f) / 12.0f, 0.0f, 1.0f);
      const float d = referenceLevels[n] - vocalLevels[n];
      // A tracks how far the reference exceeds the vocal in this band once overall loudness is
      // evened out; B whether it comes within 6 dB of the vocal at all. With the band at -40
      // against -30 dB and the vocal 4 dB quieter overall, A heads for 6, which at an amount of
      // 0.5 and weight 1 means a lift of 1.5 dB.
      accumulatorA[n] += ((d + loudnessDifference) * w - accumulatorA[n]) * c;
      accumulatorB[n] += ((d + 6.0f) * w - accumulatorB[n]) * c;
      if (accumulatorB[n] > 0.0f) {
        // std::clamp requires its low bound not to exceed the high one, which a negative
        // clarityMax would violate.
        instant = clampTo(accumulatorA[n] * 0.5f * clarityAmount * kClarityWeights[n], 0.0f, clarityMax);
      }
    } else if (!(clarityOn && referencePresent)) {
      accumulatorA[n] *= 1.0f - c;
      accumulatorB[n] *= 1.0f - c;
    }
    instantAmount[n] = instant;
    smoothedAmount[n] += (instant - smoothedAmount[n]) * (instant > smoothedAmount[n] ? kClarityRise : c);
  }

  if (!levelOn) {
    levelGainTarget = 0.0f;
  } else if (!levelAuto) {
    levelGainTarget = levelTrim;
  } else if (referencePresent && matchedBlocks > kMatchedForLevel) {
    const float range = std::max(levelRange, 0.0f);
    levelGainTarget = std::clamp(levelTarget - meanDifference, -range, range);
  } else {
    levelGainTarget = 0.0f;
  }
  updateBells();
}

void MixContext::updateBells() noexcept {
  for (int n = 0; n < kBands; ++n) {
    float g = std::clamp(smoothedAmount[n], -18.0f, 18.0f);
    if (std::fabs(g) < kBellStepDb) g = 0.0f;
    const float was = bellGains[n];
    // Compares with the gain last designed, so slow drift adds up until it passes 0.02 dB: from
    // 1.00, 1.01 is ignored and 1.03 gets a new filter. A return to 0 is always taken, so that
    // process can skip the bell.
    if (!(std::fabs(g - was) > kBellStepDb || (g == 0.0f && was != 0.0f))) continue;
    bellGains[n] = g;
    const BiquadCoeffs coeffs = g == 0.0f ? BiquadCoeffs{}
                                          : designBiquad(BiquadType::bell, sampleRate,
                                                         std::min(0.45 * sampleRate, bandCentre(n)), kBellQ, g);
    bellsLeft[n].coeffs = coeffs;
    bellsRight[n].coeffs = coeffs;
  }
}

void MixContext::process(AudioBlock& block, const float* mixLeft, const float* mixRight, int frames) noexcept {
  if (frames <= 0) return;
  float* left = block.channels[0];
  float* right = block.channels[1];
  // Measuring goes on while the module is off, so the level is already known when it is switched
  // on.
  if (fade.fullyOff()) {
    feed(left, right, mixLeft, mixRight, frames);
    return;
  }
  // Has to come before the loop, which overwrites the samples the vocal meter should hear.
  feedMeters(left, right, mixLeft, mixRight, frames);
  const OnOffFade::Ramp ramp = fade.advance(frames);
  const bool withMix = mixLeft != nullptr && mixRight != nullptr;
  for (int i = 0; i < frames; ++i) {
    const float x = left[i];
    const float y = right[i];
    control((x + y) / 2.0f, withMix ? (mixLeft[i] + mixRight[i]) / 2.0f : 0.0f);
    double l = x;
    double r = y;
    for (int n = 0; n < kBands; ++n) {
      if (bellGains[n] == 0.0f) continue;
      l = bellsLeft[n].process(l);
      r = bellsRight[n].process(r);
    }
    // The glide runs in dB and the conversion to a factor follows per sample, so a new block's
    // target causes no step.
    smoothedLevel += (levelGainTarget - smoothedLevel) * levelCoefficient;
    const float gain = std::pow(10.0f, smoothedLevel / 20.0f);
    const float f = ramp.at(i);
    // The fade blends between the untouched input and the fully processed signal, level gain
    // included.
    left[i] = x + (gain * static_cast<float>(l) - x) * f;
    right[i] = y + (gain * static_cast<float>(r) - y) * f;
  }
}

}  // namespace zd::suite
