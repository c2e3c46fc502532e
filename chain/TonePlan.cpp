#include "chain/TonePlan.hpp"

#include <algorithm>
#include <cmath>

namespace zd::chain {
namespace {

using namespace idx;

constexpr float kMinFrequency = 20.0f;
constexpr float kFrequencyCap = 20000.0f;
constexpr float kMinQ = 0.1f, kMaxQ = 18.0f;
constexpr float kMinSlope = 12.0f, kMaxSlope = 48.0f;
constexpr float kMaxGain = 24.0f;
constexpr float kMaxToneAmount = 1.5f;
constexpr float kMaxFurtherAmount = 1.25f;
constexpr float kAudible = 0.01f;         // gain (dB) or dynamics below this leaves a middle band off
constexpr float kFurtherAudible = 0.05f;  // the same for the further bands

constexpr int kForceOn = 1;
constexpr int kForceOff = 2;

// Type chosen by a middle band's type mode 1..4.
constexpr float kTypeByMode[4] = {kTypeBell, kTypeLowShelf, kTypeHighShelf, kTypeNotch};

// Unlike std::clamp this stays defined when a very low rate puts the
// frequency ceiling under the floor: the ceiling wins.
float limit(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

float on01(float settingsOn) { return settingsOn > 0.5f ? 1.0f : 0.0f; }

float applyOnMode(float on, int mode) {
  if (mode == kForceOn) return 1.0f;
  if (mode == kForceOff) return 0.0f;
  return on;
}

bool selectsValue(int mode) { return mode >= 1 && mode <= 4; }

float cutSlope(float settingsSlope, int mode) {
  return limit(selectsValue(mode) ? 12.0f * static_cast<float>(mode) : settingsSlope, kMinSlope, kMaxSlope);
}

// The EQ stages truncate a band's type, so a stored 5.x is a notch to them too.
bool isNotch(float type) { return std::trunc(type) == static_cast<float>(kTypeNotch); }

}  // namespace

TonePlan::TonePlan() noexcept {
  for (auto& b : band) {
    b[kEqOn] = 0.0f;
    b[kEqType] = kTypeBell;
    b[kEqFrequency] = 1000.0f;
    b[kEqGain] = 0.0f;
    b[kEqQ] = 0.7f;
    b[kEqSlope] = 24.0f;
    b[kEqDynamics] = 0.0f;
    b[kEqExtra] = 0.0f;
  }
}

void buildTonePlan(TonePlan& plan, const Settings& settings, const Controls& controls, const EqAdjust& adjust,
                   double sampleRate) noexcept {
  plan = TonePlan{};
  const float g = limit(controls.toneAmount, 0.0f, kMaxToneAmount);
  const float fmax = static_cast<float>(std::min(0.45 * sampleRate, static_cast<double>(kFrequencyCap)));
  const float fmaxFurther = static_cast<float>(0.45 * sampleRate);

  auto shifted = [&](int b, int field, float octaves) { return settings.eqBand(b)[field] * std::exp2(octaves); };

  // The two cuts: on from the settings or the on mode, gain always 0.
  for (const int b : {kLowCutBand, kHighCutBand}) {
    const float* s = settings.eqBand(b);
    float* p = plan.band[b];
    p[kEqOn] = applyOnMode(on01(s[kEqOn]), adjust.onMode[b]);
    p[kEqType] = b == kLowCutBand ? kTypeLowCut : kTypeHighCut;
    p[kEqFrequency] = limit(shifted(b, kEqFrequency, adjust.frequencyShift[b]), kMinFrequency, fmax);
    p[kEqGain] = 0.0f;
    p[kEqQ] = limit(s[kEqQ], kMinQ, kMaxQ);
    p[kEqSlope] = cutSlope(s[kEqSlope], adjust.typeOrSlope[b]);
    p[kEqDynamics] = 0.0f;
    p[kEqExtra] = s[kEqExtra];
  }

  // The six middle bands: gain scaled by the tone amount, on when they do something.
  for (int b = kLowBand; b <= kAirBand; ++b) {
    const float* s = settings.eqBand(b);
    float* p = plan.band[b];
    const int typeMode = adjust.typeOrSlope[b];
    const float type = selectsValue(typeMode) ? kTypeByMode[typeMode - 1] : s[kEqType];
    float gain = s[kEqGain] * g;
    if (b == kAirBand) gain += controls.airOffsetDb;
    gain += adjust.gainOffset[b];
    const bool notch = isNotch(type);
    const float dynamics = (adjust.dynamicsOff[b] != 0 || notch) ? 0.0f : s[kEqDynamics] * std::min(1.0f, g);
    const bool audible = notch || dynamics > kAudible || std::fabs(gain) > kAudible;
    p[kEqOn] = applyOnMode(audible ? 1.0f : 0.0f, adjust.onMode[b]);
    p[kEqType] = type;
    p[kEqFrequency] = limit(shifted(b, kEqFrequency, adjust.frequencyShift[b]), kMinFrequency, fmax);
    p[kEqGain] = limit(gain, -kMaxGain, kMaxGain);
    p[kEqQ] = limit(shifted(b, kEqQ, adjust.qShift[b]), kMinQ, kMaxQ);
    p[kEqSlope] = limit(s[kEqSlope], kMinSlope, kMaxSlope);
    p[kEqDynamics] = dynamics;
    p[kEqExtra] = s[kEqExtra];
  }

  // The further bands (ring notches): only frequency is limited, and only by
  // the rate; they run only with the shelf switch and an audible gain.
  const float c = std::min(kMaxFurtherAmount, g);
  for (int b = kFirstFurtherBand; b < kFirstFurtherBand + kFurtherBandCount; ++b) {
    const float* s = settings.eqBand(b);
    float* p = plan.band[b];
    const float gain = s[kEqGain] * c;
    const bool runs = controls.shelfSwitch != 0 && std::fabs(gain) >= kFurtherAudible;
    p[kEqOn] = runs ? on01(s[kEqOn]) : 0.0f;
    p[kEqType] = s[kEqType];
    p[kEqFrequency] = limit(s[kEqFrequency], kMinFrequency, fmaxFurther);
    p[kEqGain] = gain;
    p[kEqQ] = s[kEqQ];
    p[kEqSlope] = s[kEqSlope];
    p[kEqDynamics] = s[kEqDynamics];
    p[kEqExtra] = s[kEqExtra];
  }
}

}  // namespace zd::chain
