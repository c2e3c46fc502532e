/*
 * Corrects the microphone signal with a gain, an optional low cut and four EQ sections in series.
 * applySettings and followPitch only set targets, except on a switch-on from fully off; process
 * moves the current values towards them at each sub-block start and calls design when a filter
 * setting has moved. The same design functions serve keyResponse, which predicts the level change
 * from the settings alone without touching the running state.
 */
#include "suite/input/Mic.hpp"

#include <algorithm>
#include <cmath>

#include "suite/common/BiquadResponse.hpp"
#include "suite/common/SmoothToward.hpp"

namespace zd::suite {

namespace {

constexpr float kGainSnap = 1e-6f;
constexpr float kEqSnapDb = 0.001f;
constexpr float kCutSnap = 1e-4f;  // log2 units
// The order has to match the sections in designStages, since gains are passed by index.
constexpr std::size_t kEqParams[Mic::kEqStages] = {idx::micProx, idx::micMud, idx::micPres, idx::micAir};

float gainFromDb(float db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace

// A median of 200 Hz gives a cut at 150 Hz, while 70 Hz is raised to 60 Hz and 300 Hz is held at
// 180 Hz.
float Mic::automaticCut(float median) noexcept {
  return median > 0.0f ? std::clamp(0.75f * median, 60.0f, 180.0f) : 80.0f;
}

BiquadCoeffs Mic::designLowCut(double rate, double cutHz) noexcept {
  BiquadCoeffs c;
  designCookbookBiquad(c, BiquadType::highPass, rate, cutHz, 0.7071, 0.0);
  return c;
}

void Mic::designStages(BiquadCoeffs out[kEqStages], double rate, const float gainsDb[kEqStages]) noexcept {
  out[0] = designBiquad(BiquadType::lowShelf, rate, 160.0, 0.7, gainsDb[0]);
  out[1] = designBiquad(BiquadType::bell, rate, 320.0, 0.9, gainsDb[1]);
  out[2] = designBiquad(BiquadType::bell, rate, 4200.0, 0.7, gainsDb[2]);
  // The limit keeps the corner below half the rate; at 22050 Hz it becomes 9261 Hz.
  out[3] = designBiquad(BiquadType::highShelf, rate, std::min(0.42 * rate, 11000.0), 0.7, gainsDb[3]);
}

// Sections in series multiply, so their responses in dB add up. The values come straight from the
// block, so the result describes the settled EQ and ignores glides and the on/off fade.
float Mic::keyResponse(const ParamBlock& block, double rate, double frequency, float lowCutHz) noexcept {
  const float cutHz = lowCutHz > 0.0f && block.on(idx::micAutocut) ? lowCutHz : block[idx::micHpf];
  double r = block[idx::micGain];
  if (cutHz > kLowCutFloorHz) r += biquadPowerDb(designLowCut(rate, cutHz), frequency, rate);
  float gains[kEqStages];
  for (int k = 0; k < kEqStages; ++k) gains[k] = block[kEqParams[k]];
  BiquadCoeffs sections[kEqStages];
  designStages(sections, rate, gains);
  for (const BiquadCoeffs& c : sections) r += biquadPowerDb(c, frequency, rate);
  return static_cast<float>(r);
}

void Mic::prepareFor(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep15ms, rate);
  // One step per 32 samples with this exponent is a time constant of 25 ms; at 48 kHz each step
  // covers about 2.6% of the remaining distance.
  smoothing = static_cast<float>(1.0 - std::exp(-1280.0 / rate));
  gain = Glide{1.0f, 1.0f};
  gainFrom = 1.0f;
  subBlockPhase = 0;
  pitch.clear();
  for (Glide& g : eq) g = Glide{0.0f, 0.0f};
  cut = targetCut = std::log2(20.0f);
}

void Mic::applySettings(const ParamBlock& block, bool enabled) noexcept {
  // Read before the fade target changes, so that it describes the state before these settings.
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  gain.target = gainFromDb(block[idx::micGain]);
  for (int k = 0; k < kEqStages; ++k) eq[k].target = block[kEqParams[k]];
  autoCut = block.on(idx::micAutocut);
  lowCut = block[idx::micHpf];
  // The cut glides in log2 so that equal steps are equal musical intervals. The limit of 1 Hz
  // keeps the logarithm finite and not negative.
  targetCut = std::log2(autoCut ? automaticCut(f0) : std::max(1.0f, lowCut));
  // Nothing was audible before, so there is nothing to glide from. Old filter states are cleared
  // as well, so that no tail from the last use is heard.
  if (enabled && wasOff) {
    gain.now = gain.target;
    for (Glide& g : eq) g.now = g.target;
    cut = targetCut;
    design(true);
    reset();
  }
}

void Mic::followPitch(float median) noexcept {
  // Stored even with the automatic cut off, so that applySettings has a median when it is switched
  // on.
  f0 = median;
  if (autoCut) targetCut = std::log2(automaticCut(median));
}

void Mic::design(bool) noexcept {
  const float cutHz = std::exp2(cut);
  const bool active = cutHz > kLowCutFloorHz;
  // The low cut did not run while inactive, so its states belong to older audio. In other cases
  // the states stay, because clearing them in running audio would click.
  if (active && !lowCutActive) {
    for (auto& s : highPass.s) s[0] = s[1] = 0.0;
  }
  lowCutActive = active;
  highPass.c = designLowCut(sampleRate, cutHz);
  float gains[kEqStages];
  for (int k = 0; k < kEqStages; ++k) gains[k] = eq[k].now;
  BiquadCoeffs c[kEqStages];
  designStages(c, sampleRate, gains);
  for (int k = 0; k < kEqStages; ++k) stages[k].c = c[k];
}

void Mic::reset() noexcept {
  for (auto& s : highPass.s) s[0] = s[1] = 0.0;
  for (Section& st : stages) {
    for (auto& s : st.s) s[0] = s[1] = 0.0;
  }
}

void Mic::process(AudioBlock& block, int frames) noexcept {
  if (fade.fullyOff()) return;
  const OnOffFade::Ramp ramp = fade.advance(frames);
  // Sub-blocks keep to a grid of the stream, whatever the lengths of the calls.
  for (int start = 0; start < frames;) {
    if (subBlockPhase == 0) {
      // Taken before the smoothing, so that a new median already moves the cut in this sub-block.
      if (pitch.due()) followPitch(pitch.take());
      gainFrom = gain.now;
      smoothToward(gain.now, gain.target, smoothing, kGainSnap);
      bool eqMoved = false;
      for (Glide& g : eq) {
        // Compared before the step, so that the step which lands on the target still leads to a
        // new design.
        eqMoved = eqMoved || g.now != g.target;
        smoothToward(g.now, g.target, smoothing, kEqSnapDb);
      }
      const float cutFrom = cut;
      smoothToward(cut, targetCut, smoothing, kCutSnap);
      if (eqMoved || cut != cutFrom) design(false);
    }
    // Ends each piece at the grid or at the end of the call. With 20 samples already done, a call
    // of 100 frames runs as 12, 32, 32 and 24.
    const int n = std::min(kSubBlock - subBlockPhase, frames - start);
    const int phase = subBlockPhase;
    subBlockPhase = (subBlockPhase + n) % kSubBlock;
    pitch.elapse(n);
    // Divided by the full sub-block even for a shorter piece. The saved phase continues the ramp
    // in the next call, and the 32nd sample lands on gain.now.
    const float gainStep = (gain.now - gainFrom) / static_cast<float>(kSubBlock);
    for (int c = 0; c < 2; ++c) {
      float* x = block.channels[c] + start;
      for (int j = 0; j < n; ++j) {
        const float dry = x[j];
        float y = dry * (gainFrom + static_cast<float>(phase + j + 1) * gainStep);
        if (lowCutActive) y = highPass.run(y, c);
        for (Section& st : stages) y = st.run(y, c);
        x[j] = dry + (y - dry) * ramp.at(start + j);
      }
    }
    start += n;
  }
}

}  // namespace zd::suite
