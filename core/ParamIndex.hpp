#pragma once
// Indices of the parameters the plug-in object itself reads.
#include <cstdint>

namespace zd::param {

inline constexpr uint32_t kBypass = 0;
inline constexpr uint32_t kStyle = 1;
inline constexpr uint32_t kTarget = 2;
inline constexpr uint32_t kCompare = 14;
inline constexpr uint32_t kStylePreset = 15;
inline constexpr uint32_t kNotches = 16;
inline constexpr uint32_t kFxPreset = 59;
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
inline constexpr uint32_t kTracking = 426;

}  // namespace zd::param
