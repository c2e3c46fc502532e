/*
 * Turns each input block into one gain per sample. detect filters the mid signal, follows its
 * envelope, decides between open and closed, and glides an attenuation that it reads back through
 * a delay ring. Whenever enough samples have gathered, it calls trackFloor, which updates the
 * noise floor and voice estimates and may move the threshold in mid-block. Parameter changes go
 * through the same threshold rule, so both paths agree. prepare must run first: without a ring,
 * detect returns at once.
 */
#include "suite/input/Gate.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/FastMath.hpp"
#include "suite/common/BandLimits.hpp"

namespace zd::suite {

namespace {
constexpr float kOpenThresholdDb = -200.0f;  // the auto threshold before the floor is known
constexpr float kVoiceOverFloorDb = 15.0f;
constexpr float kVoiceFollow = 0.02f;
constexpr float kVoiceHeadroomDb = 10.0f;
constexpr float kAutoLowestDb = -90.0f;
constexpr float kAutoHighestDb = -6.0f;
constexpr float kRatioFull = 19.95f;  // from here the ratio is 100

float smoothingCoeff(double ms, double rate) {
  return ms <= 0.0 ? 1.0f : static_cast<float>(1.0 - std::exp(-1.0 / (0.001 * rate * ms)));
}
}  // namespace

Gate::Gate() noexcept { floorTracker.restart(kVoiceFloorRule); }

void Gate::prepare(double rate, int lookaheadSamples) {
  sampleRate = rate;
  lookaheadCapacity = std::max(0, lookaheadSamples);
  // A power-of-two size lets ringMask wrap the indices: a capacity of 480 plus the spare 268 gets
  // 1024 entries.
  uint32_t size = 16;
  while (size < static_cast<uint32_t>(lookaheadCapacity + kRingSpare)) size <<= 1;
  gainRing.assign(size, 0.0f);
  ringMask = size - 1;
  ringWrite = 0;
  fade.step = fadeStep(kFadeStep15ms, rate);
  blockLength = std::max(32, static_cast<int32_t>(0.02 * rate));
  floorTracker.restart(kVoiceFloorRule);
  peakRelease = static_cast<float>(std::exp(-100.0 / rate));
  envelopeCoeff = static_cast<float>(1.0 - std::exp(-500.0 / rate));
  // A new rate needs new key filters even for the cuts they had.
  keyLowCutHz = keyHighCutHz = -1.0f;
  // Needs sampleRate and lookaheadCapacity already set, since the coefficients and the gain delay
  // derive from them. The gate starts switched off.
  setParameters(ParamBlock::defaults(), false);
  reset();
}

void Gate::setParameters(const ParamBlock& b, bool enabled) noexcept {
  fade.target = enabled ? 1.0f : 0.0f;
  autoThreshold = b.on(idx::gateAuto);
  threshold = b[idx::gateThr];
  margin = b[idx::gateMargin];
  range = b[idx::gateRange];
  ratio = b[idx::gateRatio] >= kRatioFull ? 100.0f : std::max(1.0f, b[idx::gateRatio]);
  const float att = b[idx::gateAtt];
  // The attack setting spans three time constants, about 95 % of the move: 3 ms gives a time
  // constant of 1 ms.
  attackCoeff = att <= 0.0f ? 1.0f : smoothingCoeff(att / 3.0, sampleRate);
  releaseCoeff = smoothingCoeff(b[idx::gateRel], sampleRate);
  holdSamples = static_cast<int32_t>(b[idx::gateHold] * 0.001 * sampleRate);
  hysteresis = b[idx::gateHyst];
  const long look = std::lround(b[idx::gateLook] * 0.001 * sampleRate);
  // With a capacity of 480 samples, a lookahead of 240 delays the gains by 240, and no lookahead
  // delays them by the full 480.
  gainDelay = lookaheadCapacity - static_cast<int32_t>(std::min<long>(lookaheadCapacity, std::max(0L, look)));
  const float lowCut = b[idx::gateSchp];
  const float highCut = b[idx::gateSclp];
  if (lowCut != keyLowCutHz || highCut != keyHighCutHz) {
    keyLowCutHz = lowCut;
    keyHighCutHz = highCut;
    keyHighPass.coeffs = butterworthHighPass(lowCut, sampleRate);
    keyLowPass.coeffs = butterworthLowPass(std::min(0.45 * sampleRate, static_cast<double>(highCut)), sampleRate);
  }
  applyThresholdRule();
}

void Gate::applyThresholdRule() noexcept {
  if (!autoThreshold) {
    effectiveThreshold = threshold;
  } else if (!floorKnown()) {
    effectiveThreshold = kOpenThresholdDb;
  } else {
    // A floor of -60 dB with margin 10 suggests -50 dB. If the voice sits at -45 dB, the headroom
    // lowers that to -55 dB so that speech still opens the gate.
    float c = floorEstimate() + margin;
    if (voiceKnown) c = std::min(c, voiceLevel - kVoiceHeadroomDb);
    effectiveThreshold = std::clamp(c, kAutoLowestDb, kAutoHighestDb);
  }
}

// The floor tracker, voice level and threshold are kept. The ring stores gain minus 1, so filling
// it with zeros means unity gain.
void Gate::reset() noexcept {
  keyHighPass.z1 = keyHighPass.z2 = 0.0;
  keyLowPass.z1 = keyLowPass.z2 = 0.0;
  std::fill(gainRing.begin(), gainRing.end(), 0.0f);
  ringWrite = 0;
  peak = envelope = 0.0f;
  attenuation = 0.0f;
  isOpen = true;
  holdCounter = 0;
  blockSum = 0.0;
  blockCount = 0;
  std::fill(std::begin(gains), std::end(gains), 1.0f);
}

void Gate::detect(const float* left, const float* right, int frames) noexcept {
  if (!framesInContract(frames) || gainRing.empty()) return;
  const float h = hysteresis;
  for (int i = 0; i < frames; ++i) {
    const float mid = (left[i] + right[i]) * 0.5f;
    const float hp = static_cast<float>(keyHighPass.process(mid));
    const float key = static_cast<float>(keyLowPass.process(hp));

    const float magnitude = std::fabs(key);
    // The peak jumps up at once and decays exponentially; the envelope then smooths it.
    peak = magnitude > peak ? magnitude : peak * peakRelease;
    envelope += (peak - envelope) * envelopeCoeff;
    blockSum += envelope;
    if (++blockCount >= blockLength) trackFloor();

    // The floor tracker moves the threshold inside the block: read it at every sample.
    const float t = effectiveThreshold;
    const float level = kLog2ToDb * fastLog2(envelope + 1e-15f);
    float target = 0.0f;
    // With a threshold of -50 dB and hysteresis 4, an open gate stays open down to -54 dB and
    // keeps renewing its hold. Below that the hold runs out before it closes, and only -50 dB
    // opens it again.
    if (level >= t) {
      isOpen = true;
      holdCounter = holdSamples;
    } else if (!isOpen) {
      target = std::min((ratio - 1.0f) * (t - level), range);
    } else if (level >= t - h) {
      holdCounter = holdSamples;
    } else if (holdCounter > 0) {
      --holdCounter;
    } else {
      isOpen = false;
      // At ratio 4, a level 4 dB under the threshold is cut by 3 * 4 = 12 dB; 10 dB under would
      // give 30 but stops at the range.
      target = std::min((ratio - 1.0f) * (t - level), range);
    }

    attenuation += (target - attenuation) * (attenuation <= target ? releaseCoeff : attackCoeff);
    if (attenuation < 1e-4f && target <= 0.0f) attenuation = 0.0f;
    // The factor is log2(10) / 20, which turns decibels into a power of two: 12 dB gives about
    // 0.25.
    const float g = attenuation > 0.0f ? fastPow2(-attenuation * 0.166096404f) : 1.0f;

    gainRing[ringWrite] = g - 1.0f;
    ringWrite = (ringWrite + 1) & ringMask;
    // ringWrite has already moved on, so the extra 1 makes a delay of 0 return the gain just
    // written. Unsigned wrap-around is harmless under the mask.
    gains[i] = gainRing[(ringWrite - 1 - static_cast<uint32_t>(gainDelay)) & ringMask] + 1.0f;
  }
}

void Gate::trackFloor() noexcept {
  const float level = static_cast<float>(20.0 * std::log10(std::max(1e-15, blockSum / blockCount)));
  blockSum = 0.0;
  blockCount = 0;
  const NoiseFloorTracker::Outcome outcome = floorTracker.update(level, voiceKnown, voiceLevel);
  if (outcome == NoiseFloorTracker::Outcome::silent) return;
  // Only a settled block more than 15 dB above the floor counts as voice. The first sets the level
  // outright; later ones move it by 2 % of the difference, so a 10 dB gap shifts it by 0.2 dB.
  if (outcome == NoiseFloorTracker::Outcome::settled && level > floorEstimate() + kVoiceOverFloorDb) {
    if (!voiceKnown) {
      voiceLevel = level;
      voiceKnown = true;
    } else {
      voiceLevel += (level - voiceLevel) * kVoiceFollow;
    }
  }
  applyThresholdRule();
}

}  // namespace zd::suite
