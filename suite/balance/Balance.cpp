#include "suite/balance/Balance.hpp"

#include <algorithm>
#include <cmath>

#include "suite/common/SvfOutputs.hpp"

namespace zd::suite {

namespace {

constexpr float kAnalysisK = 0.71428573f;  // Q 1.4
constexpr double kBellQ = 1.4;
constexpr float kBellStepDb = 0.25f;
constexpr float kJumpStepDb = 100.0f;  // a fully-off module lands on its targets at once
constexpr int64_t kFramesBeforeCorrection = 51;
constexpr float kGlide = 0.08f;
constexpr float kGainLimitDb = 18.0f;
constexpr double kLongTermSeconds = 90.0;

float bandWeight(int k) noexcept { return (k == 0 || k == 14 || k == 15) ? 0.5f : 1.0f; }

}  // namespace

double Balance::centre(int k) const noexcept {
  return std::min(80.0 * std::pow(2.0, k / 2.0), 0.45 * sampleRate);
}

void Balance::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep20ms, rate);
  hop = std::max(32, static_cast<int32_t>(0.02 * rate));
  redesignInterval = std::max(16, static_cast<int32_t>(0.00133 * rate));
  redesignCounter = 0;
  moving = false;
  for (int k = 0; k < kBands; ++k) {
    svfDesign(analysis[k], centre(k), kAnalysisK, rate);
    bells[k].coeffs = BiquadCoeffs{};
    autoGain[k] = appliedGain[k] = targetGain[k] = 0.0f;
  }
  readParameters(ParamBlock::defaults());
  fade.target = 0.0f;
  clear();
}

void Balance::readParameters(const ParamBlock& block) noexcept {
  manual = block.on(balIdx::manual);
  targetMode = static_cast<int32_t>(std::lround(block[balIdx::target]));
  amount = block[balIdx::amount] / 100.0f;
  speed = block[balIdx::speed] > 0.3f ? block[balIdx::speed] : 0.3f;
  maxDb = block[balIdx::max];
  for (int k = 0; k < kBands; ++k) offsets[k] = block[balIdx::offset1 + static_cast<std::size_t>(k)];
}

void Balance::setParameters(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  readParameters(block);
  if (enabled && wasOff) clear();
}

void Balance::clear() noexcept {
  for (int k = 0; k < kBands; ++k) {
    analysis[k].clear();
    for (double& s : bells[k].state) s = 0.0;
    bandEnergy[k] = 0.0;
  }
  hopCounter = 0;
  totalEnergy = 0.0;
}

void Balance::feedSample(float left, float right) noexcept {
  const float m = (left + right) / 2.0f;
  totalEnergy += static_cast<double>(m) * m;
  for (int k = 0; k < kBands; ++k) {
    const double b = analysis[k].step(m);
    bandEnergy[k] += b * b;
  }
  if (++hopCounter >= hop) smoothBands();
  if (moving && ++redesignCounter >= redesignInterval) {
    redesignCounter = 0;
    designBells();
  }
}

void Balance::feed(const float* left, const float* right, int frames) noexcept {
  for (int i = 0; i < frames; ++i) feedSample(left[i], right[i]);
}

void Balance::smoothBands() noexcept {
  const double n = hopCounter;
  const double power = totalEnergy / n;
  double p[kBands];
  for (int k = 0; k < kBands; ++k) {
    p[k] = bandEnergy[k] / n;
    bandEnergy[k] = 0.0;
  }
  totalEnergy = 0.0;
  hopCounter = 0;

  const float u = static_cast<float>(10.0 * std::log10(std::max(1e-30, power)));
  peakLevel = u > peakLevel ? u : peakLevel - 0.002f;
  double body = 0.0, top = 0.0;
  for (int k = 2; k <= 9; ++k) body += p[k];
  for (int k = 12; k <= 15; ++k) top += p[k];
  if (u > -60.0f && u > peakLevel - 30.0f && 2.5 * body > top) {
    const int64_t frames = ++framesAnalysed;
    float x[kBands];
    float mean = 0.0f;
    for (int k = 0; k < kBands; ++k) {
      x[k] = static_cast<float>(10.0 * std::log10(p[k] + 1e-30));
      mean += x[k];
    }
    mean /= static_cast<float>(kBands);
    const double perSecond = sampleRate / hop;
    const float ds = static_cast<float>(std::min(static_cast<double>(frames), speed * perSecond));
    const float dl = static_cast<float>(std::min(static_cast<double>(frames), kLongTermSeconds * perSecond));
    for (int k = 0; k < kBands; ++k) {
      const float v = x[k] - mean;
      shortTerm[k] += (v - shortTerm[k]) / ds;
      longTerm[k] += (v - longTerm[k]) / dl;
    }
  }

  const float* curve = styleCurve;
  if (targetMode == 1) curve = longTerm;
  if (targetMode == 2 && referenceReady) curve = referenceCurve;
  const bool automatic = !manual && framesAnalysed >= kFramesBeforeCorrection;
  for (int k = 0; k < kBands; ++k) {
    if (automatic) {
      const float d = std::clamp(amount * bandWeight(k) * (curve[k] - shortTerm[k]), -maxDb, maxDb);
      autoGain[k] += (d - autoGain[k]) * kGlide;
    }
    targetGain[k] = std::clamp(autoGain[k] + offsets[k], -kGainLimitDb, kGainLimitDb);
  }
  redesignCounter = 0;
  designBells();
}

void Balance::designBells() noexcept {
  const float s = fade.fullyOff() ? kJumpStepDb : kBellStepDb;
  bool still = false;
  for (int k = 0; k < kBands; ++k) {
    const float target = targetGain[k];
    float& applied = appliedGain[k];
    if (std::fabs(target - applied) > 0.02f || (target == 0.0f && applied != 0.0f)) {
      if (applied == 0.0f) {
        for (double& st : bells[k].state) st = 0.0;
      }
      const float diff = target - applied;
      applied = std::fabs(diff) <= s ? target : applied + (diff > 0.0f ? s : -s);
      bells[k].coeffs = designBiquad(BiquadType::bell, sampleRate, centre(k), kBellQ, applied);
    }
    if (applied != target) still = true;
  }
  moving = still;
}

void Balance::process(AudioBlock& block, int frames) noexcept {
  float* left = block.channels[0];
  float* right = block.channels[1];
  if (fade.fullyOff()) {
    feed(left, right, frames);
    return;
  }
  const OnOffFade::Ramp ramp = fade.advance(frames);
  for (int i = 0; i < frames; ++i) {
    const float inL = left[i];
    const float inR = right[i];
    feedSample(inL, inR);
    double y[2] = {inL, inR};
    for (int k = 0; k < kBands; ++k) {
      if (appliedGain[k] == 0.0f) continue;
      Bell& bell = bells[k];
      const BiquadCoeffs& c = bell.coeffs;
      for (int ch = 0; ch < 2; ++ch) {
        const double x = y[ch];
        const double out = c.b0 * x + bell.state[ch];
        bell.state[ch] = c.b1 * x - c.a1 * out + bell.state[2 + ch];
        bell.state[2 + ch] = c.b2 * x - c.a2 * out;
        y[ch] = out;
      }
    }
    const float f = ramp.at(i);
    left[i] = inL + (static_cast<float>(y[0]) - inL) * f;
    right[i] = inR + (static_cast<float>(y[1]) - inR) * f;
  }
}

}  // namespace zd::suite
