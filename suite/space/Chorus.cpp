/*
 * Gives each channel a moving echo of itself. prepare sizes the delay lines and derives the
 * coefficients; setParameters stores targets, and process approaches them once per control period
 * before working sample by sample: band filter, feedback, line write, LFO-placed reads, mix. The
 * tap sum of one sample is the feedback of the next. prepare must come first, since it sets the
 * sample rate and sizes the lines.
 */
#include "suite/space/Chorus.hpp"

#include <algorithm>
#include <cmath>

namespace zd::suite {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHalfPi = 1.57079632679489661923f;

// Indexed by mode number, so the rows must keep the order of kClassic to kVintage.
constexpr ChorusMode kModes[4] = {
    {1, 1.0f, 0.25f, 1.0f},         // Classic: one sine tap
    {2, 1.0f, 0.5f, 0.35f},         // Dimension: two opposed triangle taps, y0 - 0.4 y1
    {3, 1.0f / 3.0f, 0.25f, 1.0f},  // Ensemble: three sine taps with a fast wobble
    {1, 1.0f, 0.25f, 1.0f},         // Vintage: Classic's tap, saturated and darkened
};

float frac(float x) noexcept { return x - std::floor(x); }

// Vintage's write path: a hard clamp at +-1.5, then the cubic curve that is flat at 1.5.
float saturate(float v) noexcept {
  v = std::clamp(v, -1.5f, 1.5f);
  // At the clamp this gives 1.5 - (4/27) * 3.375 = 1.0, so Vintage never writes more than +-1 into
  // its line.
  return v - (4.0f / 27.0f) * v * v * v;
}

// One biquad step in transposed direct form II; s[0] must be updated before s[1], because it needs
// the old s[1].
double runDark(const BiquadCoeffs& c, double* s, double x) noexcept {
  const double y = c.b0 * x + s[0];
  s[0] = c.b1 * x - c.a1 * y + s[1];
  s[1] = c.b2 * x - c.a2 * y;
  return y;
}

}  // namespace

const ChorusMode& chorusMode(std::int32_t mode) noexcept {
  return mode >= 1 && mode <= 3 ? kModes[mode] : kModes[0];
}

void Chorus::prepare(double fs) {
  sampleRate = fs;
  fade.step = fadeStep(kFadeStep20ms, fs);
  const int length = static_cast<int>(0.06 * fs) + 24;  // 60 ms: 40 ms of delay and 8 of depth
  for (DelayRing& line : lines) line.prepare(length);
  // One step per 32 samples, which makes a time constant of 30 ms; sendCoeff below gives 2 ms in
  // the same way.
  smoothCoeff = static_cast<float>(1.0 - std::exp(-16000.0 / (15.0 * fs)));
  BandLimits dark;
  dark.design(20.0f, static_cast<float>(std::min(0.4 * fs, 5500.0)), fs);
  darkLowPass = dark.lowPass;
  mix.set(0.0f);
  depth.set(0.35f);
  delayMs.set(12.0f);
  feedback.set(0.0f);
  width.set(1.0f);
  rate.set(0.6f);
  sendCoeff = static_cast<float>(1.0 - std::exp(-16000.0 / fs));
  send = sendTarget = 1.0f;
  glideCoeff = BandLimits::glideCoeff(fs);
  bands.sampleRate = fs;
  // No cut-off in Hz is negative, so the setParameters call below finds a difference and designs
  // the filters for the new rate.
  bands.lowCut = bands.highCut = bands.lowCutTarget = bands.highCutTarget = -1.0f;
  lowCut = highCut = -1.0f;
  // A full fade takes fs / 4000 periods of 32 samples, 8 ms each way: at 48 kHz the step is 1/12,
  // so 12 periods.
  modeStep = static_cast<float>(std::min(1.0, 4000.0 / fs));
  requestedMode = activeMode = kDimension;
  modeGain = 1.0f;
  setParameters(ParamBlock::defaults(), false);
  reset();
}

