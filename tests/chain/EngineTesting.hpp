#pragma once
// Driving a chain engine as its owner does: per block the fade target from the on flag and the
// insert, the snap, the frames count; then the render. Plus the neutral chain and test signals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "chain/Engine.hpp"

namespace enginetest {

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
  std::size_t size() const { return left.size(); }
};

// Two different tones at -20 dBFS peak, so that a swapped or shifted channel shows.
inline Stereo tones(double rate, std::size_t frames) {
  Stereo s(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    s.left[i] = static_cast<float>(0.1 * std::sin(2.0 * M_PI * 441.0 * t));
    s.right[i] = static_cast<float>(0.1 * std::sin(2.0 * M_PI * 1234.5 * t + 0.3));
  }
  return s;
}

// The owner's side of one block, then the render.
inline void renderOwned(zd::chain::Engine& e, float* left, float* right, int frames, zd::chain::Meters& meters) {
  e.fadeTarget = (e.on || (e.insert != nullptr && e.insert->isActive())) ? 1.0f : 0.0f;
  if (e.snap) {
    e.fadeCurrent = e.fadeTarget;
    e.snap = false;
  }
  e.framesRendered += frames;
  e.renderBlock(zd::AudioBlock{{left, right}}, frames, meters);
}

// Renders [from, to) of s in place, in blocks of `block` frames.
inline void render(zd::chain::Engine& e, Stereo& s, std::size_t from, std::size_t to, int block = 256) {
  zd::chain::Meters meters;
  for (std::size_t start = from; start < to; start += static_cast<std::size_t>(block)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), to - start));
    renderOwned(e, s.left.data() + start, s.right.data() + start, n, meters);
  }
}

inline void render(zd::chain::Engine& e, Stereo& s, int block = 256) { render(e, s, 0, s.size(), block); }

// The controls that leave every stage doing nothing.
inline zd::chain::Controls neutralControls() {
  zd::chain::Controls c;
  c.intentFactor = 0.0f;
  c.deEssFactor = 0.0f;
  c.saturationFactor = 0.0f;
  c.repairAmount = 0.0f;
  c.riderRangeScale = 0.0f;
  c.cutGate = 0;
  return c;
}

inline zd::chain::Settings onBlock() {
  zd::chain::Settings s;
  s[zd::chain::idx::kChainOn] = 1.0f;
  return s;
}

// A block with every stage of the chain doing something: the EQ bands, both banks, both
// compressors and de-essers, saturation, the three sends, the five spectral repairs, de-clip.
inline zd::chain::Settings activeBlock() {
  namespace idx = zd::chain::idx;
  zd::chain::Settings s = onBlock();
  s[idx::kInputTrim] = 3.0f;
  s[idx::kPlosiveRange] = 6.0f;
  for (int b = 0; b < idx::kEqBandCount; ++b) {
    float* band = s.eqBand(b);
    band[idx::kEqOn] = 1.0f;
    band[idx::kEqFrequency] = 200.0f * static_cast<float>(b + 1);
    band[idx::kEqGain] = b % 2 ? 3.0f : -3.0f;
    band[idx::kEqQ] = 1.0f;
    band[idx::kEqDynamics] = 4.0f;
    band[idx::kEqExtra] = -30.0f;
  }
  s.eqBand(idx::kLowCutBand)[idx::kEqType] = idx::kTypeLowCut;
  s.eqBand(idx::kLowCutBand)[idx::kEqFrequency] = 80.0f;
  s.eqBand(idx::kHighCutBand)[idx::kEqType] = idx::kTypeHighCut;
  s.eqBand(idx::kHighCutBand)[idx::kEqFrequency] = 16000.0f;
  s[idx::kComp1Threshold] = -30.0f;
  s[idx::kComp1Makeup] = 3.0f;
  s[idx::kComp2Threshold] = -26.0f;
  s[idx::kComp2Makeup] = 2.0f;
  s[idx::kDeEsser1Threshold] = -30.0f;
  s[idx::kSaturationType] = 1.0f;
  s[idx::kSaturationMix] = 0.5f;
  s[idx::kSaturationAir] = 0.3f;
  s[idx::kPlateSend] = -10.0f;
  s[idx::kEchoSend] = -12.0f;
  s[idx::kAdtSend] = -15.0f;
  s[idx::kDynBand1Range] = 4.0f;
  s[idx::kDynBand2Range] = 4.0f;
  s[idx::kDeEsser2Range] = 6.0f;
  s[idx::kHumCount] = 2.0f;
  for (int k = 0; k < 2; ++k) {
    s[idx::kHumFrequencies + k] = 60.0f * static_cast<float>(k + 1);
    s[idx::kHumDepths + k] = 12.0f;
    s[idx::kHumQs + k] = 10.0f;
  }
  s[idx::kBanksOn] = 1.0f;
  for (int b = 0; b < idx::kBankBandCount; ++b) {
    float* band = s.bankBand(b);
    band[idx::kBankFrequency] = 250.0f * static_cast<float>(b + 1);
    band[idx::kBankVowelThreshold] = -40.0f;
    band[idx::kBankVowelRange] = 3.0f;
    band[idx::kBankSibilanceThreshold] = -40.0f;
    band[idx::kBankSibilanceRange] = 4.0f;
  }
  s[idx::kToneHoldRange] = 3.0f;
  s[idx::kSpectralOn] = 1.0f;
  s[idx::kResonanceDepth] = 0.5f;
  s[idx::kNoiseDepth] = 6.0f;
  s[idx::kRoomDepth] = 4.0f;
  s[idx::kRoomTailRatio] = 0.3f;
  s[idx::kBreathDepth] = 6.0f;
  s[idx::kDeClickDepth] = 6.0f;
  s[idx::kDeClipThreshold] = 0.9f;
  return s;
}

// The controls with every send sounding.
inline zd::chain::Controls activeControls() {
  zd::chain::Controls c;
  c.plateSendFactor = 1.0f;
  c.echoSendFactor = 1.0f;
  return c;
}

// A loud sung-like voice: harmonics of a gliding pitch under a syllable envelope, peaks near
// full scale.
inline Stereo voice(double rate, std::size_t frames, double peak = 0.9) {
  Stereo s(frames);
  double phase = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    phase += 2.0 * M_PI * 200.0 * std::exp2(0.2 * std::sin(2.0 * M_PI * 1.3 * t)) / rate;
    double v = 0.0;
    for (int k = 1; k <= 12; ++k) v += std::sin(k * phase + 0.7 * k) / k;
    const double envelope = 0.55 + 0.45 * std::sin(2.0 * M_PI * 3.0 * t);
    s.left[i] = static_cast<float>(peak * 0.45 * envelope * v);
    s.right[i] = static_cast<float>(peak * 0.42 * envelope * v);
  }
  return s;
}

// Total delay the chain gives its dry path.
inline int totalLatency(const zd::chain::Engine& e) {
  return e.fixedLatency + e.insertLatency + e.spectralLatency + e.declipLatency;
}

// Largest |out[i] - in[i - delay]| (in before 0 counts as silence).
inline float delayError(const std::vector<float>& in, const std::vector<float>& out, int delay, std::size_t from = 0) {
  float worst = 0.0f;
  for (std::size_t i = from; i < out.size(); ++i) {
    const float x = i >= static_cast<std::size_t>(delay) ? in[i - static_cast<std::size_t>(delay)] : 0.0f;
    worst = std::max(worst, std::fabs(out[i] - x));
  }
  return worst;
}

}  // namespace enginetest
