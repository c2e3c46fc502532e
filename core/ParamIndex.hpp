#pragma once
// Indices of the parameters the plug-in object itself reads.
#include <cstdint>

namespace zd::param {

inline constexpr uint32_t kBypass = 0;
inline constexpr uint32_t kStyle = 1;
inline constexpr uint32_t kTarget = 2;
// The main controls.
inline constexpr uint32_t kTone = 3;
inline constexpr uint32_t kComp = 4;
inline constexpr uint32_t kDeEss = 5;
inline constexpr uint32_t kAir = 6;
inline constexpr uint32_t kWarmth = 7;
inline constexpr uint32_t kCleanup = 8;
inline constexpr uint32_t kRider = 9;
inline constexpr uint32_t kReverb = 10;
inline constexpr uint32_t kDelay = 11;
inline constexpr uint32_t kDelayTime = 12;
inline constexpr uint32_t kOutput = 13;
inline constexpr uint32_t kCompare = 14;
inline constexpr uint32_t kStylePreset = 15;
inline constexpr uint32_t kNotches = 16;
// The EQ adjustments 17..58: the low cut (On, Slope, Freq Adjust), the six middle bands k = 1..6
// (On, Type, Freq Adjust, Gain Adjust, Q Adjust, Dynamics from eqMiddleBand(k)), the high cut.
inline constexpr uint32_t kEqLowCutOn = 17;
inline constexpr uint32_t kEqLowCutSlope = 18;
inline constexpr uint32_t kEqLowCutFreqAdjust = 19;
inline constexpr uint32_t kEqMiddleFirst = 20;
inline constexpr uint32_t kEqMiddleStride = 6;
inline constexpr uint32_t kEqMiddleOn = 0;  // field offsets within a middle band
inline constexpr uint32_t kEqMiddleType = 1;
inline constexpr uint32_t kEqMiddleFreqAdjust = 2;
inline constexpr uint32_t kEqMiddleGainAdjust = 3;
inline constexpr uint32_t kEqMiddleQAdjust = 4;
inline constexpr uint32_t kEqMiddleDynamics = 5;
constexpr uint32_t eqMiddleBand(int band) { return kEqMiddleFirst + kEqMiddleStride * static_cast<uint32_t>(band - 1); }
inline constexpr uint32_t kEqHighCutOn = 56;
inline constexpr uint32_t kEqHighCutSlope = 57;
inline constexpr uint32_t kEqHighCutFreqAdjust = 58;
static_assert(eqMiddleBand(6) + kEqMiddleDynamics + 1 == kEqHighCutOn);
inline constexpr uint32_t kFxPreset = 59;
inline constexpr uint32_t kEqOn = 60;
inline constexpr uint32_t kSuiteOn = 62;
inline constexpr uint32_t kMasterOn = 218;
inline constexpr uint32_t kMasterTarget = 219;  // then the other twelve master choices, up to master_limit
inline constexpr uint32_t kTuneOn = 234;
inline constexpr uint32_t kSaturateOn = 303;
inline constexpr uint32_t kSpectralOn = 400;
inline constexpr uint32_t kSpectralResonance = 401;
inline constexpr uint32_t kSpectralNoise = 402;
inline constexpr uint32_t kSpectralRoom = 403;
inline constexpr uint32_t kSpectralBreath = 404;
inline constexpr uint32_t kIntentTone = 406;
inline constexpr uint32_t kIntentDensity = 407;
inline constexpr uint32_t kIntentDistance = 408;
inline constexpr uint32_t kTracking = 426;

}  // namespace zd::param