void Chorus::setParameters(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  requestedMode = static_cast<std::int32_t>(std::lround(block[choIdx::mode]));
  // With nothing audible the mode and the band change here; while sounding, process fades the mode
  // and glides the band instead.
  const bool switchAtOnce = !enabled || wasOff;
  if (switchAtOnce) {
    activeMode = requestedMode;
    modeGain = 1.0f;
  }
  rate.target = block[choIdx::rate];
  depth.target = block[choIdx::depth] * 0.01f;
  delayMs.target = block[choIdx::delay];
  feedback.target = block[choIdx::feedback] * 0.01f;
  width.target = block[choIdx::width] * 0.01f;
  mix.target = block[choIdx::mix] * 0.01f;
  lowCut = bands.lowCutTarget = block[choIdx::lowCut];
  highCut = bands.highCutTarget = block[choIdx::highCut];
  if (switchAtOnce && (lowCut != bands.lowCut || highCut != bands.highCut)) bands.design(lowCut, highCut, sampleRate);
  if (enabled && wasOff) {
    mix.settle();
    depth.settle();
    delayMs.settle();
    feedback.settle();
    width.settle();
    rate.settle();
    reset();
  }
}

void Chorus::process(AudioBlock& block, int frames) noexcept {
  if (!framesInContract(frames) || fade.fullyOff()) return;
  const OnOffFade::Ramp ramp = fade.advance(frames);
  const float msToSamples = static_cast<float>(sampleRate / 1000.0);
  for (int start = 0; start < frames; start += kControlPeriod) {
    const int n = std::min(kControlPeriod, frames - start);
    const float periodLength = static_cast<float>(n);
    rate.smooth(smoothCoeff, 1e-4f);
    depth.smooth(smoothCoeff, 1e-4f);
    delayMs.smooth(smoothCoeff, 0.001f);
    feedback.smooth(smoothCoeff, 1e-4f);
    width.smooth(smoothCoeff, 1e-4f);
    mix.smooth(smoothCoeff, 1e-4f);
    bands.glide(glideCoeff);

    // modeGain moves by one step per period, and the sample loop ramps linearly from gainStart to
    // the new value.
    const float gainStart = modeGain;
    if (requestedMode == activeMode) {
      if (modeGain < 1.0f) modeGain = std::min(1.0f, modeGain + modeStep);
    } else {
      modeGain = std::max(0.0f, modeGain - modeStep);
      if (modeGain <= 0.0f) {
        activeMode = requestedMode;
        // The old mode's last output and filter memory must not leak into the new mode; the delay
        // lines keep their audio.
        feedbackSample[0] = feedbackSample[1] = 0.0f;
        for (auto& s : darkStates) s[0] = s[1] = 0.0;
      }
    }
    const float gainStep = (modeGain - gainStart) / periodLength;
    const ChorusMode& mode = chorusMode(activeMode);
    const std::int32_t kind = activeMode >= kDimension && activeMode <= kVintage ? activeMode : kClassic;

    const float target = delayMs.current * msToSamples;
    if (delaySamples < 0.0f) delaySamples = target;
    // The delay moves by at most half a sample per sample, 16 in a full period, so apart from the
    // LFO the line is read at 0.5 to 1.5 times normal speed.
    const float step = std::clamp(target - delaySamples, -0.5f * periodLength, 0.5f * periodLength);
    const float delayFrom = delaySamples;
    const float delayStep = step / periodLength;
    delaySamples += step;

    send += (sendTarget - send) * sendCoeff;
    const float angle = mix.current * kHalfPi;
    // A send of 0 leaves dry 1 and wet 0 whatever the mix; at send 1 and mix 0.5 both gains are
    // 0.707.
    const float dryGain = 1.0f - send + send * std::cos(angle);
    const float wetGain = send * std::sin(angle);
    // The swing is capped at 8 ms and kept below the delay itself. In Classic with a 12 ms delay,
    // 0.9 * 12 - 0.5 = 10.3 is cut to 8, and a depth of 0.35 gives 2.8 ms, or 134.4 samples at 48
    // kHz.
    const float depthSamples =
        depth.current * msToSamples * std::min(8.0f, 0.9f * delayMs.current - 0.5f) * mode.depthScale;
    const float phaseStep = rate.current / static_cast<float>(sampleRate);
    const float channelOffset = mode.widthScale * width.current;

    for (int j = 0; j < n; ++j) {
      const int i = start + j;
      const float D = delayFrom + delayStep * static_cast<float>(j + 1);
      const float g = gainStart + gainStep * static_cast<float>(j + 1);
      const float f = ramp.at(i);
      lfoPhase += phaseStep;
      if (lfoPhase >= 1.0f) lfoPhase -= 1.0f;
      fastPhase += 9.7f * phaseStep;
      if (fastPhase >= 1.0f) fastPhase -= 1.0f;
      for (int c = 0; c < 2; ++c) {
        float* channel = block.channels[c];
        const float x = channel[i];
        // The feedback is the previous sample's tap sum, taken before the wet gain, so neither mix
        // nor send alters the repeats.
        float v = bands.filter(x, bandStates[c]) + feedbackSample[c] * feedback.current;
        if (kind == kVintage) v = saturate(v);
        lines[c].write(v);
        const float offset = channelOffset * static_cast<float>(c);
        float sum = 0.0f;
        switch (kind) {
          case kDimension: {
            const float t0 = frac(lfoPhase + offset);
            const float t1 = frac(0.5f + lfoPhase + offset);
            // The triangle runs from -1 at t = 0 to 1 at t = 0.5 and back; t1 is half a cycle on,
            // so one delay grows while the other shrinks.
            const float y0 = lines[c].cubic(std::max(1.0f, (1.0f - 4.0f * std::fabs(t0 - 0.5f)) * depthSamples + D));
            const float y1 = lines[c].cubic(std::max(1.0f, (1.0f - 4.0f * std::fabs(t1 - 0.5f)) * depthSamples + D));
            sum = (y0 - 0.4f * y1) * mode.norm;
            break;
          }
          case kEnsemble: {
            for (int k = 0; k < 3; ++k) {
              const float tk = frac(static_cast<float>(k) / 3.0f + lfoPhase + offset);
              // The weights 0.8 and 0.2 keep the combined swing within +-1, and so within
              // depthSamples.
              const float lfo = 0.8f * std::sin(kTwoPi * tk) +
                                0.2f * std::sin(kTwoPi * (static_cast<float>(k) / 3.0f + 0.25f * static_cast<float>(c) + fastPhase));
              sum += lines[c].cubic(std::max(1.0f, lfo * depthSamples + D));
            }
            sum *= mode.norm;
            break;
          }
          default: {
            const float t0 = frac(lfoPhase + offset);
            sum = lines[c].cubic(std::max(1.0f, std::sin(kTwoPi * t0) * depthSamples + D)) * mode.norm;
            if (kind == kVintage) sum = static_cast<float>(runDark(darkLowPass, darkStates[c], sum));
            break;
          }
        }
        feedbackSample[c] = sum;
        // At f = 0 this is exactly x. The mode gain g scales the wet part alone, so the dry level
        // holds during a mode change.
        channel[i] = x + f * (x * dryGain - x + sum * wetGain * g);
      }
    }
  }
}

void Chorus::reset() noexcept {
  for (DelayRing& line : lines) line.clear();
  for (auto& s : bandStates) std::fill(std::begin(s), std::end(s), 0.0);
  for (auto& s : darkStates) s[0] = s[1] = 0.0;
  feedbackSample[0] = feedbackSample[1] = 0.0f;
  send = sendTarget = 1.0f;
  // A negative delay makes the next process call start at its target instead of slewing there. The
  // LFO phases are not reset.
  delaySamples = -1.0f;
}

}  // namespace zd::suite
