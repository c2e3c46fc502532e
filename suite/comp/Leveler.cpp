/*
 * Rides the level of a stereo signal toward a set or learnt target with one slowly moving gain.
 * process feeds the detector and smooths the gain per sample, while computeGain turns the
 * detector's powers into targetGain. Learning also runs when the leveler is off, so an automatic
 * target can be ready at switch-on.
 */
#include "suite/comp/Leveler.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd::suite {

void Leveler::prepareFor(double rate) noexcept {
  sampleRate = rate;
  fade.target = 0.0f;
  fade.step = static_cast<float>(50.0 / rate);
  // Time constants of 200 ms here, then 20 ms for the fast power and 15 ms for the applied gain.
  slowCoeff = static_cast<float>(1.0 - std::exp(-5.0 / rate));
  fastCoeff = static_cast<float>(1.0 - std::exp(-50.0 / rate));
  applyCoeff = static_cast<float>(1.0 - std::exp(-66.67 / rate));
  readSettings(ParamBlock::defaults());
  reset();
}

void Leveler::applySettings(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  readSettings(block);
  if (enabled && wasOff) reset();
}

void Leveler::readSettings(const ParamBlock& block) noexcept {
  autoTarget = block.on(idx::levAuto);
  targetDb = block[idx::levTarget];
  rangeDb = block[idx::levRange];
  speedMs = std::max(50.0f, block[idx::levSpeed]);
  // Counts 16 samples per step, to match the updates of computeGain, not the sample rate. The 50
  // ms floor keeps the divisor above zero.
  speedCoeff = static_cast<float>(1.0 - std::exp(-16000.0 / (static_cast<double>(speedMs) * sampleRate)));
  gateDb = block[idx::levGate];
  amount = block[idx::levAmount] * 0.01f;
}

// The learnt level, its peak and count are kept, so switching on does not start the learning
// again.
void Leveler::reset() noexcept {
  slowPower = 0.0f;
  fastPower = 0.0f;
  gainSmoothed = 0.0f;
  appliedGain = 0.0f;
  targetGain = 0.0f;
  sampleCounter = 0;
}

void Leveler::computeGain(bool enabled) noexcept {
  levelDb = kLog2ToPowerDb * fastLog2(slowPower + 1e-30f);
  // The fast power must pass the gate too, so the gain stops moving soon after the voice does,
  // while the slow power is still sinking.
  const bool active =
      levelDb > gateDb && levelDb > -70.0f && kLog2ToPowerDb * fastLog2(fastPower + 1e-30f) > gateDb;
  if (!active) {
    // Holds the gain through a pause instead of raising the noise.
    if (enabled) targetGain = gainSmoothed;
    return;
  }
  // Learning: a peak that sinks 0.5 dB per second, and the mean of the updates within 30 dB
  // of it over the last 30 s (1.875 fs updates of 16 samples), valid after 2 s of them.
  if (levelDb > learnPeak) {
    learnPeak = levelDb;
  } else {
    learnPeak -= static_cast<float>(8.0 / sampleRate);
  }
  if (levelDb > learnPeak - 30.0f) {
    ++learnCount;
    const std::int64_t window = static_cast<std::int64_t>(1.875 * sampleRate);
    // Averages power, not dB, and becomes an exponential mean once the window is full.
    learnMean += (static_cast<double>(slowPower) - learnMean) / static_cast<double>(std::min(learnCount, window));
    if (learnCount > static_cast<std::int64_t>(0.125 * sampleRate)) {
      learnedLevel = static_cast<float>(10.0 * std::log10(std::max(1e-30, learnMean)));
    }
  }
  if (!enabled) return;
  float target = targetDb;
  if (autoTarget) target = learnedLevel > -150.0f ? learnedLevel : -23.0f;
  // A level of -26 dB, a target of -20 dB and an amount of 0.5 ask for +3 dB, held within the
  // range.
  const float change = std::clamp((target - levelDb) * amount, -rangeDb, rangeDb);
  gainSmoothed += (change - gainSmoothed) * speedCoeff;
  targetGain = gainSmoothed;
}

void Leveler::process(AudioBlock& block, int frames) noexcept {
  float* left = block.channels[0];
  float* right = block.channels[1];
  if (fade.fullyOff()) {
    for (int i = 0; i < frames; ++i) detect(left[i], right[i], false);
    return;
  }
  const OnOffFade::Ramp ramp = fade.advance(frames);
  for (int i = 0; i < frames; ++i) {
    detect(left[i], right[i], true);
    const float d = targetGain - appliedGain;
    // Landing on the target ends the endless approach of the one-pole.
    appliedGain = std::fabs(d) <= 1e-4f ? targetGain : appliedGain + d * applyCoeff;
    const float g = fastPow2(appliedGain * 0.166096404f);
    const float f = ramp.at(i);
    left[i] = left[i] + (left[i] * g - left[i]) * f;
    right[i] = right[i] + (right[i] * g - right[i]) * f;
  }
}

}  // namespace zd::suite
