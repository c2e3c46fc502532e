/*
 * Layers detuned, delayed copies of the mono sum over the untouched dry signal. setParameters
 * stores targets; updateVoices turns them, every 32 samples, into the gains, pitch ratios and
 * delay ramps that process reads for each sample. updateCounter carries the position in that grid
 * from call to call, so block sizes don't shift the updates. A voice at zero gain with a zero
 * target is skipped and costs nothing.
 */
#include "suite/space/Doubler.hpp"

#include <algorithm>
#include <cmath>

namespace zd::suite {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Pan of voice i at full width; a single voice sits in the centre.
constexpr float kPan[Doubler::kVoices] = {-1.0f, 1.0f, -0.45f, 0.45f};
// Share of the detune each voice plays (down for voices 0 and 2, up for 1 and 3).
constexpr float kDetuneShare[Doubler::kVoices] = {-1.0f, 1.0f, -0.62f, 0.62f};
// Used linearly, which is close enough for small shifts: 9 cents give 1.00520, against an exact
// 1.00521.
constexpr float kCentToRatio = 0.00057779f;       // 2^(1/1200) - 1
constexpr float kDriftCentsToRatio = 0.00346674f;  // 6 cents of pitch drift at full variation

// Voice i is seeded with a * i + b and drifts at rate + rateStep * i Hz, so no two voices move
// together: the pitch drift of voice 3 gets seed 7591 and 1.09 Hz.
struct DriftRow {
  std::uint32_t a, b;
  double rate, rateStep;
};
constexpr DriftRow kPitchDrift = {977u, 4660u, 0.7, 0.13};
constexpr DriftRow kDelayDrift = {131u, 33153u, 0.4, 0.07};
constexpr DriftRow kLevelDrift = {37u, 16962u, 0.5, 0.05};

// The seeds are fixed, so each prepare restarts the same drifts.
void seedDrift(DriftNoise& d, const DriftRow& row, int i, double fs) noexcept {
  d.seed(row.a * static_cast<std::uint32_t>(i) + row.b);
  d.setRate(row.rate + row.rateStep * i, fs);
}

}  // namespace

Doubler::Doubler() noexcept {
  bands.lowCut = bands.highCut = bands.lowCutTarget = bands.highCutTarget = -1.0f;
}

void Doubler::prepare(double rate) {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
  const float window = static_cast<float>(0.02 * rate);
  const int ring = static_cast<int>(0.15 * rate) + 16;  // 150 ms: 121 ms of delay and the window
  for (PitchShiftLine& line : lines) line.prepareRing(window, ring);
  for (int i = 0; i < kVoices; ++i) {
    seedDrift(pitchDrift[i], kPitchDrift, i, rate);
    seedDrift(delayDrift[i], kDelayDrift, i, rate);
    seedDrift(levelDrift[i], kLevelDrift, i, rate);
  }
  sendCoeff = static_cast<float>(1.0 - std::exp(-16000.0 / rate));
  glideCoeff = BandLimits::glideCoeff(rate);
  // A time constant of 30 ms at one step per 32 samples; sendCoeff above has 2 ms.
  smoothCoeff = static_cast<float>(1.0 - std::exp(-16000.0 / (15.0 * rate)));
  bands.sampleRate = rate;
  bands.lowCut = bands.highCut = bands.lowCutTarget = bands.highCutTarget = -1.0f;
  lowCut = highCut = -1.0f;
  mix.set(0.0f);
  width.set(1.0f);
  detune.set(9.0f);
  delayMs.set(22.0f);
  variation.set(0.35f);
  setParameters(ParamBlock::defaults(), false);
  reset();
}

void Doubler::setParameters(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  const long n = std::lround(block[dblIdx::voices]);
  voiceCount = n < 2 ? 1 : static_cast<std::int32_t>(std::min<long>(n, kVoices));
  // Keeps the summed power of the voices the same for each count: 1.15 for one voice, 0.813 for
  // two, 0.575 for four.
  const float g = 1.15f / std::sqrt(static_cast<float>(voiceCount));
  for (int i = 0; i < kVoices; ++i) voiceGain[i].target = (i == 0 || n >= i + 1) ? g : 0.0f;
  detune.target = block[dblIdx::detune];
  delayMs.target = block[dblIdx::delay];
  variation.target = block[dblIdx::variation] * 0.01f;
  width.target = block[dblIdx::width] * 0.01f;
  mix.target = block[dblIdx::mix] * 0.01f;
  lowCut = bands.lowCutTarget = block[dblIdx::lowCut];
  highCut = bands.highCutTarget = block[dblIdx::highCut];
  // While the doubler sounds a new band glides (updateVoices); otherwise it is designed at once.
  if (!(enabled && !wasOff) && (lowCut != bands.lowCut || highCut != bands.highCut)) {
    bands.design(lowCut, highCut, sampleRate);
  }
  if (enabled && wasOff) {
    for (Setting& v : voiceGain) v.settle();
    detune.settle();
    delayMs.settle();
    variation.settle();
    width.settle();
    mix.settle();
    reset();
  }
}

