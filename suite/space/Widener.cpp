/*
 * Thickens a stereo signal by adding two detuned, delayed copies of its filtered mono sum to the
 * dry channels in place. setParameters mostly writes targets; process moves the running values
 * toward them once per control period and ramps the delays and the mono blend per sample within
 * it. prepare has to run first, since it sizes the rings and derives the coefficients. While fully
 * faded out, process returns at once and the lines keep old audio, which is why a switch-on goes
 * through reset.
 */
#include "suite/space/Widener.hpp"

#include <algorithm>
#include <cmath>

namespace zd::suite {

namespace {
constexpr float kCentToRatio = 0.00057779f;  // 2^(1/1200) - 1
}  // namespace

void Widener::prepare(double rate) {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
  const float window = static_cast<float>(0.01 * rate);
  const int ring = static_cast<int>(0.08 * rate) + 16;  // 80 ms: 55 ms of delay and the window
  for (PitchShiftLine& line : lines) line.prepareRing(window, ring);
  // Applied once per 32-sample period: 16000 / 15 is 32 / 0.0333, a time constant of about 33 ms
  // at full periods.
  smoothCoeff = static_cast<float>(1.0 - std::exp(-16000.0 / (15.0 * rate)));
  mix.set(0.0f);
  width.set(1.0f);
  detune.set(9.0f);
  delayMs.set(12.0f);
  offsetMs.set(6.0f);
  sendCoeff = static_cast<float>(1.0 - std::exp(-16000.0 / rate));
  send = sendTarget = 1.0f;
  glideCoeff = BandLimits::glideCoeff(rate);
  bands.sampleRate = rate;
  // -1 matches no real cut-off, so the setParameters call below designs the filters for the new
  // rate.
  bands.lowCut = bands.highCut = bands.lowCutTarget = bands.highCutTarget = -1.0f;
  lowCut = highCut = -1.0f;
  // A full blend takes 10 ms: at 48 kHz the step is 0.0667, so 15 periods of 32 samples.
  monoStep = static_cast<float>(std::min(1.0, 3200.0 / rate));
  setParameters(ParamBlock::defaults(), false);
  reset();
}

void Widener::setParameters(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  detune.target = block[widIdx::detune];
  delayMs.target = block[widIdx::delay];
  offsetMs.target = block[widIdx::offset];
  width.target = block[widIdx::width] * 0.01f;
  mix.target = block[widIdx::mix] * 0.01f;
  monoSafe = block.on(widIdx::mono);
  lowCut = bands.lowCutTarget = block[widIdx::lowCut];
  highCut = bands.highCutTarget = block[widIdx::highCut];
  if (!enabled || wasOff) {
    monoBlend = monoSafe ? 1.0f : 0.0f;
    if (lowCut != bands.lowCut || highCut != bands.highCut) bands.design(lowCut, highCut, sampleRate);
  }
  if (enabled && wasOff) {
    mix.settle();
    width.settle();
    detune.settle();
    delayMs.settle();
    offsetMs.settle();
    reset();
  }
}

void Widener::process(AudioBlock& block, int frames) noexcept {
  if (!framesInContract(frames) || fade.fullyOff()) return;
  const OnOffFade::Ramp ramp = fade.advance(frames);
  float* left = block.channels[0];
  float* right = block.channels[1];
  const float msToSamples = static_cast<float>(sampleRate / 1000.0);
  for (int start = 0; start < frames; start += kControlPeriod) {
    const int n = std::min(kControlPeriod, frames - start);
    const float periodLength = static_cast<float>(n);
    detune.smooth(smoothCoeff, 0.001f);
    delayMs.smooth(smoothCoeff, 0.001f);
    offsetMs.smooth(smoothCoeff, 0.001f);
    width.smooth(smoothCoeff, 1e-4f);
    mix.smooth(smoothCoeff, 1e-4f);
    bands.glide(glideCoeff);

    const float blendFrom = monoBlend;
    if (monoSafe) {
      if (monoBlend != 1.0f) monoBlend = std::min(1.0f, monoBlend + monoStep);
    } else if (monoBlend != 0.0f) {
      monoBlend = std::max(0.0f, monoBlend - monoStep);
    }
    const float blendStep = (monoBlend - blendFrom) / periodLength;

    // Cents become a ratio linearly: 9 cents give 0.0052, so the copies run at 0.9948 and 1.0052.
    const float deviation = detune.current * kCentToRatio;
    const float ratio[2] = {1.0f - deviation, 1.0f + deviation};
    const float target[2] = {std::max(2.0f, (delayMs.current - 5.0f) * msToSamples),
                             std::max(2.0f, (delayMs.current - 5.0f + offsetMs.current) * msToSamples)};
    // reset leaves -1 here; the first period then takes its targets directly instead of sliding up
    // from a negative delay.
    if (lineDelay[0] < 0.0f) {
      lineDelay[0] = target[0];
      lineDelay[1] = target[1];
    }
    float delayFrom[2];
    float delayStep[2];
    for (int c = 0; c < 2; ++c) {
      // The delay moves by at most half a sample per sample, 16 in a full period, which bounds the
      // extra pitch shift a moving tap causes.
      const float step = std::clamp(target[c] - lineDelay[c], -0.5f * periodLength, 0.5f * periodLength);
      delayFrom[c] = lineDelay[c];
      delayStep[c] = step / periodLength;
      lineDelay[c] += step;
    }

    send += (sendTarget - send) * sendCoeff;
    const float wet = mix.current * send;
    // a + b is 1: at width 1 each copy stays on its own side, at width 0 both sides get the same
    // average.
    const float a = 0.5f + 0.5f * width.current;
    const float b = 0.5f - 0.5f * width.current;

    for (int j = 0; j < n; ++j) {
      const int i = start + j;
      const float along = static_cast<float>(j + 1);
      const float m = blendFrom + blendStep * along;
      const float x = bands.filter((left[i] + right[i]) * 0.5f, bandStates);
      const float o0 = lines[0].process(x, ratio[0], delayFrom[0] + delayStep[0] * along);
      const float o1 = lines[1].process(x, ratio[1], delayFrom[1] + delayStep[1] * along);
      float eL = a * o0 + b * o1;
      float eR = b * o0 + a * o1;
      // The partial step scales eL + eR by 1 - m: with m 0.5, 1.0 and 0.2 become 0.9 and -0.3,
      // halving the sum from 1.2 to 0.6. At m 1 the sum is zero.
      if (m >= 1.0f) {
        const float side = eL - eR;
        eL = side;
        eR = -side;
      } else if (m > 0.0f) {
        const float l = eL - m * eR;
        eR = eR - m * eL;
        eL = l;
      }
      const float g = ramp.at(i) * wet;
      left[i] += g * eL;
      right[i] += g * eR;
    }
  }
}

void Widener::reset() noexcept {
  for (PitchShiftLine& line : lines) line.clear();
  for (double& s : bandStates) s = 0.0;
  send = sendTarget = 1.0f;
  lineDelay[0] = lineDelay[1] = -1.0f;
}

}  // namespace zd::suite
