#pragma once
// Single-precision bit-level approximations of log2 and 2^x, and the decibel
// helpers built on them. Their exact bits are part of the behaviour (meters,
// limiter gains and stored curves depend on them), so the operation order is
// fixed and the build disables contraction into fused multiply-adds.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zd {

inline std::uint32_t floatBits(float x) noexcept {
  std::uint32_t i;
  std::memcpy(&i, &x, sizeof i);
  return i;
}

inline float floatFromBits(std::uint32_t i) noexcept {
  float x;
  std::memcpy(&x, &i, sizeof x);
  return x;
}

// log2(x) for positive x, absolute error below about 1.6e-4.
inline float fastLog2(float x) noexcept {
  const std::uint32_t i = floatBits(x);
  const float m = floatFromBits((i & 0x007FFFFFu) | 0x3F000000u);
  float y = static_cast<float>(i);
  y *= 1.1920928955078125e-07f;
  return y - 124.22551727294922f - 1.4980303049087524f * m - 1.7258800268173218f / (0.35208871960639954f + m);
}

// 2^p, relative error below about 8e-5; p is clipped to -126..126.
inline float fastPow2(float p) noexcept {
  const float offset = p < 0.0f ? 1.0f : 0.0f;
  const float c = p < -126.0f ? -126.0f : (p > 126.0f ? 126.0f : p);
  const float z = c - std::trunc(c) + offset;
  const float v = (c + 121.27405548095703f + 27.728023529052734f / (4.842525482177734f - z) -
                   1.4901291131973267f * z) *
                  8388608.0f;
  return floatFromBits(static_cast<std::uint32_t>(v));
}

// The same approximation with the terms summed in the order the Vora gain
// curves were tuned with; single-precision rounding makes the two differ in
// the last bits, so each caller keeps its own.
inline float fastPow2CurveOrder(float p) noexcept {
  const float c = p < -126.0f ? -126.0f : (p > 126.0f ? 126.0f : p);
  const float w = std::trunc(c);
  const float z = c - w + (c < 0.0f ? 1.0f : 0.0f);
  const float v = 8388608.0f * (c + 121.2740575f - 1.49012907f * z + 27.7280233f / (4.84252568f - z));
  return floatFromBits(static_cast<std::uint32_t>(v));
}

inline constexpr float kDbToLog2 = 0.1660964f;   // log2(10) / 20
inline constexpr float kLog2ToDb = 6.0206f;      // 20 / log2(10)
inline constexpr float kLog2ToPowerDb = 3.0103f; // 10 / log2(10)

// Decibels to a linear gain and back, through the fast approximations.
inline float fastDbToGain(float db) noexcept { return fastPow2(db * kDbToLog2); }
inline float fastGainToDb(float gain) noexcept { return kLog2ToDb * fastLog2(gain + 1e-15f); }
inline float fastPowerToDb(float power) noexcept { return kLog2ToPowerDb * fastLog2(power + 1e-30f); }

// Exact conversions (library log10/pow) with the usual floors.
inline double powerToDb(double meanSquare) noexcept { return 10.0 * std::log10(meanSquare > 1e-30 ? meanSquare : 1e-30); }
inline double amplitudeToDb(double amplitude) noexcept { return 20.0 * std::log10(amplitude > 1e-15 ? amplitude : 1e-15); }
inline double dbToGain(double db) noexcept { return std::pow(10.0, db / 20.0); }

}  // namespace zd