void Doubler::updateVoices() noexcept {
  detune.smooth(smoothCoeff, 0.001f);
  delayMs.smooth(smoothCoeff, 0.001f);
  variation.smooth(smoothCoeff, 1e-4f);
  width.smooth(smoothCoeff, 1e-4f);
  mix.smooth(smoothCoeff, 1e-4f);
  bands.glide(glideCoeff);
  send += (sendTarget - send) * sendCoeff;
  wetGain = mix.current * send;
  const float var = variation.current;
  for (int i = 0; i < kVoices; ++i) {
    const float old = voiceGain[i].current;
    voiceGain[i].smooth(smoothCoeff, 1e-4f);
    const float gain = voiceGain[i].current;
    // A voice being switched off stays active until its gain has reached 0.
    voiceActive[i] = gain > 0.0f || voiceGain[i].target > 0.0f;
    if (!voiceActive[i]) continue;  // a skipped voice keeps its delays and its drifts
    // A skipped voice writes nothing to its line, so the audio left there is old and must go
    // before the voice returns.
    if (old <= 0.0f) lines[i].clear();
    const float pitch = pitchDrift[i].step();
    const float delay = delayDrift[i].step();
    const float level = levelDrift[i].step();

    const float pan = voiceCount == 1 ? 0.0f : width.current * kPan[i];
    // Equal-power pan: -1..1 maps to 0..pi/2, and the centre gives 0.707 on both sides.
    const double theta = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * (kPi / 4.0);
    const float l = (1.0f + 0.12f * var * level) * gain;
    gainLeft[i] = static_cast<float>(std::cos(theta)) * l;
    gainRight[i] = static_cast<float>(std::sin(theta)) * l;
    pitchRatio[i] = 1.0f + kDetuneShare[i] * detune.current * kCentToRatio + kDriftCentsToRatio * var * pitch;

    // Later voices lag further: a delay of 22 ms gives 12, 18.82, 25.64 and 32.46 ms. The 10 ms
    // taken off is half the pitch shifter's window.
    const float baseMs = std::max(0.0f, std::min(125.0f, (1.0f + 0.31f * static_cast<float>(i)) * delayMs.current) - 10.0f);
    // The drift only lengthens the delay, by 0 to 6 ms at full variation; with the 115 ms maximum
    // of baseMs that makes the 121 ms the ring must hold.
    const float next =
        std::max(2.0f, (3.0f * var * (delay + 1.0f) + baseMs) * static_cast<float>(sampleRate / 1000.0));
    const float previous = delayCurrent[i];
    delayStart[i] = previous;
    delayCurrent[i] = delayEnd[i] = next;
    // reset leaves delayCurrent at 0, which no computed delay can be since next is at least 2, so
    // 0 marks a voice with no position to glide from.
    if (old <= 0.0f || previous <= 0.0f) delayStart[i] = next;  // no glide from silence
  }
}

void Doubler::process(AudioBlock& block, int frames) noexcept {
  if (!framesInContract(frames) || fade.fullyOff()) return;
  const OnOffFade::Ramp ramp = fade.advance(frames);
  float* left = block.channels[0];
  float* right = block.channels[1];
  int done = 0;
  while (done < frames) {
    if (updateCounter == 0) updateVoices();
    // A piece ends at the block's end or the next update, whichever is first: with the counter at
    // 20, a block of 256 starts with 12 samples.
    const int piece = std::min(frames - done, kControlPeriod - updateCounter);
    for (int k = 0; k < piece; ++k) {
      const int n = done + k;
      // Runs from 1/32 to 1 over a period, even one split between calls, so each ramp ends exactly
      // on delayEnd.
      const float t = static_cast<float>(updateCounter + 1 + k) * (1.0f / kControlPeriod);
      const float x = bands.filter((left[n] + right[n]) * 0.5f, bandStates);
      float wetLeft = 0.0f;
      float wetRight = 0.0f;
      for (int i = 0; i < kVoices; ++i) {
        if (!voiceActive[i]) continue;
        const float d = delayStart[i] + (delayEnd[i] - delayStart[i]) * t;
        const float y = lines[i].process(x, pitchRatio[i], d);
        wetLeft += gainLeft[i] * y;
        wetRight += gainRight[i] * y;
      }
      const float g = ramp.at(n) * wetGain;
      left[n] += g * wetLeft;
      right[n] += g * wetRight;
    }
    updateCounter = (updateCounter + piece) % kControlPeriod;
    done += piece;
  }
}

void Doubler::reset() noexcept {
  for (PitchShiftLine& line : lines) line.clear();
  for (double& s : bandStates) s = 0.0;
  for (float& d : delayCurrent) d = 0.0f;
  send = sendTarget = 1.0f;
  // Makes the next process call update the voices before its first sample. The drifts run on
  // undisturbed.
  updateCounter = 0;
}

}  // namespace zd::suite
